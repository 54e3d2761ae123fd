// The page's worker: it holds the WebAssembly core and does every
// encryption and decryption, so that the page stays responsive however long
// the text. The core comes twice, built with WebAssembly's 128-bit SIMD
// instructions and without them (QorvaneCoreSimd and QorvaneCorePlain, the
// scripts that load them, kModules, their bytes deflated, and the codes of
// web/values.mjs come just before this script). Each request names what to
// do and its inputs; a file stays with the page, which reads the ranges
// asked for here and transfers their bytes. The answer carries the result
// as a Blob, or what stopped it.
'use strict';

// The module's bytes, given to its script directly: nothing is fetched (a
// data: URL would be, and the page's policy forbids that).
function moduleBytes(name) {
  const module = kModules[name];
  const deflated = atob(module.deflated);
  const bytes = new Uint8Array(deflated.length);
  for (let i = 0; i < deflated.length; ++i) bytes[i] = deflated.charCodeAt(i);
  return inflate(bytes, module.size);
}

// Tokens of the core's known answers, which a module must open to their
// texts: the last reaches the block path, where the SIMD kernels work.
const kKnownAnswers = [
  ['2C617426BEFAFFFE00FEFF', 'secret', 'A'],
  ['A220E2BCC2ADCBE7A2C51BC1E6BB0F01FE814101', '密码', '你好，世界'],
  ['906CAB958C8A878FDF8ADF979692908988919DDFDF949CD8909ADF8E42998DEE9AFEFF000000FF', 'secret',
   'The quick brown fox jumps ove'],
  ['33352876322E162E3F347A353536323F7A22287A2F3D7A7A31327A393D3F357A34322E2E2E6F3936623F3F3B633B3F3538' +
   '7ADD7A696E362A357A6C17606A68346B347A3B6D3F357A3C96348E3D7A545A4B99245A', 'block-path',
   'Line one of a longer text, long enough to reach the block path: 0123456789'],
];

async function givesKnownAnswers(core) {
  for (const [token, password, text] of kKnownAnswers) {
    const answer = await run(core, {operation: 'decrypt', source: 'typed', text: token, password, wholeInBox: Infinity});
    if (answer.status !== kStatus.done || answer.shown !== text) return false;
  }
  return true;
}

// The SIMD module where the engine takes it and it gives the known answers;
// else (an engine without SIMD, or whose SIMD misbehaves) the plain one.
// The page can ask for the plain one (kCore, set before this script).
async function loadCore() {
  if (kCore !== 'plain') {
    const bytes = moduleBytes('simd');
    if (WebAssembly.validate(bytes)) {
      try {
        const core = await QorvaneCoreSimd({wasmBinary: bytes});
        if (await givesKnownAnswers(core)) return {core, name: 'simd'};
      } catch {
        // The plain module follows.
      }
    }
  }
  const core = await QorvaneCorePlain({wasmBinary: moduleBytes('plain')});
  if (!(await givesKnownAnswers(core))) throw new Error('加密模块给出的结果不对');
  return {core, name: 'plain'};
}

// The page is told it is ready as soon as the module is: the warm-up runs
// while the person types, and a click that comes sooner waits for it.
const coreLoaded = loadCore();
coreLoaded.then(({name}) => postMessage({ready: true, core: name}), () => {});
const coreReady = coreLoaded.then(async ({core}) => {
  await warmUp(core);
  return core;
});
coreReady.catch((error) => postMessage({ready: false, error: String(error)}));

// The engine compiles the module quickly at first and better once its
// functions have run for a while: a text of a few hundred kilobytes through
// both directions readies the loops a long text spends its time in, and
// shows that the module gives the text back.
async function warmUp(core) {
  const text = '中文 text, ASCII and 😀\r\n'.repeat(8192);
  const sample = new TextEncoder().encode(text);
  const common = {source: 'bytes', password: 'warm', wholeInBox: Infinity};
  for (let round = 0; round < 3; ++round) {
    const encrypted = await run(core, {...common, operation: 'encrypt', bytes: sample});
    const token = new TextEncoder().encode(encrypted.shown);
    const decrypted = await run(core, {...common, operation: 'decrypt', bytes: token});
    if (decrypted.status !== kStatus.done || decrypted.shown !== text) {
      throw new Error('the module does not give a text back');
    }
  }
}

// Copies a string's UTF-16 units into the core's memory.
function putUtf16(core, text) {
  const at = core._malloc(2 * text.length + 2);
  if (!at) throw new RangeError('out of memory');
  const units = new Uint16Array(core.HEAPU16.buffer, at, text.length);
  for (let i = 0; i < text.length; ++i) units[i] = text.charCodeAt(i);
  return at;
}

function putBytes(core, bytes) {
  const at = core._malloc(bytes.length + 1);
  if (!at) throw new RangeError('out of memory');
  core.HEAPU8.set(bytes, at);
  return at;
}

// How much of a token file's end is read first.
const kTokenEnd = 1 << 16;

// The bytes of a range of the request's file, read by the page (a worker
// may not read a file of a file:// page in every engine) and transferred.
const reads = new Map();
let nextRead = 1;
function readRange(request, start, end) {
  return new Promise((resolve, reject) => {
    const read = nextRead++;
    reads.set(read, {resolve, reject});
    postMessage({id: request.id, read, start, end});
  });
}

// Where a request's time went, in milliseconds: waiting for the page's
// reads, in the core, copying results out into Blobs. The page notes it for
// the measurements (web/tests/measure.mjs).
let spent = {reading: 0, core: 0, out: 0};
function timed(what, work) {
  const start = performance.now();
  try {
    return work();
  } finally {
    spent[what] += performance.now() - start;
  }
}

// How much of a file is asked for at once.
const kPiece = 1 << 22;

// Gives a file to the core piece by piece, so that the core works on one
// piece while the page reads the next: each piece is copied into one buffer
// of the core's memory and handed to `take`, then `after` is called (to take
// out a result made so far). Stops early when `take` says anything but
// kStatus.done, and returns that.
async function givePieces(core, request, take, after = () => {}) {
  const size = request.size;
  const ask = (start) => start < size ? readRange(request, start, Math.min(size, start + kPiece)) : null;
  let next = ask(0);
  let at = 0;
  let room = 0;
  try {
    for (let start = 0; start < size; start += kPiece) {
      const waited = performance.now();
      const value = await next;
      spent.reading += performance.now() - waited;
      next = ask(start + kPiece);
      if (value.length > room) {
        core._free(at);
        at = core._malloc(value.length);
        if (!at) throw new RangeError('out of memory');
        room = value.length;
      }
      const status = timed('core', () => {
        core.HEAPU8.set(value, at);
        return take(at, value.length);
      });
      after();
      if (status !== kStatus.done) return status;
    }
    return kStatus.done;
  } finally {
    core._free(at);
    // A piece asked for and no longer wanted.
    if (next) next.catch(() => {});
  }
}

async function encryptFile(core, request, passwordAt, passwordUnits) {
  core._qorvane_encrypt_begin(request.size);
  const status = await givePieces(core, request, core._qorvane_encrypt_take);
  return status === kStatus.done ? core._qorvane_encrypt_end(passwordAt, passwordUnits) : status;
}

// A token file is opened from its end: the salt and the mask are there.
// The rest is read once, or twice when white space inside the token made
// the count its end gave wrong; a file whose end does not tell is read
// whole and given at once.
async function decryptFile(core, request, passwordAt, passwordUnits, owned, pieces) {
  const size = request.size;
  const end = await readRange(request, Math.max(0, size - kTokenEnd), size);
  const endAt = putBytes(core, end);
  owned.push(endAt);
  let status = core._qorvane_decrypt_begin(endAt, end.length, size, passwordAt, passwordUnits);
  if (status === kStatus.again) {
    const whole = await readRange(request, 0, size);
    const at = putBytes(core, whole);
    owned.push(at);
    return core._qorvane_decrypt_file(at, whole.length, passwordAt, passwordUnits);
  }
  while (status === kStatus.done) {
    // The restored text is taken out whenever it has grown to kOutPiece.
    status = await givePieces(core, request, core._qorvane_decrypt_take, () => {
      if (core._qorvane_result_size() >= kOutPiece) pieces.take(core);
    });
    if (status !== kStatus.done) break;
    status = core._qorvane_decrypt_end();
    if (status === kStatus.done) pieces.take(core);
    if (status !== kStatus.again) break;
    pieces.restart();
    status = kStatus.done;
  }
  return status;
}

// What the page shows of a result of `size` bytes, given its first bytes
// (at least wholeInBox + 1 of them, or all): all of a short result, the
// beginning of a long one (a character cut at its end left out).
function shownOf(head, size, request) {
  return size <= request.wholeInBox
    ? new TextDecoder('utf-8').decode(head)
    : new TextDecoder('utf-8').decode(head.subarray(0, request.shownBeginning), {stream: true}) + '…';
}

// How much of a file's text is sealed at a time, and how much of a result
// the module gathers before it is copied out: the module holds little, and
// the Blob has few parts (a browser saves a Blob of many parts more slowly).
const kSealPiece = 1 << 23;
const kOutPiece = 1 << 23;

// A result of a file made a piece at a time: each piece is copied out of
// the module's memory into a Blob of its own as it comes, so that the
// module never holds all of it; the Blob of them all refers to them
// without a copy. Keeps the result's first bytes, for the page to show.
class Pieces {
  constructor(request) {
    this.request = request;
    this.restart();
  }

  restart() {
    this.parts = [];
    this.head = new Uint8Array(0);
  }

  // Takes what the module's result holds now, and empties it there.
  take(core) {
    timed('out', () => this.copy(core));
  }

  copy(core) {
    const size = core._qorvane_result_size();
    if (size === 0) return;
    const data = core._qorvane_result_data();
    const piece = core.HEAPU8.subarray(data, data + size);
    const head = this.head;
    if (head.length <= this.request.wholeInBox) {
      const longer = new Uint8Array(Math.min(head.length + size, this.request.wholeInBox + 1));
      longer.set(head);
      longer.set(piece.subarray(0, longer.length - head.length), head.length);
      this.head = longer;
    }
    this.parts.push(new Blob([piece]));
    core._qorvane_result_taken();
  }

  give(answer) {
    answer.result = new Blob(this.parts, {type: 'text/plain'});
    answer.shown = shownOf(this.head, answer.result.size, this.request);
  }
}

// A file's token, sealed a piece at a time.
function sealToken(core, pieces) {
  while (timed('core', () => core._qorvane_encrypt_seal(kSealPiece)) > 0) pieces.take(core);
}

async function run(core, request) {
  const {operation, source, password} = request;
  const owned = [];
  try {
    const passwordAt = putUtf16(core, password);
    owned.push(passwordAt);
    let status;
    // A file's result comes in pieces, unless a token file is given whole.
    let pieces = null;
    if (source === 'file') {
      pieces = new Pieces(request);
      status = operation === 'encrypt' ? await encryptFile(core, request, passwordAt, password.length)
                                       : await decryptFile(core, request, passwordAt, password.length, owned, pieces);
    } else if (source === 'bytes') {
      const at = putBytes(core, request.bytes);
      owned.push(at);
      const call = operation === 'encrypt' ? core._qorvane_encrypt_file : core._qorvane_decrypt_file;
      status = call(at, request.bytes.length, passwordAt, password.length);
    } else {
      const at = putUtf16(core, request.text);
      owned.push(at);
      const call = operation === 'encrypt' ? core._qorvane_encrypt_typed : core._qorvane_decrypt_typed;
      status = call(at, request.text.length, passwordAt, password.length);
    }
    const answer = {id: request.id, status};
    if (status === kStatus.done && operation === 'encrypt' && pieces) sealToken(core, pieces);
    if (status === kStatus.done && pieces && pieces.parts.length > 0) {
      pieces.give(answer);
    } else if (status === kStatus.done) {
      // A blob goes to the page by reference: the result is copied once,
      // out of the module's memory, and the page saves it as it is.
      const data = core._qorvane_result_data();
      const bytes = core.HEAPU8.subarray(data, data + core._qorvane_result_size());
      answer.result = new Blob([bytes], {type: 'text/plain'});
      answer.shown = shownOf(bytes, bytes.length, request);
    } else if (status === kStatus.refused) {
      answer.refusal = {
        reason: core._qorvane_refusal_reason(),
        character: core._qorvane_refusal_character() >>> 0,
        index: core._qorvane_refusal_index(),
        offset: core._qorvane_refusal_offset(),
        where: core._qorvane_refusal_where(),
      };
    } else if (status === kStatus.notAToken) {
      answer.notToken = {
        reason: core._qorvane_not_token_reason(),
        at: core._qorvane_not_token_at(),
        byte: core._qorvane_not_token_byte(),
      };
      answer.notToken.character = await foreignCharacter(core, request, answer.notToken, owned);
    }
    return answer;
  } finally {
    core._qorvane_release();
    for (const at of owned) core._free(at);
  }
}

// The character beyond ASCII that a token's foreign byte begins, as the
// core reads it from the bytes there (qorvane-cli names such a character by
// its code point, as an invisible one pasted into a token); else null.
async function foreignCharacter(core, request, notToken, owned) {
  if (notToken.reason !== kNotATokenReason.foreignByte || notToken.byte < 0x80) return null;
  const bytes = request.source === 'file' ? await readRange(request, notToken.at, Math.min(notToken.at + 4, request.size))
                                          : request.bytes.subarray(notToken.at, notToken.at + 4);
  const at = putBytes(core, bytes);
  owned.push(at);
  return core._qorvane_character_at(at, bytes.length) || null;
}

// Requests are taken one at a time, in order: a file is read while its
// request runs, and the next waits for it. The bytes the page read come
// in between.
let previous = Promise.resolve();
onmessage = (event) => {
  const message = event.data;
  if ('read' in message) {
    const read = reads.get(message.read);
    reads.delete(message.read);
    if (!read) return;
    if ('error' in message) read.reject(new Error(message.error));
    else read.resolve(new Uint8Array(message.bytes));
    return;
  }
  previous = previous.then(() => answer(message));
};

async function answer(request) {
  let core;
  try {
    core = await coreReady;
  } catch (error) {
    postMessage({id: request.id, error: String(error)});
    return;
  }
  const started = performance.now();
  spent = {reading: 0, core: 0, out: 0};
  try {
    const answer = await run(core, request);
    answer.milliseconds = performance.now() - started;
    answer.spent = spent;
    postMessage(answer);
  } catch (error) {
    postMessage({id: request.id, error: String(error && error.message || error)});
  }
}

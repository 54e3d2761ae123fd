// The page's worker: it holds the WebAssembly core (QorvaneCore, the module
// built from qorvane_api.cpp, which comes just before this script) and does
// every encryption and decryption, so that the page stays responsive however
// long the text. Each request names what to do and its inputs (a file as
// the File itself); the answer carries the result as a Blob, or what
// stopped it.
'use strict';

// The page is told it is ready as soon as the module is: the warm-up runs
// while the person types, and a click that comes sooner waits for it.
const coreLoaded = QorvaneCore();
coreLoaded.then(() => postMessage({ready: true}), () => {});
const coreReady = coreLoaded.then(async (core) => {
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
    if (decrypted.status !== 0 || decrypted.shown !== text) throw new Error('the module does not give a text back');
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

// What the core's calls return.
const kDone = 0, kAgain = 3;
// How much of a token file's end is read first.
const kTokenEnd = 1 << 16;

// Gives a file to the core piece by piece as the browser reads it, so that
// the core works on one piece while the next is read: each piece is copied
// into one buffer of the core's memory and handed to `take`. Stops early
// when `take` says anything but kDone, and returns that.
async function givePieces(core, file, take) {
  const reader = file.stream().getReader();
  let at = 0;
  let room = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) return kDone;
      if (value.length > room) {
        core._free(at);
        at = core._malloc(value.length);
        if (!at) throw new RangeError('out of memory');
        room = value.length;
      }
      core.HEAPU8.set(value, at);
      const status = take(at, value.length);
      if (status !== kDone) {
        reader.cancel().catch(() => {});
        return status;
      }
    }
  } finally {
    core._free(at);
  }
}

async function encryptFile(core, file, passwordAt, passwordUnits) {
  core._qorvane_encrypt_begin(file.size);
  const status = await givePieces(core, file, core._qorvane_encrypt_take);
  return status === kDone ? core._qorvane_encrypt_end(passwordAt, passwordUnits) : status;
}

// A token file is opened from its end: the salt and the mask are there.
// The rest is read once, or twice when white space inside the token made
// the count its end gave wrong; a file whose end does not tell is read
// whole and given at once.
async function decryptFile(core, file, passwordAt, passwordUnits, owned) {
  const end = new Uint8Array(await file.slice(Math.max(0, file.size - kTokenEnd)).arrayBuffer());
  const endAt = putBytes(core, end);
  owned.push(endAt);
  let status = core._qorvane_decrypt_begin(endAt, end.length, file.size, passwordAt, passwordUnits);
  if (status === kAgain) {
    const whole = await file.arrayBuffer();
    const at = putBytes(core, new Uint8Array(whole));
    owned.push(at);
    return core._qorvane_decrypt_file(at, whole.byteLength, passwordAt, passwordUnits);
  }
  while (status === kDone) {
    status = await givePieces(core, file, core._qorvane_decrypt_take);
    if (status !== kDone) break;
    status = core._qorvane_decrypt_end();
    if (status !== kAgain) break;
    status = kDone;
  }
  return status;
}

async function run(core, request) {
  const {operation, source, password} = request;
  const owned = [];
  try {
    const passwordAt = putUtf16(core, password);
    owned.push(passwordAt);
    let status;
    if (source === 'file') {
      // A file is read here, not on the page's thread.
      status = operation === 'encrypt' ? await encryptFile(core, request.file, passwordAt, password.length)
                                       : await decryptFile(core, request.file, passwordAt, password.length, owned);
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
    if (status === 0) {
      // A blob goes to the page by reference: the result is copied once,
      // out of the module's memory, and the page saves it as it is.
      const data = core._qorvane_result_data();
      const bytes = core.HEAPU8.subarray(data, data + core._qorvane_result_size());
      answer.result = new Blob([bytes], {type: 'text/plain'});
      // What the page shows of it: all of a short result, the beginning of a
      // long one (a character cut at its end left out).
      answer.shown = bytes.length <= request.wholeInBox
        ? new TextDecoder('utf-8').decode(bytes)
        : new TextDecoder('utf-8').decode(bytes.subarray(0, request.shownBeginning), {stream: true}) + '…';
    } else if (status === 2) {
      answer.refusal = {
        reason: core._qorvane_refusal_reason(),
        character: core._qorvane_refusal_character() >>> 0,
        index: core._qorvane_refusal_index(),
        offset: core._qorvane_refusal_offset(),
        where: core._qorvane_refusal_where(),
      };
    } else if (status === 4) {
      answer.notToken = {
        reason: core._qorvane_not_token_reason(),
        at: core._qorvane_not_token_at(),
        byte: core._qorvane_not_token_byte(),
      };
    }
    return answer;
  } finally {
    core._qorvane_release();
    for (const at of owned) core._free(at);
  }
}

// Requests are taken one at a time, in order: a file is read while its
// request runs, and the next waits for it.
let previous = Promise.resolve();
onmessage = (event) => {
  const request = event.data;
  previous = previous.then(() => answer(request));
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
  try {
    const answer = await run(core, request);
    answer.milliseconds = performance.now() - started;
    postMessage(answer);
  } catch (error) {
    postMessage({id: request.id, error: String(error && error.message || error)});
  }
}

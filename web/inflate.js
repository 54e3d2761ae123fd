// Inflates raw DEFLATE data (RFC 1951): the page carries its WebAssembly
// modules compressed, a third smaller than as they are, and every browser
// that runs WebAssembly can run this (DecompressionStream came years later).
// Decodes each Huffman code through a table indexed by the next bits.
// `size` is the inflated size, known beforehand; anything else is an error.
// scripts/build-web checks on the modules it embeds that this gives their
// bytes back.
function inflate(input, size) {
  'use strict';
  const out = new Uint8Array(size);
  let at = 0;       // next byte of out
  let pos = 0;      // next byte of input
  let buffer = 0;   // bits read from input and not yet used, the first lowest
  let count = 0;    // how many

  // Reads past the end give zero bits; the position checks below tell
  // whether any of them were used.
  function fill(n) {
    while (count < n) {
      buffer |= (pos < input.length ? input[pos] : 0) << count;
      ++pos;
      count += 8;
    }
  }

  function bits(n) {
    fill(n);
    const value = buffer & ((1 << n) - 1);
    buffer >>>= n;
    count -= n;
    return value;
  }

  function used() { return pos - (count >> 3); }

  // A canonical code from its lengths, as a table indexed by the next
  // `longest` bits of input (codes come first bit lowest): each entry the
  // symbol and its code's length, or 0 for bits that begin no code.
  function code(lengths) {
    const counts = new Uint16Array(16);
    let longest = 0;
    for (let s = 0; s < lengths.length; ++s) {
      ++counts[lengths[s]];
      if (lengths[s] > longest) longest = lengths[s];
    }
    counts[0] = 0;
    const next = new Uint16Array(16);
    for (let length = 1, first = 0; length < 16; ++length) {
      first = (first + counts[length - 1]) << 1;
      next[length] = first;
    }
    const table = new Uint32Array(1 << longest);
    for (let s = 0; s < lengths.length; ++s) {
      const length = lengths[s];
      if (!length) continue;
      const code = next[length]++;
      if (code >= 1 << length) throw new Error('inflate: more codes than their lengths allow');
      let reversed = 0;
      for (let i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
      for (let i = reversed; i < table.length; i += 1 << length) table[i] = (s << 4) | length;
    }
    return {table, longest};
  }

  function decode(code) {
    fill(code.longest);
    const entry = code.table[buffer & ((1 << code.longest) - 1)];
    if (!entry) throw new Error('inflate: a code that no table holds');
    const length = entry & 15;
    buffer >>>= length;
    count -= length;
    return entry >> 4;
  }

  const lengthBase = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115,
                      131, 163, 195, 227, 258];
  const lengthExtra = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
  const distanceBase = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537,
                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
  const distanceExtra = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12,
                         13, 13];
  const order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

  function put(byte) {
    if (at >= size) throw new Error('inflate: more data than announced');
    out[at++] = byte;
  }

  function codes(lengths, distances) {
    for (;;) {
      let symbol = decode(lengths);
      if (symbol < 256) {
        put(symbol);
      } else if (symbol === 256) {
        return;
      } else {
        symbol -= 257;
        if (symbol >= 29) throw new Error('inflate: a length that does not exist');
        const length = lengthBase[symbol] + bits(lengthExtra[symbol]);
        const d = decode(distances);
        if (d >= 30) throw new Error('inflate: a distance that does not exist');
        const distance = distanceBase[d] + bits(distanceExtra[d]);
        if (distance > at) throw new Error('inflate: a distance before the start');
        for (let i = 0; i < length; ++i) put(out[at - distance]);
      }
    }
  }

  let fixed = null;
  let last;
  do {
    last = bits(1);
    const type = bits(2);
    if (type === 0) {
      // Stored: from the next whole byte, its length and that length's
      // complement. Whole bytes already read go back.
      pos = used();
      buffer = 0;
      count = 0;
      if (pos + 4 > input.length) throw new Error('inflate: the data ends early');
      const length = input[pos] | (input[pos + 1] << 8);
      if ((length ^ (input[pos + 2] | (input[pos + 3] << 8))) !== 0xFFFF) throw new Error('inflate: a bad stored block');
      pos += 4;
      if (pos + length > input.length) throw new Error('inflate: the data ends early');
      for (let i = 0; i < length; ++i) put(input[pos++]);
    } else if (type === 1) {
      if (!fixed) {
        const lengths = new Uint8Array(288);
        lengths.fill(8, 0, 144);
        lengths.fill(9, 144, 256);
        lengths.fill(7, 256, 280);
        lengths.fill(8, 280, 288);
        fixed = [code(lengths), code(new Uint8Array(30).fill(5))];
      }
      codes(fixed[0], fixed[1]);
    } else if (type === 2) {
      const lengthCount = bits(5) + 257, distanceCount = bits(5) + 1, codeCount = bits(4) + 4;
      const codeLengths = new Uint8Array(19);
      for (let i = 0; i < codeCount; ++i) codeLengths[order[i]] = bits(3);
      const lengthCode = code(codeLengths);
      const lengths = new Uint8Array(lengthCount + distanceCount);
      for (let i = 0; i < lengths.length;) {
        const symbol = decode(lengthCode);
        if (symbol < 16) {
          lengths[i++] = symbol;
          continue;
        }
        let repeat, value = 0;
        if (symbol === 16) {
          if (i === 0) throw new Error('inflate: a repeat with nothing before it');
          value = lengths[i - 1];
          repeat = 3 + bits(2);
        } else {
          repeat = symbol === 17 ? 3 + bits(3) : 11 + bits(7);
        }
        if (i + repeat > lengths.length) throw new Error('inflate: too many lengths');
        lengths.fill(value, i, i + repeat);
        i += repeat;
      }
      codes(code(lengths.subarray(0, lengthCount)), code(lengths.subarray(lengthCount)));
    } else {
      throw new Error('inflate: a block of an unknown type');
    }
  } while (!last);
  if (used() > input.length) throw new Error('inflate: the data ends early');
  if (at !== size) throw new Error('inflate: less data than announced');
  return out;
}

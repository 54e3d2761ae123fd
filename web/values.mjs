// The values the page shares with its module (web/qorvane_api.cpp) and its
// tests, each written once here. The module's C++ takes the codes from the
// header that web/values_header.mjs makes of this file when the module is
// built (each key k becomes the enumerator kK, each table kT the enum T);
// web/assemble.mjs writes them into the page's script and its worker's,
// which cannot import a module (an inline script whose hash the page's
// policy names, and a worker made of inline text).

// What a call of the module returns.
export const kStatus = Object.freeze({
  done: 0,
  notOpened: 1,  // the token does not check out under the password (or opens to the empty text)
  refused: 2,    // a character of the text or password cannot travel
  again: 3,      // a file given piece by piece must be given again (see qorvane_decrypt_end)
  notAToken: 4,  // a token file holds what no token holds, or too few or an odd number of digits
});

// Why a token file is no token (qorvane_not_token_reason).
export const kNotATokenReason = Object.freeze({
  foreignByte: 0,  // a byte that is neither a hexadecimal digit nor white space
  empty: 1,
  noDigits: 2,     // white space only
  oddDigits: 3,
});

// Why a character cannot travel (qorvane_refusal_reason): the core's
// Refusal::Reason, which the module checks these against.
export const kRefusalReason = Object.freeze({
  notInCodePage: 0,  // neither code page 936 nor GB18030 has the character
  zeroCharacter: 1,  // U+0000: a text ends at its first zero byte
  malformed: 2,      // not UTF-8, or an unpaired surrogate in UTF-16
});

// Which input held a refused character (qorvane_refusal_where).
export const kWhere = Object.freeze({
  inText: 0,
  inPassword: 1,
});

// What the page says when a token does not open, in the window's words.
export const kDecryptFailed = '解密失败，请确认密匙是否正确';

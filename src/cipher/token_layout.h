// The token, and the key string that drives its shuffle.
//
// A token is the hexadecimal rendering (two upper-case digits per byte) of
// the sealed bytes. For a text of p bytes the body has n = p + 4 bytes and the
// sealed bytes are n + 6 long:
//
//   offset   length  content
//   0        n       body after the shuffle                      XOR R
//                      (before it: the text's bytes, then their
//                       CRC-32 as 4 bytes little-endian)
//   n        2       walk index, 16-bit little-endian           XOR R
//   n + 2    3       salt S1 S2 S3                              XOR R
//   n + 5    1       mask byte R, as it is
//
// The key string is md5HexOf(S1 S2 S3, R, CRC-32 of the password as 4 bytes
// little-endian): 32 upper-case digits. Shuffle step i (i = 1 .. n) exchanges
// body position n - i + 1 with partner m = digit + 3 (3 .. 18), the digits
// taken from key positions 1, 2, .., 32, 1, 2, ...; a step whose partner lies
// beyond the body exchanges nothing but still uses its digit. The walk index
// is the key position of the last step. Decryption replays the steps
// backwards from the walk index.
#pragma once

#include <cstddef>

namespace qorvane::layout {

inline constexpr std::size_t kChecksumSize = 4;
inline constexpr std::size_t kWalkIndexSize = 2;
inline constexpr std::size_t kSaltSize = 3;
inline constexpr std::size_t kMaskSize = 1;
inline constexpr std::size_t kTrailerSize = kWalkIndexSize + kSaltSize + kMaskSize;

inline constexpr int kKeyLength = 32;
inline constexpr int kFirstPartner = 3;
inline constexpr int kLastPartner = 18;

}  // namespace qorvane::layout

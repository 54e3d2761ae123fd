// Byte strings and texts, the packing of small integers into bytes, and
// slicing by 1-based positions with clamping.
//
// Both a byte string and a text are held in a std::string: a text is simply
// a byte string in the code page that holds no zero byte. Inputs are taken
// as std::string_view, results are new strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvane {

using ByteString = std::string;
using Text = std::string;

// The text's bytes, with no terminator.
ByteString textToBytes(std::string_view text);

// The bytes up to, not including, the first zero byte (all of them when there
// is none). Takes its argument by value so that a caller can move a large
// buffer in and get it back cut, without a copy.
Text bytesToText(ByteString bytes);

// Two's complement, little-endian.
ByteString int32ToBytes(std::int32_t value);
ByteString int16ToBytes(std::int16_t value);

// The first 4 (2) bytes, little-endian. Missing high bytes count as zero, so
// the empty byte string reads as 0 and the single byte FF reads as 255.
std::int32_t readInt32(std::string_view bytes);
std::int32_t readInt16(std::string_view bytes);  // a signed 16-bit value, widened

// The first / last k bytes, k = n clamped to 0 .. len(b).
ByteString leftBytes(std::string_view b, std::int64_t n);
ByteString rightBytes(std::string_view b, std::int64_t n);

// Up to n bytes from the 1-based position start. A start below 1 counts as 1,
// a start past the end gives the empty byte string, a negative n counts as 0.
ByteString midBytes(std::string_view b, std::int64_t start, std::int64_t n);

// Up to n bytes from the 1-based position start, or the empty text when start
// lies outside 1 .. len(t) or n < 1. Unlike midBytes it does not clamp start.
Text midText(std::string_view t, std::int64_t start, std::int64_t n);

}  // namespace qorvane

// Hexadecimal renderings: the token's upper-case digits and their decoding.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/cpu.h"
#include "values/bytes.h"

namespace qorvane {

// Two upper-case digits per byte, high nibble first.
Text hexEncode(std::string_view bytes);

// The same into `out`, which has room for 2 * bytes.size() characters.
void hexEncodeInto(std::string_view bytes, char* out);

// Pairs of characters to bytes; a last unpaired character is ignored. Digits
// of either case carry their value, and every other character (a space, a
// line break, G, x, the bytes of a double-byte character) counts as 0 without
// stopping the decoding.
ByteString hexDecode(std::string_view text);

// The same into `out`, which has room for text.size() / 2 bytes.
void hexDecodeInto(std::string_view text, char* out);

// The kernels of hexDecode.
namespace hex {

// One way of decoding.
struct Kernel {
    const char* name;
    cpu::Need needs;
    void (*decodeInto)(std::string_view text, char* out);  // null where not built
};

// Every kernel, portable first, also those this machine cannot run (tests
// report those as skipped).
std::span<const Kernel> allKernels();

// The kernels this machine runs.
std::vector<Kernel> kernels();

// The kernel hexDecode uses: the fastest this machine runs (see cpu.h for
// QORVANE_CPU, which can turn kernels off).
const Kernel& chosen();

}  // namespace hex

// The value of one character as hexDecode reads it: 0 .. 15.
std::uint8_t hexDigitValue(char c);

// Reads an optionally signed hexadecimal number, with an optional "0x",
// from the start of the text; the first other character ends it. A text with
// no digits reads as 0.
std::int64_t hexToInt(std::string_view text);

// The upper-case digit pair of every byte value, high nibble first.
inline constexpr auto kHexPairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (int b = 0; b < 256; ++b) pairs[b] = {digits[b >> 4], digits[b & 15]};
    return pairs;
}();

}  // namespace qorvane

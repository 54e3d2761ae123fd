#include "values/hex.h"

#include <array>

#include "platform/buffer.h"
#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QORVANE_X86 1
#endif

namespace qorvane {

namespace {

// Value of every character code; anything that is not a hexadecimal digit,
// including every byte above 0x7F, is 0.
constexpr std::array<std::uint8_t, 256> kNibble = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return table;
}();

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::uint8_t hexDigitValue(char c) { return kNibble[static_cast<unsigned char>(c)]; }

Text hexEncode(std::string_view bytes) {
    Text out = zeroedBuffer(2 * bytes.size());
    char* dst = out.data();
    for (const char byte : bytes) {
        const auto& pair = kHexPairs[static_cast<unsigned char>(byte)];
        *dst++ = pair[0];
        *dst++ = pair[1];
    }
    return out;
}

namespace {

void decodePortable(std::string_view text, char* out) {
    const char* src = text.data();
    for (std::size_t i = 0; i < text.size() / 2; ++i, src += 2) {
        out[i] = static_cast<char>((hexDigitValue(src[0]) << 4) | hexDigitValue(src[1]));
    }
}

#ifdef QORVANE_X86

// All ones in the lanes whose byte lies in lo .. lo + span (unsigned).
__attribute__((target("ssse3"))) inline __m128i inRange(__m128i c, char lo, char span) {
    const __m128i t = _mm_sub_epi8(c, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(span)), t);
}

// The nibble value of 16 characters, by the same rules as the table.
__attribute__((target("ssse3"))) inline __m128i nibbleValues(__m128i c) {
    const __m128i digit = _mm_and_si128(inRange(c, '0', 9), _mm_sub_epi8(c, _mm_set1_epi8('0')));
    // Setting bit 5 maps A-F onto a-f and no other character into a-f.
    const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(inRange(lower, 'a', 5), _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10)));
    return _mm_or_si128(digit, letter);
}

// 32 characters to 16 bytes at a time.
__attribute__((target("ssse3"))) void decodeSsse3(std::string_view text, char* out) {
    const std::size_t blocks = text.size() / 32;
    const auto* src = reinterpret_cast<const __m128i*>(text.data());
    auto* dst = reinterpret_cast<__m128i*>(out);
    // Each pair (high, low) becomes high * 16 + low in a 16-bit lane.
    const __m128i weights = _mm_set1_epi16(0x0110);
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m128i first = _mm_maddubs_epi16(nibbleValues(_mm_loadu_si128(src + 2 * b)), weights);
        const __m128i second = _mm_maddubs_epi16(nibbleValues(_mm_loadu_si128(src + 2 * b + 1)), weights);
        _mm_storeu_si128(dst + b, _mm_packus_epi16(first, second));
    }
    decodePortable(text.substr(32 * blocks), out + 16 * blocks);
}

#endif

}  // namespace

void hexDecodeInto(std::string_view text, char* out) {
#ifdef QORVANE_X86
    static const bool fast = cpu::hasSsse3();
    if (fast) return decodeSsse3(text, out);
#endif
    decodePortable(text, out);
}

ByteString hexDecode(std::string_view text) {
    ByteString out = zeroedBuffer(text.size() / 2);
    hexDecodeInto(text, out.data());
    return out;
}

std::vector<HexDecodePath> hexDecodePaths() {
    std::vector<HexDecodePath> paths{{"portable", decodePortable}};
#ifdef QORVANE_X86
    if (cpu::hasSsse3()) paths.push_back({"ssse3", decodeSsse3});
#endif
    return paths;
}

std::int64_t hexToInt(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (text.substr(i, 2) == "0x") i += 2;
    // Unsigned arithmetic: an overlong number wraps instead of overflowing.
    std::uint64_t value = 0;
    for (; i < text.size() && isHexDigit(text[i]); ++i) {
        value = value * 16 + hexDigitValue(text[i]);
    }
    if (negative) value = ~value + 1;
    return static_cast<std::int64_t>(value);
}

}  // namespace qorvane

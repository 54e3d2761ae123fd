// Hexadecimal decoding with SSSE3 (32 characters to 16 bytes at a time) and
// with AVX2 (64 to 32).
#include "values/hex_kernels.h"
#include "platform/prefetch.h"

#if defined(QORVANE_X86)

#include <immintrin.h>

namespace qorvane {

namespace {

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

}  // namespace

__attribute__((target("ssse3"))) void hexDecodeSsse3(std::string_view text, char* out) {
    const std::size_t blocks = text.size() / 32;
    const auto* src = reinterpret_cast<const __m128i*>(text.data());
    auto* dst = reinterpret_cast<__m128i*>(out);
    // Each pair (high, low) becomes high * 16 + low in a 16-bit lane.
    const __m128i weights = _mm_set1_epi16(0x0110);
    for (std::size_t b = 0; b < blocks; ++b) {
        prefetchForReading(src + 2 * b + kPrefetchAhead / 16);
        const __m128i first = _mm_maddubs_epi16(nibbleValues(_mm_loadu_si128(src + 2 * b)), weights);
        const __m128i second = _mm_maddubs_epi16(nibbleValues(_mm_loadu_si128(src + 2 * b + 1)), weights);
        _mm_storeu_si128(dst + b, _mm_packus_epi16(first, second));
    }
    hexDecodePortable(text.substr(32 * blocks), out + 16 * blocks);
}

namespace {

__attribute__((target("avx2"))) inline __m256i inRange(__m256i c, char lo, char span) {
    const __m256i t = _mm256_sub_epi8(c, _mm256_set1_epi8(lo));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(span)), t);
}

__attribute__((target("avx2"))) inline __m256i nibbleValues(__m256i c) {
    const __m256i digit = _mm256_and_si256(inRange(c, '0', 9), _mm256_sub_epi8(c, _mm256_set1_epi8('0')));
    const __m256i lower = _mm256_or_si256(c, _mm256_set1_epi8(0x20));
    const __m256i letter = _mm256_and_si256(inRange(lower, 'a', 5), _mm256_sub_epi8(lower, _mm256_set1_epi8('a' - 10)));
    return _mm256_or_si256(digit, letter);
}

}  // namespace

// As the SSSE3 decoder, on twice the width. Packing works within each
// 16-byte half of a register, so the packed quarters come out in the order
// first-low, second-low, first-high, second-high and are put back in order.
__attribute__((target("avx2"))) void hexDecodeAvx2(std::string_view text, char* out) {
    const std::size_t blocks = text.size() / 64;
    const auto* src = reinterpret_cast<const __m256i*>(text.data());
    auto* dst = reinterpret_cast<__m256i*>(out);
    const __m256i weights = _mm256_set1_epi16(0x0110);
    for (std::size_t b = 0; b < blocks; ++b) {
        prefetchForReading(src + 2 * b + kPrefetchAhead / 32);
        const __m256i first = _mm256_maddubs_epi16(nibbleValues(_mm256_loadu_si256(src + 2 * b)), weights);
        const __m256i second = _mm256_maddubs_epi16(nibbleValues(_mm256_loadu_si256(src + 2 * b + 1)), weights);
        _mm256_storeu_si256(dst + b, _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
    }
    hexDecodeSsse3(text.substr(64 * blocks), out + 32 * blocks);
}

}  // namespace qorvane

#endif

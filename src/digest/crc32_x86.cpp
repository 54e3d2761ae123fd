// CRC-32 by folding with PCLMULQDQ (crc32_kernels.h tells how).
#include "digest/crc32_kernels.h"

#if defined(QORVANE_X86)

#include <immintrin.h>

namespace qorvane::crc32 {

namespace {

// The Lanes operations that foldUpdate needs, on SSE registers with PCLMULQDQ.
struct Pclmul {
    QORVANE_FOLD_TARGET static __m128i load(const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    QORVANE_FOLD_TARGET static __m128i fold(__m128i lane, __m128i k) {
        // Selector 0x00 multiplies the low quadwords of lane and k, and 0x11 the high ones. Their
        // XOR is low64 * k.low + high64 * k.high.
        return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
    }
    QORVANE_FOLD_TARGET static __m128i join(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
    QORVANE_FOLD_TARGET static __m128i constants(FoldConstants c) {
        // _mm_set_epi64x takes the high element first, so c.low lands in the low quadword that
        // selector 0x00 reads.
        return _mm_set_epi64x(static_cast<long long>(c.high), static_cast<long long>(c.low));
    }
    QORVANE_FOLD_TARGET static __m128i withRegister(__m128i lane, std::uint32_t r) {
        // _mm_cvtsi32_si128 zero-fills the upper 96 bits, so the XOR changes only the first four
        // bytes.
        return _mm_xor_si128(lane, _mm_cvtsi32_si128(static_cast<int>(r)));
    }
    QORVANE_FOLD_TARGET static void store(__m128i lane, unsigned char* to) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lane);
    }
};

}  // namespace

QORVANE_FOLD_TARGET std::uint32_t clmulUpdate(std::uint32_t crc, std::string_view bytes) {
    return foldUpdate<Pclmul>(crc, bytes);
}

}  // namespace qorvane::crc32

#endif

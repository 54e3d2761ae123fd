// CRC-32 by folding with PCLMULQDQ (crc32_kernels.h tells how).
#include "digest/crc32_kernels.h"
#include "platform/prefetch.h"

#if defined(QORVANE_X86)

#include <immintrin.h>

namespace qorvane::crc32 {

namespace {

__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) __m128i constants(FoldConstants c) {
    return _mm_set_epi64x(static_cast<long long>(c.high), static_cast<long long>(c.low));
}

}  // namespace

__attribute__((target("pclmul,sse2"))) std::uint32_t clmulUpdate(std::uint32_t crc, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t len = bytes.size();
    if (len < kFoldMinimum) return ~tableRegister(~crc, p, len);

    const auto load = [](const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    // The preset register enters as the first four message bytes XORed with it.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(p + 16);
    __m128i x2 = load(p + 32);
    __m128i x3 = load(p + 48);
    p += 64;
    len -= 64;

    const __m128i k512 = constants(kFold512);
    for (; len >= 64; p += 64, len -= 64) {
        prefetchForReading(p + kPrefetchAhead);
        x0 = _mm_xor_si128(fold(x0, k512), load(p));
        x1 = _mm_xor_si128(fold(x1, k512), load(p + 16));
        x2 = _mm_xor_si128(fold(x2, k512), load(p + 32));
        x3 = _mm_xor_si128(fold(x3, k512), load(p + 48));
    }
    const __m128i k128 = constants(kFold128);
    x1 = _mm_xor_si128(fold(x0, k128), x1);
    x2 = _mm_xor_si128(fold(x1, k128), x2);
    x3 = _mm_xor_si128(fold(x2, k128), x3);
    for (; len >= 16; p += 16, len -= 16) x3 = _mm_xor_si128(fold(x3, k128), load(p));

    // The remaining lane stands for everything read so far: its checksum from
    // a zero register is the register, and the table finishes the tail.
    alignas(16) unsigned char lane[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x3);
    const std::uint32_t r = tableRegister(0, lane, sizeof lane);
    return ~tableRegister(r, p, len);
}

}  // namespace qorvane::crc32

#endif

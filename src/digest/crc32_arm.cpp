// CRC-32 by folding with PMULL (crc32_kernels.h tells how).
#include "digest/crc32_kernels.h"
#include "platform/prefetch.h"

#if defined(QORVANE_ARM64)

#include <arm_neon.h>

namespace qorvane::crc32 {

namespace {

__attribute__((target("+crypto"))) inline uint64x2_t fold(uint64x2_t lane, uint64x2_t k) {
    const poly128_t low = vmull_p64(static_cast<poly64_t>(vgetq_lane_u64(lane, 0)),
                                    static_cast<poly64_t>(vgetq_lane_u64(k, 0)));
    const poly128_t high = vmull_high_p64(vreinterpretq_p64_u64(lane), vreinterpretq_p64_u64(k));
    return veorq_u64(vreinterpretq_u64_p128(low), vreinterpretq_u64_p128(high));
}

inline uint64x2_t constants(FoldConstants c) { return vcombine_u64(vcreate_u64(c.low), vcreate_u64(c.high)); }

inline uint64x2_t load(const unsigned char* at) { return vreinterpretq_u64_u8(vld1q_u8(at)); }

}  // namespace

__attribute__((target("+crypto"))) std::uint32_t pmullUpdate(std::uint32_t crc, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t len = bytes.size();
    if (len < kFoldMinimum) return ~tableRegister(~crc, p, len);

    // The preset register enters as the first four message bytes XORed with it.
    uint64x2_t x0 = veorq_u64(load(p), vcombine_u64(vcreate_u64(~crc), vcreate_u64(0)));
    uint64x2_t x1 = load(p + 16);
    uint64x2_t x2 = load(p + 32);
    uint64x2_t x3 = load(p + 48);
    p += 64;
    len -= 64;

    const uint64x2_t k512 = constants(kFold512);
    for (; len >= 64; p += 64, len -= 64) {
        prefetchForReading(p + kPrefetchAhead);
        x0 = veorq_u64(fold(x0, k512), load(p));
        x1 = veorq_u64(fold(x1, k512), load(p + 16));
        x2 = veorq_u64(fold(x2, k512), load(p + 32));
        x3 = veorq_u64(fold(x3, k512), load(p + 48));
    }
    const uint64x2_t k128 = constants(kFold128);
    x1 = veorq_u64(fold(x0, k128), x1);
    x2 = veorq_u64(fold(x1, k128), x2);
    x3 = veorq_u64(fold(x2, k128), x3);
    for (; len >= 16; p += 16, len -= 16) x3 = veorq_u64(fold(x3, k128), load(p));

    // The remaining lane stands for everything read so far: its checksum from
    // a zero register is the register, and the table finishes the tail.
    unsigned char lane[16];
    vst1q_u8(lane, vreinterpretq_u8_u64(x3));
    const std::uint32_t r = tableRegister(0, lane, sizeof lane);
    return ~tableRegister(r, p, len);
}

}  // namespace qorvane::crc32

#endif

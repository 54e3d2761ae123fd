// CRC-32 by folding with PMULL (crc32_kernels.h tells how).
#include "digest/crc32_kernels.h"

#if defined(QORVANE_ARM64)

#include <arm_neon.h>

namespace qorvane::crc32 {

namespace {

// The Lanes operations that foldUpdate needs, on NEON registers with PMULL.
struct Pmull {
    QORVANE_FOLD_TARGET static uint64x2_t load(const unsigned char* at) { return vreinterpretq_u64_u8(vld1q_u8(at)); }
    // Multiplies the lane's low 64 bits by k's low half and its high 64 bits by k's high half,
    // each as a 128-bit carry-less product, then XORs the two. This is the two-term product
    // described in crc32_kernels.h.
    QORVANE_FOLD_TARGET static uint64x2_t fold(uint64x2_t lane, uint64x2_t k) {
        const poly128_t low =
            vmull_p64(static_cast<poly64_t>(vgetq_lane_u64(lane, 0)), static_cast<poly64_t>(vgetq_lane_u64(k, 0)));
        const poly128_t high = vmull_high_p64(vreinterpretq_p64_u64(lane), vreinterpretq_p64_u64(k));
        return veorq_u64(vreinterpretq_u64_p128(low), vreinterpretq_u64_p128(high));
    }
    QORVANE_FOLD_TARGET static uint64x2_t join(uint64x2_t a, uint64x2_t b) { return veorq_u64(a, b); }
    // c.low goes into element 0, so that fold multiplies it by the lane's low half.
    QORVANE_FOLD_TARGET static uint64x2_t constants(FoldConstants c) {
        return vcombine_u64(vcreate_u64(c.low), vcreate_u64(c.high));
    }
    // r goes into the low 32 bits of element 0, which the load fills from the first four message
    // bytes.
    QORVANE_FOLD_TARGET static uint64x2_t withRegister(uint64x2_t lane, std::uint32_t r) {
        return veorq_u64(lane, vcombine_u64(vcreate_u64(r), vcreate_u64(0)));
    }
    QORVANE_FOLD_TARGET static void store(uint64x2_t lane, unsigned char* to) {
        vst1q_u8(to, vreinterpretq_u8_u64(lane));
    }
};

}  // namespace

// Runs only where the kernel table's Need::Pmull holds; it carries the same target attribute as
// foldUpdate so it can call it.
QORVANE_FOLD_TARGET std::uint32_t pmullUpdate(std::uint32_t crc, std::string_view bytes) {
    return foldUpdate<Pmull>(crc, bytes);
}

}  // namespace qorvane::crc32

#endif

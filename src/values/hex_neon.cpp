// Hexadecimal decoding with NEON: 32 characters to 16 bytes at a time, the
// characters split into the high and the low digits as they are loaded.
#include "values/hex_kernels.h"
#include "platform/prefetch.h"

#if defined(QORVANE_ARM64)

#include <arm_neon.h>

#include <cstdint>

namespace qorvane {

namespace {

// The nibble value of 16 characters, by the same rules as the table.
inline uint8x16_t nibbleValues(uint8x16_t c) {
    const uint8x16_t digit = vsubq_u8(c, vdupq_n_u8('0'));
    // Setting bit 5 maps A-F onto a-f and no other character into a-f.
    const uint8x16_t letter = vsubq_u8(vorrq_u8(c, vdupq_n_u8(0x20)), vdupq_n_u8('a'));
    const uint8x16_t digitValue = vandq_u8(vcltq_u8(digit, vdupq_n_u8(10)), digit);
    const uint8x16_t letterValue = vandq_u8(vcltq_u8(letter, vdupq_n_u8(6)), vaddq_u8(letter, vdupq_n_u8(10)));
    return vorrq_u8(digitValue, letterValue);
}

}  // namespace

void hexDecodeNeon(std::string_view text, char* out) {
    const std::size_t blocks = text.size() / 32;
    const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
    auto* dst = reinterpret_cast<std::uint8_t*>(out);
    for (std::size_t b = 0; b < blocks; ++b) {
        prefetchForReading(src + 32 * b + kPrefetchAhead);
        const uint8x16x2_t pairs = vld2q_u8(src + 32 * b);  // even characters, odd characters
        vst1q_u8(dst + 16 * b, vorrq_u8(vshlq_n_u8(nibbleValues(pairs.val[0]), 4), nibbleValues(pairs.val[1])));
    }
    hexDecodePortable(text.substr(32 * blocks), out + 16 * blocks);
}

}  // namespace qorvane

#endif

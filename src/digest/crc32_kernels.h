// What the CRC-32 kernels share: the table-driven register, which every
// kernel uses for short inputs and the last bytes, and the constants of the
// folding kernels that use a processor's carry-less multiplication, each
// built only for its architecture (crc32.cpp lists them all).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cpu.h"
#include "platform/prefetch.h"

namespace qorvane::crc32 {

// Runs the raw register (not complemented) over the bytes, by tables.
std::uint32_t tableRegister(std::uint32_t r, const unsigned char* p, std::size_t len);

// Folding. A 16-byte lane read little-endian holds, in reflected order, the
// coefficients x^127 (bit 0) down to x^0 (bit 127) of its slice of the
// message. Moving a lane D bits further along the message multiplies it by
// x^D; modulo the polynomial that is
//   low64 * (x^(64+D) mod P) + high64 * (x^D mod P),
// a product of under 128 bits that is added into the lane D bits later.
// A 64x64 carry-less product of reflected values comes out shifted by one
// place, so the constants are taken one power lower: x^(63+D) and x^(D-1).
// The kernels fold four lanes (64 bytes) at a time, then the four into one,
// then whole 16-byte lanes; the table finishes the lane and the tail.

// x^n modulo the CRC polynomial, in ordinary (non-reflected) bit order.
constexpr std::uint32_t xPowerMod(int n) {
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) r ^= 0x104C11DB7ull;
    }
    return static_cast<std::uint32_t>(r);
}

// A polynomial of degree below 32 as a reflected 64-bit operand: the
// coefficient of x^d goes to bit 63 - d.
constexpr std::uint64_t reflect64(std::uint32_t poly) {
    std::uint64_t out = 0;
    for (int d = 0; d < 32; ++d) {
        if (poly & (1u << d)) out |= 1ull << (63 - d);
    }
    return out;
}

// Low half multiplies the lane's low 64 bits, high half its high 64 bits.
struct FoldConstants {
    std::uint64_t low;
    std::uint64_t high;
};

constexpr FoldConstants foldBy(int bits) { return {reflect64(xPowerMod(63 + bits)), reflect64(xPowerMod(bits - 1))}; }

inline constexpr FoldConstants kFold512 = foldBy(512);
inline constexpr FoldConstants kFold128 = foldBy(128);

// Folding needs at least four lanes; shorter inputs go by the table.
inline constexpr std::size_t kFoldMinimum = 64;

// The folding kernels, on the one kind of processor with carry-less
// multiplication that each architecture has: x86 PCLMULQDQ, aarch64 PMULL.
#if defined(QORVANE_X86)
#define QORVANE_FOLD_TARGET __attribute__((target("pclmul,sse2")))
std::uint32_t clmulUpdate(std::uint32_t crc, std::string_view bytes);
#elif defined(QORVANE_ARM64)
#define QORVANE_FOLD_TARGET __attribute__((target("+crypto")))
std::uint32_t pmullUpdate(std::uint32_t crc, std::string_view bytes);
#endif

#if defined(QORVANE_FOLD_TARGET)

// The folding itself, the same on both: Lanes gives the 16-byte lane type
// and load(at), fold(lane, constants), join(a, b) (XOR), constants(c),
// withRegister(lane, r) (r XORed into its first four bytes) and store(lane, to).
template <typename Lanes>
QORVANE_FOLD_TARGET std::uint32_t foldUpdate(std::uint32_t crc, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t len = bytes.size();
    if (len < kFoldMinimum) return ~tableRegister(~crc, p, len);

    // The preset register enters as the first four message bytes XORed with it.
    auto x0 = Lanes::withRegister(Lanes::load(p), ~crc);
    auto x1 = Lanes::load(p + 16);
    auto x2 = Lanes::load(p + 32);
    auto x3 = Lanes::load(p + 48);
    p += 64;
    len -= 64;

    const auto k512 = Lanes::constants(kFold512);
    for (; len >= 64; p += 64, len -= 64) {
        prefetchForReading(p + kPrefetchAhead);
        x0 = Lanes::join(Lanes::fold(x0, k512), Lanes::load(p));
        x1 = Lanes::join(Lanes::fold(x1, k512), Lanes::load(p + 16));
        x2 = Lanes::join(Lanes::fold(x2, k512), Lanes::load(p + 32));
        x3 = Lanes::join(Lanes::fold(x3, k512), Lanes::load(p + 48));
    }
    const auto k128 = Lanes::constants(kFold128);
    x1 = Lanes::join(Lanes::fold(x0, k128), x1);
    x2 = Lanes::join(Lanes::fold(x1, k128), x2);
    x3 = Lanes::join(Lanes::fold(x2, k128), x3);
    for (; len >= 16; p += 16, len -= 16) x3 = Lanes::join(Lanes::fold(x3, k128), Lanes::load(p));

    // The remaining lane stands for everything read so far: its checksum from
    // a zero register is the register, and the table finishes the tail.
    unsigned char lane[16];
    Lanes::store(x3, lane);
    const std::uint32_t r = tableRegister(0, lane, sizeof lane);
    return ~tableRegister(r, p, len);
}

#endif

}  // namespace qorvane::crc32

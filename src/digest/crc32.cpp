#include "digest/crc32.h"

#include <array>
#include <cstring>

#include "digest/crc32_kernels.h"
#include "platform/prefetch.h"

namespace qorvane {

namespace crc32 {

namespace {

constexpr std::uint32_t kReflectedPoly = 0xEDB88320u;

// Slicing-by-8 tables: kTables[0] is the classic byte table, kTables[k][b] is
// the register after byte b is followed by k zero bytes.
constexpr auto kTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t r = b;
        for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1u) ? kReflectedPoly : 0u);
        t[0][b] = r;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    }
    return t;
}();

std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// The register after eight more bytes. Inlined by force: as a call it costs
// half the speed of the loops below.
[[gnu::always_inline]] inline std::uint32_t slice8(std::uint32_t r, const unsigned char* p) {
    const std::uint32_t lo = load32(p) ^ r;
    const std::uint32_t hi = load32(p + 4);
    return kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24] ^
           kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^ kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
}

// Long inputs go four stretches at a time, each through a register of its
// own: one register waits on its table lookups before it can go on, four
// keep the processor busy. The register is linear in what it reads, so with
// R(r, M) the register after the bytes M from r,
//   R(r, A B) = R(r, A) * x^(8 len B)  +  R(0, B)   (mod P),
// and the four registers are joined by multiplying by x^(8 kStretch), which
// for a fixed power is a table lookup per byte of the register.
constexpr std::size_t kStretch = 1024;

// a * b modulo P, both in the reflected order of the register (bit 31 is x^0).
constexpr std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1u) ? (b >> 1) ^ kReflectedPoly : b >> 1;
    }
    return product;
}

// x^(8 n) modulo P, reflected.
constexpr std::uint32_t xToTheBytes(std::uint64_t n) {
    std::uint32_t result = 1u << 31, square = 1u << 23;  // 1 and x^8
    for (; n != 0; n >>= 1) {
        if (n & 1) result = multiplyModP(result, square);
        square = multiplyModP(square, square);
    }
    return result;
}

// kShift[k][b]: byte b at byte k of a register, times x^(8 kStretch).
constexpr auto kShift = [] {
    constexpr std::uint32_t power = xToTheBytes(kStretch);
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::uint32_t b = 0; b < 256; ++b) t[k][b] = multiplyModP(b << (8 * k), power);
    }
    return t;
}();

std::uint32_t shiftByStretch(std::uint32_t r) {
    return kShift[0][r & 0xFF] ^ kShift[1][(r >> 8) & 0xFF] ^ kShift[2][(r >> 16) & 0xFF] ^ kShift[3][r >> 24];
}

std::uint32_t tableUpdate(std::uint32_t crc, std::string_view bytes) {
    return ~tableRegister(~crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

std::uint32_t tableRegister(std::uint32_t r, const unsigned char* p, std::size_t len) {
    for (; len >= 4 * kStretch; p += 4 * kStretch, len -= 4 * kStretch) {
        std::uint32_t a = r, b = 0, c = 0, d = 0;
        for (std::size_t line = 0; line < kStretch; line += 64) {
            for (std::size_t s = 0; s < 4; ++s) prefetchForReading(p + s * kStretch + line + kPrefetchAhead);
            for (std::size_t i = line; i < line + 64; i += 8) {
                a = slice8(a, p + i);
                b = slice8(b, p + kStretch + i);
                c = slice8(c, p + 2 * kStretch + i);
                d = slice8(d, p + 3 * kStretch + i);
            }
        }
        r = shiftByStretch(shiftByStretch(shiftByStretch(a) ^ b) ^ c) ^ d;
    }
    for (; len >= 8; p += 8, len -= 8) r = slice8(r, p);
    for (; len > 0; ++p, --len) r = (r >> 8) ^ kTables[0][(r ^ *p) & 0xFF];
    return r;
}

namespace {

constexpr Kernel kKernels[] = {
    {"table", cpu::Need::Nothing, tableUpdate},
    {"clmul", cpu::Need::Pclmul, QORVANE_IF_X86(clmulUpdate)},
    {"pmull", cpu::Need::Pmull, QORVANE_IF_ARM64(pmullUpdate)},
};

}  // namespace

std::span<const Kernel> allKernels() { return kKernels; }
std::vector<Kernel> kernels() { return cpu::runnable(allKernels()); }
const Kernel& chosen() { return cpu::choose(allKernels()); }

}  // namespace crc32

std::uint32_t crc32Update(std::uint32_t crc, std::string_view bytes) {
    static const auto update = crc32::chosen().update;
    return update(crc, bytes);
}

std::uint32_t crc32Of(std::string_view bytes) { return crc32Update(0, bytes); }

// With R(r, M) the register after the bytes M from r, and a checksum the
// complement of R(~0, M): the presets and complements of a and b cancel,
// and crc(a b) = crc(a) * x^(8 len b) + crc(b).
std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
    return crc32::multiplyModP(crcA, crc32::xToTheBytes(lengthB)) ^ crcB;
}

}  // namespace qorvane

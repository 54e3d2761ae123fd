#include "digest/crc32.h"

#include "platform/cpu.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QORVANE_X86 1
#endif

namespace qorvane {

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

// Runs the raw register (not complemented) over the bytes.
std::uint32_t tableRegister(std::uint32_t r, const unsigned char* p, std::size_t len) {
    for (; len >= 8; p += 8, len -= 8) {
        const std::uint32_t lo = load32(p) ^ r;
        const std::uint32_t hi = load32(p + 4);
        r = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    }
    for (; len > 0; ++p, --len) r = (r >> 8) ^ kTables[0][(r ^ *p) & 0xFF];
    return r;
}

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::uint32_t tableUpdate(std::uint32_t crc, std::string_view bytes) {
    return ~tableRegister(~crc, bytesOf(bytes), bytes.size());
}

#ifdef QORVANE_X86

// Folding with carry-less multiplication. A 16-byte lane read little-endian
// holds, in reflected order, the coefficients x^127 (bit 0) down to x^0
// (bit 127) of its slice of the message. Moving a lane D bits further along
// the message multiplies it by x^D; modulo the polynomial that is
//   low64 * (x^(64+D) mod P) + high64 * (x^D mod P),
// a product of under 128 bits that is added into the lane D bits later.
// A 64x64 carry-less product of reflected values comes out shifted by one
// place, so the constants are taken one power lower: x^(63+D) and x^(D-1).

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

constexpr FoldConstants foldBy(int bits) {
    return {reflect64(xPowerMod(63 + bits)), reflect64(xPowerMod(bits - 1))};
}

constexpr FoldConstants kFold512 = foldBy(512);
constexpr FoldConstants kFold128 = foldBy(128);

__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) __m128i constants(FoldConstants c) {
    return _mm_set_epi64x(static_cast<long long>(c.high), static_cast<long long>(c.low));
}

__attribute__((target("pclmul,sse2"))) std::uint32_t clmulUpdate(std::uint32_t crc, std::string_view bytes) {
    const unsigned char* p = bytesOf(bytes);
    std::size_t len = bytes.size();
    if (len < 64) return tableUpdate(crc, bytes);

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

#endif

using UpdateFn = std::uint32_t (*)(std::uint32_t, std::string_view);

UpdateFn chooseFastest() {
#ifdef QORVANE_X86
    if (cpu::hasPclmul()) return clmulUpdate;
#endif
    return tableUpdate;
}

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, std::string_view bytes) {
    static const UpdateFn fastest = chooseFastest();
    return fastest(crc, bytes);
}

std::uint32_t crc32Of(std::string_view bytes) { return crc32Update(0, bytes); }

std::vector<Crc32Path> crc32Paths() {
    std::vector<Crc32Path> paths{{"table", tableUpdate}};
#ifdef QORVANE_X86
    if (cpu::hasPclmul()) paths.push_back({"clmul", clmulUpdate});
#endif
    return paths;
}

}  // namespace qorvane

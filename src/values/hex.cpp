#include "values/hex.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/buffer.h"
#include "platform/prefetch.h"
#include "values/hex_kernels.h"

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

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The loops below work on 16 bytes at a time through local arrays and with
// arithmetic instead of table lookups, so that the compiler can turn them
// into vector code (SSE2, NEON) with nothing to check at run time; tables
// would keep them one byte at a time.

// The digit of a nibble (0 .. 15).
constexpr std::uint8_t digitOf(std::uint8_t nibble) {
    const auto letter = static_cast<std::uint8_t>(-static_cast<std::uint8_t>(nibble > 9));
    return static_cast<std::uint8_t>(nibble + '0' + (letter & ('A' - '9' - 1)));
}

// The two digits of a byte as they lie in memory, high nibble first.
constexpr std::uint16_t digitPairOf(std::uint8_t byte) {
    const std::uint16_t high = digitOf(byte >> 4), low = digitOf(byte & 0x0F);
    return std::endian::native == std::endian::little ? static_cast<std::uint16_t>(high | low << 8)
                                                      : static_cast<std::uint16_t>(high << 8 | low);
}

// The value of a character as the table gives it.
constexpr std::uint8_t nibbleOf(std::uint8_t c) {
    const auto digit = static_cast<std::uint8_t>(c - '0');
    const auto letter = static_cast<std::uint8_t>((c | 0x20) - 'a');  // A-F and a-f to 0 .. 5
    const auto isDigit = static_cast<std::uint8_t>(-static_cast<std::uint8_t>(digit < 10));
    const auto isLetter = static_cast<std::uint8_t>(-static_cast<std::uint8_t>(letter < 6));
    return static_cast<std::uint8_t>((digit & isDigit) | ((letter + 10) & isLetter));
}

constexpr bool nibbleOfFollowsTheTable = [] {
    for (int c = 0; c < 256; ++c) {
        if (nibbleOf(static_cast<std::uint8_t>(c)) != kNibble[static_cast<std::size_t>(c)]) return false;
    }
    return true;
}();
static_assert(nibbleOfFollowsTheTable);

}  // namespace

std::uint8_t hexDigitValue(char c) { return kNibble[static_cast<unsigned char>(c)]; }

void hexEncodeInto(std::string_view bytes, char* out) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = 0;
    for (; i + 16 <= bytes.size(); i += 16) {
        std::array<std::uint8_t, 16> chunk;
        std::array<std::uint16_t, 16> pairs;
        std::memcpy(chunk.data(), in + i, 16);
        for (std::size_t j = 0; j < 16; ++j) pairs[j] = digitPairOf(chunk[j]);
        std::memcpy(out + 2 * i, pairs.data(), 32);
    }
    for (; i < bytes.size(); ++i) {
        const auto& pair = kHexPairs[in[i]];
        out[2 * i] = pair[0];
        out[2 * i + 1] = pair[1];
    }
}

Text hexEncode(std::string_view bytes) {
    Text out = zeroedBuffer(2 * bytes.size());
    hexEncodeInto(bytes, out.data());
    return out;
}

void hexDecodePortable(std::string_view text, char* out) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t count = text.size() / 2;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        prefetchForReading(in + 2 * i + kPrefetchAhead);
        std::array<std::uint8_t, 32> chunk;
        std::array<std::uint8_t, 16> bytes;
        std::memcpy(chunk.data(), in + 2 * i, 32);
        for (std::size_t j = 0; j < 16; ++j) {
            bytes[j] = static_cast<std::uint8_t>(nibbleOf(chunk[2 * j]) << 4 | nibbleOf(chunk[2 * j + 1]));
        }
        std::memcpy(out + i, bytes.data(), 16);
    }
    for (; i < count; ++i) out[i] = static_cast<char>(kNibble[in[2 * i]] << 4 | kNibble[in[2 * i + 1]]);
}

namespace {

constexpr hex::Kernel kKernels[] = {
    {"portable", cpu::Need::Nothing, hexDecodePortable},
    {"ssse3", cpu::Need::Ssse3, QORVANE_IF_X86(hexDecodeSsse3)},
    {"avx2", cpu::Need::Avx2, QORVANE_IF_X86(hexDecodeAvx2)},
    {"neon", cpu::Need::Neon, QORVANE_IF_ARM64(hexDecodeNeon)},
    {"wasm_simd128", cpu::Need::Simd128, QORVANE_IF_WASM_SIMD(hexDecodeWasmSimd)},
};

}  // namespace

std::span<const hex::Kernel> hex::allKernels() { return kKernels; }
std::vector<hex::Kernel> hex::kernels() { return cpu::runnable(allKernels()); }
const hex::Kernel& hex::chosen() { return cpu::choose(allKernels()); }

void hexDecodeInto(std::string_view text, char* out) {
    static const auto decode = hex::chosen().decodeInto;
    decode(text, out);
}

ByteString hexDecode(std::string_view text) {
    ByteString out = zeroedBuffer(text.size() / 2);
    hexDecodeInto(text, out.data());
    return out;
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

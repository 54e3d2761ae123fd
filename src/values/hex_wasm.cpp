// Hexadecimal decoding with WebAssembly SIMD: 32 characters to 16 bytes at a
// time, the even and the odd characters shuffled apart, as NEON loads them.
#include "values/hex_kernels.h"

#if defined(QORVANE_WASM_SIMD)

#include <wasm_simd128.h>

#include <cstdint>

namespace qorvane {

namespace {

// The nibble value of 16 characters, by the same rules as the table.
inline v128_t nibbleValues(v128_t c) {
    const v128_t digit = wasm_i8x16_sub(c, wasm_i8x16_splat('0'));
    // Setting bit 5 maps A-F onto a-f and no other character into a-f.
    const v128_t letter = wasm_i8x16_sub(wasm_v128_or(c, wasm_i8x16_splat(0x20)), wasm_i8x16_splat('a'));
    const v128_t digitValue = wasm_v128_and(wasm_u8x16_lt(digit, wasm_i8x16_splat(10)), digit);
    const v128_t letterValue =
        wasm_v128_and(wasm_u8x16_lt(letter, wasm_i8x16_splat(6)), wasm_i8x16_add(letter, wasm_i8x16_splat(10)));
    return wasm_v128_or(digitValue, letterValue);
}

}  // namespace

void hexDecodeWasmSimd(std::string_view text, char* out) {
    const std::size_t blocks = text.size() / 32;
    const auto* src = reinterpret_cast<const std::uint8_t*>(text.data());
    auto* dst = reinterpret_cast<std::uint8_t*>(out);
    for (std::size_t b = 0; b < blocks; ++b) {
        const v128_t a = wasm_v128_load(src + 32 * b), c = wasm_v128_load(src + 32 * b + 16);
        const v128_t high = wasm_i8x16_shuffle(a, c, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const v128_t low = wasm_i8x16_shuffle(a, c, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        wasm_v128_store(dst + 16 * b, wasm_v128_or(wasm_i8x16_shl(nibbleValues(high), 4), nibbleValues(low)));
    }
    hexDecodePortable(text.substr(32 * blocks), out + 16 * blocks);
}

}  // namespace qorvane

#endif

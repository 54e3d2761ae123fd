// The mapping between Unicode and the code page of tokens, built once from
// the table in the tree (code_page_table.h): Windows code page 936 (GBK)
// where it has a character, GB18030 for the rest. The conversions run over
// these maps in one pass; characters above U+FFFF take their GB18030
// four-byte sequences, which are computed.
#pragma once

#include <cstdint>
#include <vector>

#include "text/code_page_table.h"

namespace qorvane {

class CodePageMap {
public:
    // The code page bytes of a character, packed little-endian in 32 bits:
    // the first byte in the lowest 8 bits. Their count follows from the first
    // two bytes (see codeLength). 0 when the character cannot travel.
    std::uint32_t encode(char32_t c) const {
        if (c < 0x10000) return bmp_[c];
        if (c > 0x10FFFF) return 0;
        // Above the BMP every character has its GB18030 four-byte sequence,
        // in order from 0x90308130: the last two bytes count 1260 steps.
        const std::uint32_t steps = c - 0x10000;
        return supplementaryHigh_[steps / 1260] | supplementaryLow_[steps % 1260];
    }

    // The character of a code page sequence, 0 when it spells none. `lead` is
    // 0x80 .. 0xFF; two-byte sequences give `second` 0x40 .. 0xFE, four-byte
    // ones the four bytes.
    char32_t decodeSingle(unsigned char byte) const { return single_[byte & 0x7F]; }
    char32_t decodeDouble(unsigned char lead, unsigned char second) const {
        if (lead < 0x81 || lead > 0xFE || second < 0x40 || second > 0xFE) return 0;
        return double_[static_cast<std::size_t>(lead - 0x81) * 191 + (second - 0x40)];
    }
    char32_t decodeQuadruple(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) const;

    // The maps of `table`: its decoding, and the encoding derived from it.
    explicit CodePageMap(const CodePageTable& table);

    // The maps of the table in the tree, built at first use.
    static const CodePageMap& get();

private:
    std::vector<std::uint32_t> bmp_;                // encode: by code point U+0000 .. U+FFFF
    std::vector<char32_t> single_;                  // decode: bytes 0x80 .. 0xFF
    std::vector<char32_t> double_;                  // decode: lead 0x81 .. 0xFE, second 0x40 .. 0xFE
    std::vector<char16_t> quadrupleBmp_;            // decode: four-byte sequences of the BMP
    std::vector<std::uint32_t> supplementaryHigh_;  // encode: the first two bytes above the BMP
    std::vector<std::uint32_t> supplementaryLow_;   // encode: the last two
};

// How many bytes the packed code of CodePageMap::encode holds.
inline int codeLength(std::uint32_t code) {
    if ((code & 0xFF) < 0x81) return 1;
    const std::uint32_t second = (code >> 8) & 0xFF;
    return second >= 0x30 && second <= 0x39 ? 4 : 2;
}

}  // namespace qorvane

/*
 * Fills CodePageMap's vectors from a CodePageTable and decodes four-byte sequences. The
 * constructor copies the decoding side and precomputes the two halves of supplementary sequences.
 * It then derives the BMP encoding: each character claims the first code found among single bytes,
 * pairs and four-byte sequences, and the table's explicit encodings override last. get() builds
 * one shared map from kCodePageTable.
 */
#include "text/code_page_map.h"

#include <algorithm>
#include <array>

namespace qorvane {

namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;
// GB18030 four-byte sequences b0 b1 b2 b3 count b3 fastest: b0 0x81 .. 0xFE,
// b1 0x30 .. 0x39, b2 0x81 .. 0xFE, b3 0x30 .. 0x39. The BMP's take linear
// numbers 0 .. 39419; U+10000 and up are linear from 0x90308130.
constexpr std::uint32_t kQuadruplesOfBmp = 39420;
// Linear number of 0x90 0x30 0x81 0x30: 15 * 12600 = 189000, a multiple of 1260, so a
// supplementary sequence's last two bytes depend only on its offset modulo 1260.
constexpr std::uint32_t kFirstSupplementaryLinear = (0x90 - 0x81) * 12600;
constexpr std::size_t kPairs = 126 * 191;

std::uint32_t linearOf(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
    // b3 steps by 1, b2 by 10, b1 by 1260 and b0 by 12600; 0x84 0x31 0xA4 0x39 gives 31 * 1260 +
    // 35 * 10 + 9 = 39419, the last BMP sequence.
    return ((b0 - 0x81u) * 10 + (b1 - 0x30u)) * 1260 + (b2 - 0x81u) * 10 + (b3 - 0x30u);
}

std::array<unsigned char, 4> quadrupleOf(std::uint32_t linear) {
    return {static_cast<unsigned char>(0x81 + linear / 12600), static_cast<unsigned char>(0x30 + linear / 1260 % 10),
            static_cast<unsigned char>(0x81 + linear / 10 % 126), static_cast<unsigned char>(0x30 + linear % 10)};
}

std::size_t doubleIndex(unsigned char lead, unsigned char second) {
    // Lead 0x81 with second 0x40 gives 0; 0xFE with 0xFE gives 24065, the last of the kPairs
    // slots.
    return static_cast<std::size_t>(lead - 0x81) * 191 + (second - 0x40);
}

}  // namespace

const CodePageMap& CodePageMap::get() {
    // Built on the first call only, even when calls come concurrently.
    static const CodePageMap map(kCodePageTable);
    return map;
}

CodePageMap::CodePageMap(const CodePageTable& table) {
    // Decoding, as the table has it.
    single_.assign(0x80, 0);
    std::copy_n(table.single.begin(), std::min(table.single.size(), single_.size()), single_.begin());
    double_.assign(kPairs, 0);
    std::copy_n(table.pairs.begin(), std::min(table.pairs.size(), double_.size()), double_.begin());
    for (const CodePageTable::Wide& wide : table.wide) {
        const auto lead = static_cast<unsigned char>(wide.code >> 8), second = static_cast<unsigned char>(wide.code);
        // Codes outside the pair range are skipped, not written.
        if (lead >= 0x81 && lead <= 0xFE && second >= 0x40 && second <= 0xFE) {
            double_[doubleIndex(lead, second)] = wide.character;
        }
    }
    quadrupleBmp_.assign(kQuadruplesOfBmp, 0);
    for (const CodePageTable::Run& run : table.runs) {
        for (std::uint32_t i = 0; i < run.length && run.linear + i < kQuadruplesOfBmp; ++i) {
            quadrupleBmp_[run.linear + i] = static_cast<char16_t>(run.first + i);
        }
    }

    // (0x10FFFF - 0x10000) / 1260 + 1 = 833 groups of 1260 characters, each with its own b0 and
    // b1.
    supplementaryHigh_.resize((kLastCodePoint - kFirstSupplementary) / 1260 + 1);
    for (std::uint32_t high = 0; high < supplementaryHigh_.size(); ++high) {
        const auto q = quadrupleOf(kFirstSupplementaryLinear + 1260 * high);
        supplementaryHigh_[high] = q[0] | static_cast<std::uint32_t>(q[1]) << 8;
    }
    supplementaryLow_.resize(1260);
    for (std::uint32_t low = 0; low < 1260; ++low) {
        const auto q = quadrupleOf(low);
        // b2 and b3 sit in the upper 16 bits, to be ORed with a high entry: U+10000 gives 0x3090 |
        // 0x30810000.
        supplementaryLow_[low] = static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
    }

    // Encoding: a character takes the first code that decodes to it, single
    // bytes before pairs before four-byte sequences, unless the table names
    // its code (or none).
    bmp_.assign(kFirstSupplementary, 0);
    for (char32_t c = 1; c < 0x80; ++c) bmp_[c] = c;
    const auto claim = [this](char32_t c, std::uint32_t code) {
        // Empty slots (0) and characters above the BMP, which are computed instead, never claim;
        // the first claim stands, and U+0000 stays 0.
        if (c != 0 && c < kFirstSupplementary && bmp_[c] == 0) bmp_[c] = code;
    };
    for (std::uint32_t byte = 0x80; byte <= 0xFF; ++byte) claim(single_[byte - 0x80], byte);
    for (std::uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (std::uint32_t second = 0x40; second <= 0xFE; ++second) {
            claim(double_[doubleIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(second))],
                  lead | second << 8);
        }
    }
    for (std::uint32_t linear = 0; linear < kQuadruplesOfBmp; ++linear) {
        if (quadrupleBmp_[linear] == 0) continue;
        const auto q = quadrupleOf(linear);
        claim(quadrupleBmp_[linear], q[0] | static_cast<std::uint32_t>(q[1]) << 8 |
                                         static_cast<std::uint32_t>(q[2]) << 16 |
                                         static_cast<std::uint32_t>(q[3]) << 24);
    }
    // Overrides any claim; code 0 refuses a character that some code decodes to.
    for (const CodePageTable::Encoding& encoding : table.encodings) bmp_[encoding.character] = encoding.code;
}

char32_t CodePageMap::decodeQuadruple(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) const {
    if (b0 < 0x81 || b0 > 0xFE || b1 < 0x30 || b1 > 0x39 || b2 < 0x81 || b2 > 0xFE || b3 < 0x30 || b3 > 0x39) return 0;
    const std::uint32_t linear = linearOf(b0, b1, b2, b3);
    if (linear < kQuadruplesOfBmp) return quadrupleBmp_[linear];
    // Linear numbers 39420 .. 188999 spell nothing; the supplementary ones start at 189000.
    if (linear < kFirstSupplementaryLinear) return 0;
    const std::uint32_t c = kFirstSupplementary + (linear - kFirstSupplementaryLinear);
    // The top sequence 0xFE 0x39 0xFE 0x39 lies past U+10FFFF (linear 1237575), so the range is
    // checked.
    return c <= kLastCodePoint ? c : 0;
}

}  // namespace qorvane

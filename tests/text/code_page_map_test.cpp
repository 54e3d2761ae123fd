#include "text/code_page_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorvane {
namespace {

std::size_t pairAt(unsigned lead, unsigned second) { return (lead - 0x81) * 191 + (second - 0x40); }

// A small table, in which some characters have more than one code, shows
// how the maps read it: decoding as it stands, and each character encoded
// by its first code (single bytes, pairs, four-byte sequences) unless the
// table names another code or none.
TEST(CodePageMapFromTable, EncodesByTheFirstCodeUnlessTheTableNamesAnother) {
    std::vector<char16_t> single(128, 0), pairs(126 * 191, 0);
    single[0] = 0x20AC;                  // 80
    pairs[pairAt(0xA1, 0xA1)] = 0x3000;  // A1A1, also the sequence 81308230
    pairs[pairAt(0xA1, 0xA2)] = 0x3001;  // A1A2, also 81308231, which the table names for it
    pairs[pairAt(0xA8, 0xBF)] = 0x01F9;  // named as one that cannot travel
    const CodePageTable::Wide wide[] = {{0xFE51, 0x20087}};
    const CodePageTable::Run runs[] = {{0, 0x0080, 3}, {10, 0x3000, 2}};
    const CodePageTable::Encoding encodings[] = {{0x3001, 0x31823081}, {0x01F9, 0}};
    const CodePageMap map({single, pairs, wide, runs, encodings});

    struct Case {
        char32_t character;
        std::uint32_t code;
    };
    for (const Case& c :
         {Case{'A', 'A'}, Case{0, 0}, Case{0x20AC, 0x80}, Case{0x0080, 0x30813081}, Case{0x0082, 0x32813081},
          Case{0x3000, 0xA1A1}, Case{0x3001, 0x31823081}, Case{0x01F9, 0}, Case{0x4E2D, 0}}) {
        EXPECT_EQ(map.encode(c.character), c.code) << std::hex << static_cast<unsigned>(c.character);
    }

    EXPECT_EQ(map.decodeSingle(0x80), U'\u20AC');
    EXPECT_EQ(map.decodeSingle(0xFF), 0u);
    EXPECT_EQ(map.decodeDouble(0xA1, 0xA2), U'\u3001');
    EXPECT_EQ(map.decodeQuadruple(0x81, 0x30, 0x82, 0x31), U'\u3001');
    EXPECT_EQ(map.decodeDouble(0xA8, 0xBF), U'\u01F9');
    EXPECT_EQ(map.decodeQuadruple(0x81, 0x30, 0x81, 0x33), 0u);  // past the first run
    EXPECT_EQ(map.decodeDouble(0xB0, 0xA1), 0u);

    // A pair above U+FFFF reads as its character, which itself travels as
    // its computed four-byte sequence.
    EXPECT_EQ(map.decodeDouble(0xFE, 0x51), U'\U00020087');
    const std::uint32_t code = map.encode(0x20087);
    EXPECT_EQ(codeLength(code), 4);
    EXPECT_EQ(map.decodeQuadruple(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF, code >> 24), U'\U00020087');
}

}  // namespace
}  // namespace qorvane

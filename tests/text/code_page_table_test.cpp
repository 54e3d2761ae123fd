// The code page table in the tree against glibc's converters, read as the
// table's generator reads them, so that a change in glibc is seen here rather
// than taken in unnoticed. Skipped where the system has no glibc converters
// for code page 936 and GB18030.
#include <gtest/gtest.h>

#include <optional>

#include "glibc_code_page.h"
#include "text/code_page_map.h"
#include "text/code_page_table.h"

namespace qorvane {
namespace {

using tools::GlibcCodePage;

class CodePageTableAgainstGlibc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { glibc_ = tools::readGlibcCodePage(); }
    void SetUp() override {
        if (!glibc_) GTEST_SKIP() << "glibc's converters are not here to compare with: " << missing();
    }
    static std::string missing() { return tools::GlibcConverters().missing(); }
    static const GlibcCodePage& glibc() { return *glibc_; }

private:
    static inline std::optional<GlibcCodePage> glibc_;
};

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The arrays of the table in the tree are those the generator makes from
// glibc now, entry by entry.
TEST_F(CodePageTableAgainstGlibc, TableInTheTreeIsWhatTheGeneratorMakes) {
    const tools::GeneratedTable made = tools::tableOf(glibc());
    const CodePageTable& stored = kCodePageTable;
    ASSERT_EQ(stored.single.size(), made.single.size());
    for (std::size_t i = 0; i < made.single.size(); ++i) {
        ASSERT_EQ(stored.single[i], made.single[i]) << "byte " << hex(0x80 + i);
    }
    ASSERT_EQ(stored.pairs.size(), made.pairs.size());
    for (std::size_t i = 0; i < made.pairs.size(); ++i) {
        ASSERT_EQ(stored.pairs[i], made.pairs[i]) << "pair " << hex(0x81 + i / 191) << hex(0x40 + i % 191);
    }
    ASSERT_EQ(stored.wide.size(), made.wide.size());
    for (std::size_t i = 0; i < made.wide.size(); ++i) {
        EXPECT_EQ(stored.wide[i].code, made.wide[i].code) << i;
        EXPECT_EQ(stored.wide[i].character, made.wide[i].character) << i;
    }
    ASSERT_EQ(stored.runs.size(), made.runs.size());
    for (std::size_t i = 0; i < made.runs.size(); ++i) {
        EXPECT_EQ(stored.runs[i].linear, made.runs[i].linear) << "run " << i;
        EXPECT_EQ(stored.runs[i].first, made.runs[i].first) << "run " << i;
        EXPECT_EQ(stored.runs[i].length, made.runs[i].length) << "run " << i;
    }
    ASSERT_EQ(stored.encodings.size(), made.encodings.size());
    for (std::size_t i = 0; i < made.encodings.size(); ++i) {
        EXPECT_EQ(stored.encodings[i].character, made.encodings[i].character) << i;
        EXPECT_EQ(stored.encodings[i].code, made.encodings[i].code) << i;
    }
}

// The maps built from the table read every code below U+10000 as glibc
// does (code page 936 first, GB18030 for the rest).
TEST_F(CodePageTableAgainstGlibc, EveryCodeDecodesAsInGlibc) {
    const CodePageMap& map = CodePageMap::get();
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        ASSERT_EQ(map.decodeSingle(static_cast<unsigned char>(byte)), glibc().single[byte - 0x80]) << hex(byte);
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned second = 0x40; second <= 0xFE; ++second) {
            ASSERT_EQ(map.decodeDouble(static_cast<unsigned char>(lead), static_cast<unsigned char>(second)),
                      glibc().pairs[(lead - 0x81) * 191 + (second - 0x40)])
                << hex(lead) << hex(second);
        }
    }
    for (std::uint32_t linear = 0; linear < glibc().quadruples.size(); ++linear) {
        const auto q = tools::quadrupleOf(linear);
        ASSERT_EQ(map.decodeQuadruple(q[0], q[1], q[2], q[3]), glibc().quadruples[linear])
            << hex(q[0]) << hex(q[1]) << hex(q[2]) << hex(q[3]);
    }
}

// Every BMP character takes the code glibc gives it, or none where glibc's
// does not read back as the character.
TEST_F(CodePageTableAgainstGlibc, EveryBmpCharacterEncodesAsInGlibc) {
    const CodePageMap& map = CodePageMap::get();
    for (char32_t c = 0; c < 0x10000; ++c) ASSERT_EQ(map.encode(c), glibc().encoded[c]) << "U+" << hex(c);
}

// Above the BMP the sequences are computed; glibc's GB18030 reads each as
// its character.
TEST_F(CodePageTableAgainstGlibc, SupplementarySequencesAreGlibcs) {
    const CodePageMap& map = CodePageMap::get();
    tools::GlibcConverters converters;
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const std::uint32_t code = map.encode(c);
        const char bytes[4] = {static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
                               static_cast<char>(code >> 24)};
        ASSERT_EQ(converters.fromGb18030({bytes, 4}), c) << "U+" << hex(c);
    }
}

}  // namespace
}  // namespace qorvane

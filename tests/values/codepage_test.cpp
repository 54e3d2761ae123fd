/*
 * Checks conversion between UTF-8 and the code page of tokens in values/codepage.h. Each known
 * pair must convert exactly in both directions. Broken UTF-8 must be refused as a whole with
 * nullopt, while code-page bytes that spell nothing each become U+FFFD instead of failing. A long
 * text checks that the round trip still holds at size.
 */
#include "values/codepage.h"

#include <gtest/gtest.h>

namespace qorvane {
namespace {

using namespace std::string_literals;

struct Known {
    const char* name;
    std::string utf8;
    std::string codePage;
};

class CodePage : public ::testing::TestWithParam<Known> {};

TEST_P(CodePage, ConvertsBothWays) {
    EXPECT_EQ(utf8ToCodePage(GetParam().utf8), GetParam().codePage);
    EXPECT_EQ(codePageToUtf8(GetParam().codePage), GetParam().utf8);
}

// Characters the two-byte codes lack are expected as four-byte sequences; the mixed case checks
// that one-, two- and four-byte codes can follow one another.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePage,
    ::testing::Values(Known{"empty", "", ""}, Known{"ascii_with_crlf", "a b\r\nc", "a b\r\nc"},
                      Known{"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},          // 中文
                      Known{"euro_is_one_byte", "\xE2\x82\xAC", "\x80"},                           // €
                      Known{"caption", "\xE5\x8A\xA0\xE5\xAF\x86", "\xBC\xD3\xC3\xDC"},            // 加密
                      Known{"emoji_as_gb18030", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},           // 😀
                      Known{"outside_936_in_the_bmp", "x\xE2\x82\xB9y", "x\x81\x36\xB4\x34y"},     // ₹
                      Known{"user_defined_area", "\xEE\x80\x80", "\xAA\xA1"},  // U+E000
                      Known{"mixed", "a\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82\xAC", "a\xD6\xD0\x94\x39\xFC\x36\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, RefusesBrokenUtf8) {
    // One bad sequence fails the whole conversion, even after valid text such as "ok"; the
    // streamed input names the failing case.
    for (const std::string& broken : {"\xFF"s, "a\xE4\xB8"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "ok\x80"s}) {
        EXPECT_EQ(utf8ToCodePage(broken), std::nullopt) << broken;
    }
}

TEST(CodePage, BytesThatSpellNothingBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(codePageToUtf8("\xFF"), fffd);
    EXPECT_EQ(codePageToUtf8("a\xD6"), "a" + fffd);             // cut short
    // A bad byte costs only itself: decoding resumes at the next byte, so the characters on both
    // sides come through.
    EXPECT_EQ(codePageToUtf8("\xD6\xD0\xFF\xD6\xD0"), "\xE4\xB8\xAD" + fffd + "\xE4\xB8\xAD");
    // The cut-short sequence yields one replacement, the 0x30 byte is then read again as the digit
    // 0, and the last byte yields another replacement.
    EXPECT_EQ(codePageToUtf8("\x81\x30\x81"), fffd + "0" + fffd);  // four-byte sequence cut short
}

TEST(CodePage, LargeTextsRoundTrip) {
    std::string utf8;
    // Each line is 18 bytes, so the input is 360000 bytes of one-, three- and four-byte characters
    // with CRLF.
    for (int i = 0; i < 20000; ++i) utf8 += "line \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\r\n";
    const auto bytes = utf8ToCodePage(utf8);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(codePageToUtf8(*bytes), utf8);
}

}  // namespace
}  // namespace qorvane

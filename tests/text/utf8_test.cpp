#include "text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qorvane {
namespace {

TEST(Utf8, CharacterStartBeforeStepsBackOverAtMostThreeContinuingBytes) {
    const struct {
        std::string bytes;
        std::size_t at;
        std::optional<std::size_t> start;
    } cases[] = {
        {"ab", 1, 1},
        {"a\xE4\xB8\xAD", 3, 1},                // the last byte of 中
        {"\xF0\x9F\x98\x80", 3, 0},             // the last byte of U+1F600
        {"\xF0\x9F\x98\x80x", 4, 4},            // the byte after it
        {"\x80\x80\x80\x80", 3, std::nullopt},  // no character starts within reach
        {"\x80\x80", 1, std::nullopt},          // its start lies before the bytes
        {"a\xC2\xA9", 2, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(characterStartBefore(c.bytes, c.at), c.start) << c.bytes << " at " << c.at;
}

TEST(Utf8, CharacterStartAfterSkipsWhatContinuesACharacterBegunBefore) {
    EXPECT_EQ(characterStartAfter("abc"), 0u);
    EXPECT_EQ(characterStartAfter("\xB8\xAD"
                                  "a"),
              2u);
    EXPECT_EQ(characterStartAfter("\x80\x80\x80\x80"), 3u);  // at most a character's worth
    EXPECT_EQ(characterStartAfter(""), 0u);
}

TEST(Utf8, CharacterAtNamesOnlyWellFormedCharactersBeyondAscii) {
    const struct {
        std::string bytes;
        std::optional<char32_t> character;
    } cases[] = {
        {"\xC2\xA9", U'\u00A9'},
        {"\xE2\x80\x8E"
         "AB",
         U'\u200E'},
        {"\xF0\x9F\x98\x80", U'\U0001F600'},
        {"A", std::nullopt},
        {"\xC0\x80", std::nullopt},      // overlong
        {"\xED\xA0\x80", std::nullopt},  // a surrogate
        {"\xE2\x80", std::nullopt},      // cut short
        {"\xE2"
         "A\x80",
         std::nullopt},                      // not continued
        {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(characterAt(c.bytes), c.character) << c.bytes;
}

}  // namespace
}  // namespace qorvane

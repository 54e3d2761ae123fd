#include "text/whitespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace qorvane {
namespace {

using namespace std::string_literals;

struct Case {
    std::string text;
    std::string kept;
    std::optional<std::uint64_t> foreignAt = std::nullopt;  // the first byte that no token holds
};

void PrintTo(const Case& c, std::ostream* os) {
    for (const char ch : c.text) {
        if (ch > ' ' && ch < 0x7F) {
            *os << ch;
        } else {
            *os << "\\x" << std::hex << static_cast<unsigned>(static_cast<unsigned char>(ch)) << std::dec;
        }
    }
}

// Takes the whole text as one piece, both ways (moving and counting).
struct Taken {
    std::string kept;
    std::size_t counted;
    std::optional<TokenDigits::Foreign> foreign;
};

Taken takeWhole(std::string text) {
    TokenDigits counter;
    const std::size_t counted = counter.count(text.data(), text.size());
    counter.finish();
    TokenDigits digits;
    text.resize(digits.take(text.data(), text.size()));
    digits.finish();
    EXPECT_EQ(counter.foreign().has_value(), digits.foreign().has_value());
    return {text, counted, digits.foreign()};
}

class TokenDigitsOf : public ::testing::TestWithParam<Case> {};

TEST_P(TokenDigitsOf, KeepsTheDigitsLeavesOutWhiteSpaceAndStopsAtAnythingElse) {
    const Case& c = GetParam();
    const Taken taken = takeWhole(c.text);
    EXPECT_EQ(taken.kept, c.kept);
    EXPECT_EQ(taken.counted, c.kept.size());
    ASSERT_EQ(taken.foreign.has_value(), c.foreignAt.has_value());
    if (c.foreignAt) {
        EXPECT_EQ(taken.foreign->offset, *c.foreignAt);
        EXPECT_EQ(taken.foreign->byte, static_cast<unsigned char>(c.text[*c.foreignAt]));
    }
}

// Cut into pieces anywhere, a character cut in two among them, the text
// gives the same digits and the same place of a foreign byte.
TEST_P(TokenDigitsOf, GivesTheSameInPiecesCutAnywhere) {
    const Case& c = GetParam();
    const Taken whole = takeWhole(c.text);
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
        for (const std::size_t second : {cut, cut + 1, cut + 2}) {
            if (second > c.text.size()) continue;
            std::string text = c.text;
            TokenDigits digits;
            std::string kept;
            std::size_t at = 0;
            for (const std::size_t end : {cut, second, text.size()}) {
                kept.append(text.data() + at, digits.take(text.data() + at, end - at));
                at = end;
            }
            digits.finish();
            EXPECT_EQ(kept, whole.kept) << "cut at " << cut << " and " << second;
            ASSERT_EQ(digits.foreign().has_value(), whole.foreign.has_value()) << "cut at " << cut;
            if (whole.foreign) {
                EXPECT_EQ(digits.foreign()->offset, whole.foreign->offset) << "cut at " << cut;
            }
        }
    }
}

const std::string kToken = "0123456789ABCDEF0123456789abcdef01";

// A token of 200 characters (or `length`) with white space put at the given
// places: runs of 512 or 64 characters with none are passed over whole, the
// others a character at a time.
Case spacedAt(std::initializer_list<std::size_t> places, const std::string& space = "", std::size_t length = 200) {
    std::string kept;
    while (kept.size() < length) kept += kToken;
    kept.resize(length);
    std::string text = kept;
    std::size_t inserted = 0;
    for (const std::size_t place : places) {
        const std::string s = space.empty() ? std::string(1, place % 2 ? '\n' : ' ') : space;
        text.insert(place + inserted, s);
        inserted += s.size();
    }
    return {text, kept};
}

// The same with one byte that no token holds at `place` of the text.
Case foreignAt(std::size_t place, char byte, std::size_t length = 200) {
    Case c = spacedAt({10, 100}, "", length);
    c.text[place] = byte;
    c.kept = c.text.substr(0, place);
    c.kept.erase(std::remove_if(c.kept.begin(), c.kept.end(), [](char ch) { return ch == ' ' || ch == '\n'; }),
                 c.kept.end());
    c.foreignAt = place;
    return c;
}

INSTANTIATE_TEST_SUITE_P(Ascii, TokenDigitsOf,
                         ::testing::Values(Case{"", ""}, Case{" \t\n\v\f\r", ""}, Case{kToken, kToken},
                                           Case{kToken + "\r\n", kToken}, Case{" " + kToken, kToken},
                                           Case{kToken.substr(0, 9) + "\n" + kToken.substr(9) + "  ", kToken},
                                           Case{"AB CD\tEF\n01\r23\v45\f67 89 ab cd ef", "ABCDEF0123456789abcdef"},
                                           spacedAt({63}), spacedAt({64}), spacedAt({127}), spacedAt({128}),
                                           spacedAt({0, 63, 64, 65}), spacedAt({10, 70, 140, 199}),
                                           spacedAt({64, 128, 192})));

// Long tokens, whose runs of digits are looked at 512 at a time: white space
// and foreign bytes at the edges of such runs and within them.
INSTANTIATE_TEST_SUITE_P(Long, TokenDigitsOf,
                         ::testing::Values(spacedAt({}, "", 1300), spacedAt({511}, "", 1300), spacedAt({512}, "", 1300),
                                           spacedAt({0, 700, 1299}, "", 1300), spacedAt({600}, "\xE3\x80\x80", 1300),
                                           foreignAt(300, 'x', 1300), foreignAt(522, '\0', 1300),
                                           foreignAt(523, 'G', 1300), foreignAt(1000, '\x80', 1300),
                                           foreignAt(1290, '/', 1300)));

// What word processors and chat programs put between the digits of a
// pasted token, in UTF-8.
INSTANTIATE_TEST_SUITE_P(Unicode, TokenDigitsOf,
                         ::testing::Values(spacedAt({5, 64, 150}, "\xE3\x80\x80"),  // U+3000, ideographic space
                                           spacedAt({5, 64, 150}, "\xC2\xA0"),      // U+00A0, no-break space
                                           spacedAt({5, 64, 150}, "\xE2\x80\x8B"),  // U+200B, zero width space
                                           spacedAt({0, 64, 150}, "\xEF\xBB\xBF"),  // U+FEFF, byte order mark
                                           spacedAt({5, 64, 199}, "\xE2\x80\xA8"),  // U+2028, line separator
                                           spacedAt({5}, "\xC2\x85"), spacedAt({5}, "\xE1\x9A\x80"),
                                           spacedAt({5}, "\xE1\xA0\x8E"), spacedAt({5}, "\xE2\x80\x80"),
                                           spacedAt({5}, "\xE2\x80\x8A"), spacedAt({5}, "\xE2\x80\x8D"),
                                           spacedAt({5}, "\xE2\x80\xA9"), spacedAt({5}, "\xE2\x80\xAF"),
                                           spacedAt({5}, "\xE2\x81\x9F"), spacedAt({5}, "\xE2\x81\xA0"),
                                           spacedAt({63, 64}, "\r\n\xE3\x80\x80\xC2\xA0")));

INSTANTIATE_TEST_SUITE_P(Foreign, TokenDigitsOf,
                         ::testing::Values(Case{"\0"s, "", 0},
                                           Case{"\xFF\xFE"
                                                "0\0"s,
                                                "", 0},
                                           Case{"AB G", "AB", 3}, Case{kToken + "Z", kToken, kToken.size()},
                                           Case{"A\x7F", "A", 1}, Case{"A\x1F", "A", 1}, Case{"A\x80", "A", 1},
                                           Case{"AB\xC2\xA9", "AB", 2},      // U+00A9, a character but not a space
                                           Case{"AB\xE3\x80\x81", "AB", 2},  // U+3001, an ideographic comma
                                           Case{"AB\xE0\x82\x85", "AB", 2},  // U+0085 written overlong
                                           Case{"AB\xE3\x80", "AB", 2},      // U+3000 cut short at the end
                                           Case{"AB\xE3\x80"
                                                "CD",
                                                "AB", 2},                        // ... and among digits
                                           Case{"AB\xC2 ", "AB", 2},             // a lead byte before a space
                                           Case{"\xE4\xB8\xAD", "", 0},          // 中
                                           Case{"AB\xF0\x9F\x98\x80", "AB", 2},  // an emoji
                                           foreignAt(0, 'x'), foreignAt(63, '\0'), foreignAt(64, 'g'),
                                           foreignAt(65, '-'), foreignAt(150, '\xA0'), foreignAt(201, 'Z')));

TEST(TokenSpace, IsUnicodeWhiteSpaceAndTheZeroWidthCharacters) {
    for (const char32_t c : {U'\t',     U'\n',     U'\v',     U'\f',     U'\r',     U' ',      U'\u0085', U'\u00A0',
                             U'\u1680', U'\u180E', U'\u2000', U'\u2005', U'\u200A', U'\u200B', U'\u200C', U'\u200D',
                             U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u2060', U'\u3000', U'\uFEFF'}) {
        EXPECT_TRUE(isTokenSpace(c)) << static_cast<unsigned>(c);
    }
    for (const char32_t c : {U'\0', U'\x08', U'\x0E', U'\x1F', U'!', U'0', U'A', U'\u0084', U'\u00A1', U'\u200E',
                             U'\u2027', U'\u202A', U'\u2061', U'\u3001', U'\uFEFE', U'\U0001F600'}) {
        EXPECT_FALSE(isTokenSpace(c)) << static_cast<unsigned>(c);
    }
}

}  // namespace
}  // namespace qorvane

/*
 * Checks the conversions between UTF-8 or UTF-16 and the code page in both directions, both
 * one-shot and through the streaming `Utf8ToCodePage` and `CodePageToUtf8` converters fed in
 * pieces. The test asserts that the pieced result equals the one-shot one. `utf8Of` encodes a
 * scalar value by hand, independently of the code under test, and `cut` with `inPieces` splits a
 * text and drives a converter over the parts. Refusals are checked by reason, by character, by
 * byte or unit offset and by character index, and bad code page bytes are checked as replaced with
 * U+FFFD or as refused at the first one.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace qorvane {
namespace {

using namespace std::string_literals;
using Reason = Refusal::Reason;

// UTF-8 bytes of U+FFFD, which the decoding side writes for bytes that spell nothing.
const std::string kFffd = "\xEF\xBF\xBD";

// Encodes by hand without range checks, so callers skip surrogates themselves; e.g. U+20AC gives
// 0xE0|2, 0x80|0x02, 0x80|0x2C, that is E2 82 AC.
std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

// The characters that can travel in no token, from the fixture beside this file.
std::set<char32_t> notInCodePage() {
    // Lines not starting with "U+" are ignored; an unreadable file yields an empty set, which the
    // size check below then fails.
    std::ifstream file(QORVANE_TEST_DATA "/not_in_code_page.txt");
    std::set<char32_t> codes;
    for (std::string line; std::getline(file, line);) {
        // `rfind` at position 0 is a prefix test; the rest of the line is read as hexadecimal.
        if (line.rfind("U+", 0) == 0) codes.insert(static_cast<char32_t>(std::stoul(line.substr(2), nullptr, 16)));
    }
    return codes;
}

// The same text in pieces cut at the given places.
std::vector<std::string_view> cut(std::string_view text, std::vector<std::size_t> at) {
    // Cut places must not decrease and must stay within the text; the pieces are views, so the
    // text must outlive them. E.g. "abcd" cut at {1, 3} gives "a", "bc", "d".
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (const std::size_t to : at) {
        pieces.push_back(text.substr(from, to - from));
        from = to;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

CodePageText inPieces(const std::vector<std::string_view>& pieces) {
    CodePageText result;
    Utf8ToCodePage converter;
    bool ok = true;
    // The `&&` stops feeding pieces after the first failed one, so the bytes hold only what came
    // before the refusal.
    for (const auto piece : pieces) ok = ok && converter.convert(piece, result.bytes);
    // `finish` runs only when every piece converted, and may itself refuse a sequence left
    // incomplete at the end.
    if (!ok || !converter.finish()) result.refusal = converter.refusal();
    return result;
}

struct Known {
    const char* name;
    std::string utf8;
    std::string codePage;
};

class CodePage : public ::testing::TestWithParam<Known> {};

TEST_P(CodePage, ConvertsBothWays) {
    const CodePageText converted = utf8ToCodePage(GetParam().utf8);
    EXPECT_FALSE(converted.refusal.has_value());
    EXPECT_EQ(converted.bytes, GetParam().codePage);
    EXPECT_EQ(codePageToUtf8(GetParam().codePage), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePage,
    ::testing::Values(Known{"empty", "", ""}, Known{"ascii_with_crlf", "a b\r\nc", "a b\r\nc"},
                      Known{"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},         // 中文
                      Known{"euro_is_one_byte", "\xE2\x82\xAC", "\x80"},                        // €
                      Known{"caption", "\xE5\x8A\xA0\xE5\xAF\x86", "\xBC\xD3\xC3\xDC"},         // 加密
                      Known{"emoji_as_gb18030", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},        // 😀
                      Known{"outside_936_in_the_bmp", "x\xE2\x82\xB9y", "x\x81\x36\xB4\x34y"},  // ₹
                      Known{"user_defined_area", "\xEE\x80\x80", "\xAA\xA1"},                   // U+E000
                      Known{"byte_order_mark", "\xEF\xBB\xBFx", "\x84\x31\x95\x33x"},           // U+FEFF
                      // 🏴 and the tag characters of "gbeng": dropped by iconv, kept here.
                      Known{"flag_with_tags", "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF",
                            "\x94\x39\xC8\x32\xD3\x36\xA0\x31\xD3\x36\x9F\x36\xD3\x36\xA2\x35"},
                      Known{"mixed", "a\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82\xAC", "a\xD6\xD0\x94\x39\xFC\x36\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every Unicode scalar value either comes back exactly or is refused by
// name, alone and among all the others; the refused ones are the fixture's.
TEST(CodePage, EveryCharacterComesBackOrIsRefusedByName) {
    // The fixture must list exactly 24 characters.
    const std::set<char32_t> expected = notInCodePage();
    ASSERT_EQ(expected.size(), 24u);
    std::set<char32_t> refused;
    std::string all;
    // Starts at 1 because zero is refused for another reason, and skips surrogates, which have no
    // well-formed UTF-8.
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The leading "a" puts each character at byte offset 1 and character index 1, which the
        // refusal checks below expect.
        const std::string utf8 = std::string("a").append(utf8Of(c));
        const CodePageText alone = utf8ToCodePage(utf8);
        if (alone.refusal) {
            refused.insert(c);
            EXPECT_EQ(alone.refusal->reason, Reason::NotInCodePage);
            EXPECT_EQ(alone.refusal->character, c);
            EXPECT_EQ(alone.refusal->offset, 1u);
            EXPECT_EQ(alone.refusal->index, 1u);
            EXPECT_EQ(alone.bytes, "a");
        } else {
            // `ASSERT` stops the loop of over a million characters at the first one that does not
            // come back.
            ASSERT_EQ(codePageToUtf8(alone.bytes), utf8) << std::hex << static_cast<unsigned>(c);
            all += utf8Of(c);
        }
    }
    EXPECT_EQ(refused, expected);
    // Converting all accepted characters together shows that their neighbours do not change how
    // each converts.
    const CodePageText together = utf8ToCodePage(all);
    ASSERT_FALSE(together.refusal.has_value());
    EXPECT_EQ(codePageToUtf8(together.bytes), all);
}

// `offset` counts input bytes and `index` counts characters. In private_use, "x" plus 中 is 4 bytes
// and 2 characters.
struct Refused {
    const char* name;
    std::string utf8;
    Reason reason;
    char32_t character;
    std::uint64_t offset;
    std::uint64_t index;
    std::string before;  // the bytes converted before the refusal
};

class Utf8Refusals : public ::testing::TestWithParam<Refused> {};

// One-shot, and in pieces cut at every place, the refusal is the same.
TEST_P(Utf8Refusals, NameTheCharacterAndWhereItIs) {
    const Refused& r = GetParam();
    const auto check = [&](const CodePageText& converted, const std::string& how) {
        ASSERT_TRUE(converted.refusal.has_value()) << how;
        EXPECT_EQ(converted.refusal->reason, r.reason) << how;
        EXPECT_EQ(converted.refusal->character, r.character) << how;
        EXPECT_EQ(converted.refusal->offset, r.offset) << how;
        EXPECT_EQ(converted.refusal->index, r.index) << how;
        EXPECT_EQ(converted.bytes, r.before) << how;
    };
    check(utf8ToCodePage(r.utf8), "one piece");
    // Cutting at 0 and at the full size gives an empty piece at either end; every cut must give
    // the one-shot refusal.
    for (std::size_t at = 0; at <= r.utf8.size(); ++at)
        check(inPieces(cut(r.utf8, {at})), "cut at " + std::to_string(at));
}

// A cut-short or non-continued sequence is refused at its lead byte (0xE4 at offset 1), not at the
// byte that ends it, and none of its bytes are written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Refusals,
    ::testing::Values(Refused{"private_use", "x\xE4\xB8\xAD\xEE\x9E\x8Dy", Reason::NotInCodePage, 0xE78D, 4, 2,
                              "x\xD6\xD0"},
                      Refused{"zero_character", "ab\0cd"s, Reason::ZeroCharacter, 0, 2, 2, "ab"},
                      Refused{"zero_after_chinese", "\xE4\xB8\xAD\0"s, Reason::ZeroCharacter, 0, 3, 1, "\xD6\xD0"},
                      Refused{"stray_byte", "\xE4\xB8\xAD\xFF", Reason::Malformed, 0xFF, 3, 1, "\xD6\xD0"},
                      Refused{"cut_short_at_the_end", "a\xE4\xB8", Reason::Malformed, 0xE4, 1, 1, "a"},
                      Refused{"cut_short_inside", "a\xE4\xB8z", Reason::Malformed, 0xE4, 1, 1, "a"},
                      Refused{"overlong", "\xC0\xAF", Reason::Malformed, 0xC0, 0, 0, ""},
                      Refused{"surrogate", "ok\xED\xA0\x80", Reason::Malformed, 0xED, 2, 2, "ok"},
                      Refused{"beyond_unicode", "\xF4\x90\x80\x80", Reason::Malformed, 0xF4, 0, 0, ""},
                      Refused{"lone_continuation", "ok\x80", Reason::Malformed, 0x80, 2, 2, "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, PiecesOfAnySizeGiveTheOneShotBytes) {
    std::string text;
    // Each line mixes characters that give one, two and four code page bytes, and `at` cuts fall
    // inside them.
    for (int i = 0; i < 300; ++i) text += "a\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82\xAC\xE2\x82\xB9\r\n";
    const std::string whole = utf8ToCodePage(text).bytes;
    // Three cuts at at, at+1 and at+3 make four pieces, some of one or two bytes.
    for (std::size_t at = 0; at <= 40; ++at) EXPECT_EQ(inPieces(cut(text, {at, at + 1, at + 3})).bytes, whole) << at;
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < text.size(); ++at) everyByte.push_back(at);
    EXPECT_EQ(inPieces(cut(text, everyByte)).bytes, whole);
}

// A piece of plain ASCII passes as it is; a zero byte or a byte beyond
// ASCII anywhere in it, in a long run's checks or in its last bytes, makes
// it go through the conversion.
TEST(CodePage, PassHandsOnOnlyPlainAsciiAsItIs) {
    const std::string plain(200, 'a');
    // Output room well beyond the input's length, shared by every converter below.
    std::string out(2 * plain.size() + 16, '\0');
    Utf8ToCodePage clean;
    // For plain ASCII the returned view is the input itself, not a copy in `out`.
    EXPECT_EQ(clean.pass(plain, out.data()).data(), plain.data());
    for (std::size_t at = 0; at < plain.size(); ++at) {
        std::string accented = plain;
        accented.replace(at, 1, "\xC3\xA9");  // é: two bytes in the code page too
        Utf8ToCodePage converter;
        const std::string_view passed = converter.pass(accented, out.data());
        // Once any byte needs converting, the view points into `out` and holds the whole converted
        // piece.
        EXPECT_EQ(passed.data(), out.data()) << at;
        EXPECT_EQ(passed, utf8ToCodePage(accented).bytes) << at;
        std::string zero = plain;
        zero[at] = '\0';
        Utf8ToCodePage refusing;
        // Only the refusal matters here; its offset must be the place of the zero, wherever it
        // falls in a run.
        refusing.pass(zero, out.data());
        ASSERT_TRUE(refusing.refusal().has_value()) << at;
        EXPECT_EQ(refusing.refusal()->offset, at);
    }
}

TEST(CodePage, Utf16TravelsLikeUtf8WithLineFeedsAsCrLf) {
    // `true` writes each line feed as CR LF, and `false` keeps it as it is.
    const CodePageText converted = utf16ToCodePage(u"a\n\u4E2D\U0001F600\u20AC\n", true);
    EXPECT_FALSE(converted.refusal.has_value());
    EXPECT_EQ(converted.bytes, "a\r\n\xD6\xD0\x94\x39\xFC\x36\x80\r\n");
    EXPECT_EQ(utf16ToCodePage(u"a\nb", false).bytes, "a\nb");

    // A pair across the edge of the blocks the conversion works in.
    std::u16string longText(65535, u'x');
    // The high surrogate is unit 65535 and the low one is unit 65536, so the pair is split between
    // blocks.
    longText += u"\U0001F600y";
    const CodePageText converted2 = utf16ToCodePage(longText, true);
    EXPECT_EQ(converted2.bytes, std::string(65535, 'x') + "\x94\x39\xFC\x36y");
}

TEST(CodePage, Utf16RefusalsCountAPairAsOneCharacter) {
    struct Case {
        std::u16string text;
        Reason reason;
        char32_t character;
        std::uint64_t offset, index;
    };
    // Offsets count UTF-16 units and indexes count characters: after U+1F600 the offset is 2 but
    // the index is 1. A high surrogate followed by another is refused at the first.
    const Case cases[] = {
        {u"\U0001F600\uE78D", Reason::NotInCodePage, 0xE78D, 2, 1},
        {std::u16string(u"ab\0", 3), Reason::ZeroCharacter, 0, 2, 2},
        {u"a\n\xD800", Reason::Malformed, 0xD800, 2, 2},
        {u"\xDC00x", Reason::Malformed, 0xDC00, 0, 0},
        {u"\xD83D\xD83D\xDE00", Reason::Malformed, 0xD83D, 0, 0},
    };
    for (const Case& c : cases) {
        const CodePageText converted = utf16ToCodePage(c.text, true);
        ASSERT_TRUE(converted.refusal.has_value());
        EXPECT_EQ(converted.refusal->reason, c.reason);
        EXPECT_EQ(converted.refusal->character, c.character);
        EXPECT_EQ(converted.refusal->offset, c.offset);
        EXPECT_EQ(converted.refusal->index, c.index);
    }
}

// Bad bytes are either shown as U+FFFD or, in refusing mode, make the conversion stop.
struct Decoded {
    const char* name;
    std::string bytes;
    std::string shown;       // bytes that spell nothing as U+FFFD
    std::uint64_t firstBad;  // where a refusing conversion stops
};

class BadBytes : public ::testing::TestWithParam<Decoded> {};

// Replaced one by one, or refused at the first, whichever way the bytes come.
TEST_P(BadBytes, AreReplacedOrRefusedAtTheFirst) {
    const Decoded& d = GetParam();
    EXPECT_EQ(codePageToUtf8(d.bytes), d.shown);
    // Every cut into two pieces, in both modes, must give the one-shot text or the same first bad
    // byte.
    for (std::size_t at = 0; at <= d.bytes.size(); ++at) {
        for (const bool refuse : {false, true}) {
            CodePageToUtf8 converter(refuse);
            std::string out;
            // The `&&` skips the second piece and `finish` once a refusing converter fails.
            const bool ok = converter.convert(std::string_view(d.bytes).substr(0, at), out) &&
                            converter.convert(std::string_view(d.bytes).substr(at), out) && converter.finish(out);
            if (refuse) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(converter.firstBadByte(), d.firstBad) << "cut at " << at;
            } else {
                EXPECT_TRUE(ok);
                EXPECT_EQ(out, d.shown) << "cut at " << at;
            }
        }
    }
}

// In four_bytes_cut_short the lead is replaced alone, so 0x30 reads as ASCII "0". In
// lead_before_del, 0x7F is no second byte and is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBytes,
    ::testing::Values(Decoded{"alone", "\xFF", kFffd, 0}, Decoded{"cut_short", "a\xD6", "a" + kFffd, 1},
                      Decoded{"between_characters", "\xD6\xD0\xFF\xD6\xD0", "\xE4\xB8\xAD" + kFffd + "\xE4\xB8\xAD", 2},
                      Decoded{"four_bytes_cut_short", "\x81\x30\x81", kFffd + "0" + kFffd, 0},
                      Decoded{"four_bytes_spelling_nothing", "ab\x84\x31\xA5\x30", "ab" + kFffd + "1" + kFffd + "0", 2},
                      Decoded{"lead_before_del", "\xD6\x7F", kFffd + "\x7F", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, DecodesToUtf16) {
    const std::string bytes = "a\xD6\xD0\x94\x39\xFC\x36\x80\xFF\r\n";
    // Sized to the byte count, which is enough because no code page sequence gives more UTF-16
    // units than it has bytes; it is then trimmed to the count returned.
    std::u16string utf16(bytes.size(), u'\0');
    utf16.resize(codePageToUtf16(bytes, utf16.data()));
    EXPECT_EQ(utf16, u"a\u4E2D\U0001F600\u20AC\uFFFD\r\n");
}

TEST(CodePage, LargeTextsRoundTrip) {
    std::string utf8;
    // 18 bytes a line, about 360000 bytes in all.
    for (int i = 0; i < 20000; ++i) utf8 += "line \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\r\n";
    const CodePageText converted = utf8ToCodePage(utf8);
    ASSERT_FALSE(converted.refusal.has_value());
    EXPECT_EQ(codePageToUtf8(converted.bytes), utf8);
}

}  // namespace
}  // namespace qorvane

#include "stream/token_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "cipher/encrypt.h"
#include "stream/token_end.h"
#include "test_fixtures.h"
#include "text/code_page.h"

namespace qorvane {
namespace {

// A token as a user may paste it: broken into lines of `width` digits
// with a space that takes three bytes in UTF-8 (U+3000) between them.
std::string pasted(const std::string& token, std::size_t width) {
    std::string out;
    for (std::size_t at = 0; at < token.size(); at += width) out += token.substr(at, width) + "\xE3\x80\x80";
    return out;
}

// Reads `input` in pieces of `piece` bytes, from its end first as the
// command line and the page do, counting again where white space made the
// end's count wrong; the text read, and whether it opened.
std::pair<std::string, bool> readInPieces(const std::string& input, const std::string& password, std::size_t piece) {
    TokenTail tail = readTokenTail(
        std::string_view(input).substr(input.size() - std::min<std::size_t>(input.size(), 300)), input.size());
    EXPECT_EQ(tail.outcome, TokenTail::Outcome::Found);
    for (int pass = 0; pass < 2; ++pass) {
        TokenReader reader(tail.end, password, TextForm::Utf8, piece);
        std::string text, bytes = input;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t size = std::min(piece, bytes.size() - at);
            const std::size_t digits = reader.digits(bytes.data() + at, size);
            text += reader.read(std::string_view(bytes.data() + at, digits));
        }
        EXPECT_TRUE(reader.endOfInput());
        text += reader.text(reader.finishRestoring());
        text += reader.finishText();
        if (!recount(tail.end, reader.characters())) {
            return {text, reader.finished().verified && reader.finished().asAnnounced};
        }
    }
    ADD_FAILURE() << "counted again twice";
    return {};
}

TEST(TokenReader, RestoresTheTextOfATokenReadInAnyPieces) {
    std::mt19937 random(7);
    const std::string chinese = "\xD6\xD0\xCE\xC4";  // 中文 in code page 936
    for (const std::size_t size : {std::size_t{0}, std::size_t{20}, std::size_t{5000}, std::size_t{200000}}) {
        std::string text = testing::randomBytes(random, size, ' ', '~');
        for (std::size_t at = 0; at + chinese.size() < text.size(); at += 97) text.replace(at, chinese.size(), chinese);
        const std::string token = encryptText(text, "pw");
        for (const std::string& input : {token, pasted(token, 64), pasted(token, 7)}) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{33}, std::size_t{65536}}) {
                if (piece == 1 && size > 5000) continue;  // a byte at a time is slow, and no different
                const auto [restored, opened] = readInPieces(input, "pw", piece);
                EXPECT_TRUE(opened) << size << " bytes in pieces of " << piece;
                EXPECT_TRUE(restored == codePageToUtf8(text)) << size << " bytes in pieces of " << piece;
            }
        }
    }
}

TEST(TokenReader, AWrongPasswordOrAForeignByteIsSaid) {
    const std::string token = encryptText(std::string(5000, 'q'), "pw");
    EXPECT_FALSE(readInPieces(token, "px", 4096).second);

    std::string input = token.substr(0, 100) + "Z" + token.substr(100);
    TokenReader reader(TokenEnd{token.size(), token.substr(token.size() - TokenEnd::kCharacters)}, "pw", TextForm::Utf8,
                       4096);
    EXPECT_EQ(reader.digits(input.data(), input.size()), 100u);
    ASSERT_TRUE(reader.foreign());
    EXPECT_EQ(reader.foreign()->offset, 100u);
    EXPECT_EQ(reader.foreign()->byte, 'Z');
}

}  // namespace
}  // namespace qorvane

#include "cipher/encrypt.h"

#include <gtest/gtest.h>

#include <random>

#include "cipher/known_answers.h"
#include "cipher/shuffle_path.h"
#include "cipher/token_parts.h"
#include "digest/crc32.h"
#include "test_fixtures.h"
#include "values/hex.h"

namespace qorvane {
namespace {

constexpr ShufflePath kPaths[] = {ShufflePath::StepByStep, ShufflePath::Blocks};

const char* nameOf(ShufflePath path) { return path == ShufflePath::Blocks ? "blocks" : "step by step"; }

using testing::KnownAnswer;

class EncryptKnownAnswers : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(EncryptKnownAnswers, GiveTheExpectedTokenOnEveryPath) {
    const auto& known = GetParam();
    for (const ShufflePath path : kPaths) {
        EXPECT_EQ(encryptText(hexDecode(known.textHex), hexDecode(known.passwordHex), known.draws, path), known.token)
            << nameOf(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EncryptKnownAnswers, ::testing::ValuesIn(testing::kKnownAnswers));

// The block path must give the step-by-step token for every length: below
// the first block, around each block edge, and long texts.
TEST(EncryptPaths, BlocksEqualStepByStepForEveryLength) {
    std::mt19937 random(5);
    for (std::size_t length = 0; length < 700; length += (length < 200 ? 1 : 7)) {
        const std::string text = testing::randomBytes(random, length, 1);
        const Draws draws = testing::randomDraws(random);
        const std::string password = std::to_string(random());
        ASSERT_EQ(encryptText(text, password, draws, ShufflePath::Blocks),
                  encryptText(text, password, draws, ShufflePath::StepByStep))
            << "length " << length;
    }
}

// The sealer takes the text in pieces of any size and gives the one-shot
// token, piece edges falling anywhere against the blocks.
TEST(EncryptStreaming, PiecesOfAnySizeGiveTheSameToken) {
    std::mt19937 random(8);
    for (const std::size_t length : {0u, 1u, 45u, 46u, 77u, 123u, 124u, 125u, 200u, 1000u, 70000u}) {
        const std::string text = testing::randomBytes(random, length, 1);
        const Draws draws{0x77, {1, 2, 3}};
        const std::string expected = encryptText(text, "pw", draws, ShufflePath::StepByStep);
        for (const std::size_t piece : {1u, 3u, 31u, 32u, 33u, 64u, 65u, 1000u}) {
            TokenSealer sealer(length, "pw", draws);
            std::string token;
            std::string room;
            for (std::size_t at = 0; at < length; at += piece) {
                const std::string_view part = std::string_view(text).substr(at, piece);
                room.assign(2 * part.size() + TokenSealer::kSlack, '\0');
                token.append(room.data(), sealer.feed(part, room.data()));
            }
            room.assign(TokenSealer::kSlack, '\0');
            token.append(room.data(), sealer.finish(room.data()));
            ASSERT_EQ(token, expected) << "length " << length << ", pieces of " << piece;
        }
    }
}

// Two sealers, one from the text's start fed up to a block's start plus 32
// bytes, one started at that block and fed the rest, write the one-shot
// token between them: for many lengths (the shortest that have a block to
// start at among them), every block start near the body's ends, and a few
// in between.
TEST(EncryptStreaming, TwoSealersSplitAtABlockGiveTheSameToken) {
    std::mt19937 random(9);
    for (const std::size_t length : {46u, 77u, 78u, 109u, 110u, 124u, 125u, 200u, 1000u, 4099u, 70001u}) {
        const std::string text = testing::randomBytes(random, length, 1);
        const Draws draws{static_cast<std::uint8_t>(random()), {0x21, static_cast<std::uint8_t>(random()), 0x03}};
        const std::string password = std::to_string(random());
        const std::string expected = encryptText(text, password, draws, ShufflePath::StepByStep);
        const TokenSealer shape(length, password, draws);
        std::size_t tried = 0;
        for (std::uint64_t offset = length; offset > 0; offset -= offset + 300 > length || offset < 300 ? 1 : 97) {
            const std::uint64_t from = shape.blockStartBefore(offset);
            if (from == 0) break;
            ASSERT_LE(from + 32, offset);
            ++tried;
            std::string room(2 * length + TokenSealer::kSlack, '\0');
            TokenSealer first(length, password, draws);
            std::string token(room.data(), first.feed(std::string_view(text).substr(0, from + 32), room.data()));
            ASSERT_EQ(token.size(), 2 * from) << "length " << length << ", from " << from;
            TokenSealer second(length, password, draws, from, text, crc32Of(text));
            token.append(room.data(), second.feed(std::string_view(text).substr(from), room.data()));
            token.append(room.data(), second.finish(room.data()));
            ASSERT_EQ(token, expected) << "length " << length << ", from " << from;
        }
        EXPECT_EQ(tried > 0, length >= 78) << "length " << length;  // a block to start at, 32 bytes before the end
    }
}

TEST(EncryptLayout, TokenLengthMaskAndWalkIndex) {
    struct Case {
        std::size_t length;
        std::int32_t walkIndex;  // ((length + 4 - 1) mod 32) + 1
    };
    for (const Case c : {Case{0, 4}, Case{1, 5}, Case{28, 32}, Case{29, 1}, Case{100, 8}, Case{1000, 12}}) {
        for (const ShufflePath path : kPaths) {
            const Draws draws{0x5A, {7, 8, 9}};
            const std::string token = encryptText(std::string(c.length, 'q'), "pw", draws, path);
            EXPECT_EQ(token.size(), 2 * (c.length + 10)) << c.length;
            EXPECT_EQ(token.find_first_not_of("0123456789ABCDEF"), std::string::npos) << c.length;
            const testing::TokenParts parts = testing::partsOf(token);
            EXPECT_EQ(parts.walkIndex, c.walkIndex) << c.length << " " << nameOf(path);
            EXPECT_EQ(parts.salt, "\x07\x08\x09") << c.length;
            EXPECT_EQ(token.substr(token.size() - 2), "5A");
        }
    }
}

// Written into a caller's buffer, the token is the same, and fills exactly
// tokenLengthOf characters of it.
TEST(EncryptLayout, TokenWrittenIntoABufferFillsItExactly) {
    std::mt19937 random(12);
    for (const std::size_t length : {0u, 1u, 77u, 78u, 1000u, 300000u}) {
        const std::string text = testing::randomBytes(random, length, 1);
        const Draws draws{0x3C, {4, 5, 6}};
        const std::string expected = encryptText(text, "pw", draws);
        ASSERT_EQ(tokenLengthOf(length), expected.size()) << length;
        std::string buffer(expected.size() + 16, '#');
        encryptTextTo(text, "pw", draws, buffer.data());
        EXPECT_EQ(buffer, expected + std::string(16, '#')) << length;
    }
}

TEST(EncryptLayout, EmptyTextGivesFourZeroBytesOfBody) {
    const Draws draws{0x11, {1, 2, 3}};
    // The empty text's CRC-32 is 0, so the body is 00 00 00 00 masked by R.
    EXPECT_EQ(encryptText("", "", draws).substr(0, 8), "11111111");
    EXPECT_EQ(encryptText("", "", draws).size(), 20u);
}

TEST(EncryptRandom, FreshDrawsEveryCallAndNeverAZeroMask) {
    const std::string first = encryptText("the same text", "pw");
    std::string other;
    // The cycle counter moves between calls; a few tries rule out a tie.
    for (int i = 0; i < 5 && (other.empty() || other == first); ++i) other = encryptText("the same text", "pw");
    EXPECT_NE(first, other);
    // The mask byte, the token's last two digits; the salt under it.
    for (int i = 0; i < 2000; ++i) {
        const std::string token = encryptText("x", "");
        ASSERT_EQ(token.size(), 22u);
        ASSERT_NE(token.substr(20, 2), "00");
        const testing::TokenParts parts = testing::partsOf(token);
        for (const char s : parts.salt) ASSERT_NE(s, '\0');
    }
}

}  // namespace
}  // namespace qorvane

#include "cipher/decrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cipher/encrypt.h"
#include "cipher/known_answers.h"
#include "cipher/shuffle_path.h"
#include "cipher/token_parts.h"
#include "digest/crc32.h"
#include "test_fixtures.h"
#include "values/hex.h"

namespace qorvane {
namespace {

using namespace std::string_literals;
using testing::partsOf;
using testing::tokenOf;

constexpr ShufflePath kPaths[] = {ShufflePath::StepByStep, ShufflePath::Blocks};

// Texts of every kind a user types: ASCII, GBK double-byte characters, line
// breaks as CR LF; lengths around the key's 32-step wrap and the 32-byte
// blocks, and long ones.
std::string randomText(std::mt19937& random, std::size_t length) {
    static const std::string pieces[] = {"a", "Z", " ", "\r\n", "\xD6\xD0", "\xCE\xC4", "\xA1\xA3", "7", "\x80", "~"};
    return testing::randomText(random, pieces, length);
}

TEST(DecryptRoundTrip, EveryTokenOpensWithItsPasswordOnEveryPath) {
    std::mt19937 random(9);
    const std::string passwords[] = {"", "secret", "\xC3\xDC\xC2\xEB", "two\r\nlines"};
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 80; ++n) lengths.push_back(n);
    for (std::size_t n : {127u, 128u, 129u, 1000u, 4099u, 100000u}) lengths.push_back(n);
    for (std::size_t length : lengths) {
        for (int round = 0; round < 3; ++round) {
            const std::string text = randomText(random, length);
            const std::string& password = passwords[random() % std::size(passwords)];
            const std::string token = encryptText(text, password, testing::randomDraws(random));
            for (const ShufflePath path : kPaths) {
                const OpenedToken opened = openToken(token, password, path);
                ASSERT_TRUE(opened.verified) << "length " << length;
                ASSERT_EQ(opened.text, text) << "length " << length;
            }
            ASSERT_EQ(decryptToken(token, password), text);
        }
    }
}

TEST(DecryptRoundTrip, TokensFromRandomDrawsOpen) {
    for (const std::string& text : {""s, "x"s, "\xC4\xE3\xBA\xC3 world"s}) {
        EXPECT_EQ(decryptToken(encryptText(text, "pw"), "pw"), text);
    }
}

TEST(DecryptRoundTrip, TheEmptyTextOpensVerifiedToTheEmptyText) {
    const std::string token = encryptText("", "", Draws{9, {1, 2, 3}});
    ASSERT_EQ(token.size(), 20u);
    const OpenedToken opened = openToken(token, "");
    EXPECT_TRUE(opened.verified);
    EXPECT_EQ(opened.text, "");
}

// On texts of a few bytes most steps exchange nothing, so a wrong password
// can open them by chance; from 8 bytes on it does not.
TEST(DecryptWrongPassword, VerifyOnGivesEmptyVerifyOffGivesScrambledBytes) {
    std::mt19937 random(4);
    for (std::size_t length : {8u, 20u, 64u, 500u}) {
        const std::string text = randomText(random, length);
        const std::string token = encryptText(text, "right", testing::randomDraws(random));
        EXPECT_EQ(decryptToken(token, "wrong"), "") << length;
        EXPECT_EQ(decryptToken(token, "wrong", true), "") << length;
        const std::string scrambled = decryptToken(token, "wrong", false);
        EXPECT_NE(scrambled, text) << length;
        EXPECT_LE(scrambled.size(), text.size());
        EXPECT_EQ(scrambled.find('\0'), std::string::npos);
        for (const ShufflePath path : kPaths) {
            const OpenedToken opened = openToken(token, "wrong", path);
            EXPECT_FALSE(opened.verified);
            EXPECT_EQ(opened.text, scrambled);
        }
    }
}

TEST(DecryptPasswords, PasswordsWithTheSameCrc32OpenTheSameTokens) {
    ASSERT_EQ(crc32Of("plumless"), crc32Of("buckeroo"));
    const std::string token = encryptText("a text of some length", "plumless");
    EXPECT_EQ(decryptToken(token, "buckeroo"), "a text of some length");
}

const std::string kText = "Forty bytes of text, \xD6\xD0\xCE\xC4 and more text.";

std::string withWalkIndex(const std::string& token, std::int32_t walkIndex) {
    auto parts = partsOf(token);
    parts.walkIndex = walkIndex;
    return tokenOf(parts);
}

// The known token that reaches the blocks; what each damage opens to, with
// verify on and off, is pinned from the same model (see known_answers.h):
// both paths must give it.
const std::string kBlockText = hexDecode(testing::kBlockTextHex);
using testing::kBlockTextHex;
using testing::kBlockToken;

struct Damage {
    const char* name;
    std::string (*edit)(const std::string& token);
    bool opensWithVerify;
    std::string verifyOffHex;  // what it opens to with verify off
};

class DamagedToken : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedToken, OpensToWhatIsPinnedOnEveryPath) {
    const Damage& damage = GetParam();
    const std::string damaged = damage.edit(kBlockToken);
    for (const ShufflePath path : kPaths) {
        const OpenedToken opened = openToken(damaged, "block-path", path);
        EXPECT_EQ(hexEncode(opened.text), damage.verifyOffHex) << (path == ShufflePath::Blocks ? "blocks" : "steps");
        EXPECT_EQ(opened.verified, damage.opensWithVerify);
    }
    EXPECT_EQ(decryptToken(damaged, "block-path"), damage.opensWithVerify ? kBlockText : "");
    EXPECT_EQ(hexEncode(decryptToken(damaged, "block-path", false)), damage.verifyOffHex);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedToken,
    ::testing::Values(
        Damage{"untouched", [](const std::string& t) { return t; }, true, kBlockTextHex},
        Damage{"lower_case",
               [](const std::string& t) {
                   std::string lower = t;
                   std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
                   return lower;
               },
               true, kBlockTextHex},
        Damage{"odd_length", [](const std::string& t) { return t + "7"; }, true, kBlockTextHex},
        Damage{"trailing_crlf", [](const std::string& t) { return t + "\r\n"; }, false,
               "33352876322E162E3F347A353536323F7A22287A2F3D7A7A31327A393D3F357A34322E2E2E6F3936623F3F3B633B3F35387ADD7"
               "A696E362A357A6C17606A68346B347A3B6D3F357A3C9634"},
        // The 41st digit, 2, made 0: byte 35 of the text, 0x75, turns into 0x55.
        Damage{"one_digit_changed", [](const std::string& t) { return t.substr(0, 40) + "0" + t.substr(41); }, false,
               "4C696E65206F6E65206F662061206C6F6E67657220746578742C206C6F6E6720656E6F55676820746F207265616368207468652"
               "0626C6F636B20706174683A2030313233343536373839"},
        Damage{"cut_short", [](const std::string& t) { return t.substr(0, t.size() - 4); }, false,
               "AFEF17E3E3F90F44F7A2A5E3ABF2A6A6E3ADE3ACACA6B68FAAA8ADB7A6BBA6B1ACE3ABE3ACE3B7A0A0E3B7E3B7ABABA4A2ACB1E"
               "3FAE3F0F6A2ACB7AFA4FBF3A6ADF5ADAFF1B3F48E"},
        Damage{"walk_index_above_the_body", [](const std::string& t) { return withWalkIndex(t, 30000); }, false,
               "696F722C68744C74656E206F6F6C686520787220756720206B68206367656F206E6874747435636C386565613961656F6220872"
               "033346C706F20364D3A30326E316E206137656F2066CC"},
        // Key positions 33 .. 40 lie outside the key string: partner 3.
        Damage{"walk_index_above_32", [](const std::string& t) { return withWalkIndex(t, 40); }, false,
               "7269676632874D6ED4336F3A6E34CC2C2068686F78206F74207420206B6E654C206E687474743563656C65206C68656F6575726"
               "1206767636C6170366F656F2039316E206137656F3862"},
        Damage{"walk_index_zero", [](const std::string& t) { return withWalkIndex(t, 0); }, false,
               "2C683731206E2070D46736336F20667265326572746E746F4C2020696863656C656F676F67787468686B20746520752065356F8"
               "762636C20396C206F744D30616E3834613A2020206E6F"},
        Damage{"walk_index_negative", [](const std::string& t) { return withWalkIndex(t, -7); }, false,
               "2C683731206E2070D46736336F20667265326572746E746F4C2020696863656C656F676F67787468686B20746520752065356F8"
               "762636C20396C206F744D30616E3834613A2020206E6F"}),
    [](const auto& info) { return std::string(info.param.name); });

// One byte short of the password: the scrambled text, pinned.
TEST(DecryptKnownAnswers, APasswordOneByteShortGivesThePinnedScramble) {
    for (const ShufflePath path : kPaths) {
        const OpenedToken opened = openToken(kBlockToken, "block-pat", path);
        EXPECT_FALSE(opened.verified);
        EXPECT_EQ(hexEncode(opened.text),
                  "656F6120656F62346E6F37D4CC676F6620206C6F687872722069686E204C2C2068676E6F6574202074207568656374392074"
                  "6561656763876B386C612065746C203A313230356E362070");
    }
}

// Fed in pieces of `piece` characters, with the end announced beforehand.
OpenedToken openInPieces(const std::string& token, const std::string& password, std::size_t piece, const TokenEnd& end,
                         bool* asAnnounced = nullptr) {
    TokenOpener opener(end, password);
    std::string restored, room;
    for (std::size_t at = 0; at < token.size(); at += piece) {
        const std::string_view part = std::string_view(token).substr(at, piece);
        room.assign(part.size() / 2 + TokenOpener::kSlack, '\0');
        restored.append(room.data(), opener.feed(part, room.data()));
    }
    room.assign(TokenOpener::kSlack, '\0');
    const TokenOpener::Finished finished = opener.finish(room.data());
    restored.append(room.data(), finished.written);
    if (asAnnounced != nullptr) *asAnnounced = finished.asAnnounced;
    return {bytesToText(restored), finished.verified};
}

// Piece edges anywhere, against the blocks and the front, in good and
// damaged tokens alike: the same text and verdict as the step-by-step walk.
TEST(DecryptStreaming, PiecesOfAnySizeGiveTheStepByStepResult) {
    std::mt19937 random(10);
    for (const std::size_t length : {0u, 3u, 40u, 59u, 60u, 61u, 80u, 127u, 128u, 129u, 1000u, 4099u}) {
        const std::string text = randomText(random, length);
        const std::string token = encryptText(text, "pw", testing::randomDraws(random));
        std::vector<std::string> variants{token,
                                          token + "7",
                                          token.substr(0, token.size() - 4),
                                          withWalkIndex(token, 30000),
                                          withWalkIndex(token, -7),
                                          withWalkIndex(token, 40)};
        std::string changed = token;
        changed[token.size() / 2] = changed[token.size() / 2] == '1' ? '2' : '1';
        variants.push_back(changed);
        for (const std::string& variant : variants) {
            const OpenedToken reference = openToken(variant, "pw", ShufflePath::StepByStep);
            for (const std::size_t piece : {1u, 2u, 3u, 37u, 64u, 65u, 1000u}) {
                bool asAnnounced = false;
                const OpenedToken streamed = openInPieces(variant, "pw", piece, tokenEndOf(variant), &asAnnounced);
                ASSERT_EQ(streamed.text, reference.text) << "length " << length << ", pieces of " << piece;
                ASSERT_EQ(streamed.verified, reference.verified) << "length " << length << ", pieces of " << piece;
                ASSERT_TRUE(asAnnounced);
            }
        }
    }
}

// A token opened in two parts, the second by an opener that starts at a
// block within the body: the first part's bytes, then the second's, are the
// whole opener's, and the checksums combined give its verdict; in good
// tokens, damaged ones (in either part, at the end), under a wrong
// password, from every block the opener offers.
TEST(DecryptStreaming, AnOpenerStartedAtABlockContinuesTheWholeOnes) {
    std::mt19937 random(12);
    for (const std::size_t length : {60u, 77u, 78u, 79u, 140u, 1000u, 4099u}) {
        const std::string text = randomText(random, length);
        const std::string token = encryptText(text, "pw", testing::randomDraws(random));
        std::string early = token, late = token;
        const std::size_t at = std::min<std::size_t>(150, token.size() / 4);
        early[at] = early[at] == '1' ? '2' : '1';
        late[token.size() - 90] = late[token.size() - 90] == '1' ? '2' : '1';
        const struct {
            const char* name;
            std::string token;
            std::string password;
        } cases[] = {{"good", token, "pw"},
                     {"wrong password", token, "px"},
                     {"damaged early", early, "pw"},
                     {"damaged late", late, "pw"},
                     {"walk index beyond", withWalkIndex(token, 30000), "pw"}};
        for (const auto& c : cases) {
            const TokenEnd end = tokenEndOf(c.token);
            TokenOpener shape(end, c.password);
            std::string room(c.token.size() / 2 + TokenOpener::kSlack, '\0');
            TokenOpener whole(end, c.password);
            std::string expected(room.data(), whole.feed(c.token, room.data()));
            const TokenOpener::Finished wholeFinished = whole.finish(room.data());
            expected.append(room.data(), wholeFinished.written);
            std::size_t tried = 0;
            for (std::uint64_t offset = text.size() + 4; offset > 0; offset -= offset < 200 ? 1 : 61) {
                const std::uint64_t from = shape.blockStartBefore(offset);
                if (from == 0) break;
                ASSERT_LE(from, offset);
                ASSERT_EQ((from - 18) % 32, 0u);
                ++tried;
                TokenOpener first(end, c.password);
                const std::size_t head = first.feed(std::string_view(c.token).substr(0, 2 * from), room.data());
                ASSERT_EQ(head, from) << c.name << ", length " << length << ", from " << from;
                std::string restored(room.data(), head);
                TokenOpener second(end, c.password, from, std::string_view(c.token).substr(2 * from - 64, 64));
                restored.append(room.data(), second.feed(std::string_view(c.token).substr(2 * from), room.data()));
                const TokenOpener::Finished finished = second.finish(room.data());
                restored.append(room.data(), finished.written);
                EXPECT_EQ(restored, expected) << c.name << ", length " << length << ", from " << from;
                EXPECT_FALSE(finished.verified);
                EXPECT_EQ(finished.asAnnounced, wholeFinished.asAnnounced);
                const bool verified = finished.asAnnounced &&
                                      second.storedChecksum() ==
                                          crc32Combine(first.textChecksum(), second.textChecksum(), text.size() - from);
                EXPECT_EQ(verified, wholeFinished.verified) << c.name << ", length " << length << ", from " << from;
                EXPECT_EQ(second.storedChecksum(), whole.storedChecksum());
            }
            const bool blocks = std::string_view(c.name) != "walk index beyond" && text.size() + 4 >= 82;
            EXPECT_EQ(tried > 0, blocks) << c.name << ", length " << length;
        }
    }
}

// The end is read before the start: a token that turns out longer, shorter
// or other at its end than announced never counts as verified.
TEST(DecryptStreaming, ATokenOtherThanAnnouncedIsNotVerified) {
    std::mt19937 random(11);
    for (const std::size_t length : {10u, 300u}) {
        const std::string text = randomText(random, length);
        const std::string token = encryptText(text, "pw", testing::randomDraws(random));
        const std::string other = encryptText(text, "pw", testing::randomDraws(random));
        for (const std::string& fed : {token.substr(0, token.size() - 2), token + "00", other}) {
            bool asAnnounced = true;
            EXPECT_FALSE(openInPieces(fed, "pw", 50, tokenEndOf(token), &asAnnounced).verified) << length;
            EXPECT_FALSE(asAnnounced) << length;
        }
    }
}

// A body of n = 32 bytes has walk index 32; a walk index of 0 or below wraps
// to key position 32 at the first step, so those tokens still open.
TEST(DecryptWalkIndex, ZeroOrBelowStartsAtTheLastKeyPosition) {
    for (std::size_t length : {28u, 60u, 316u}) {  // n = 32, 64, 320
        const std::string text(length, 'k');
        const std::string token = encryptText(text, "pw", Draws{1, {2, 3, 4}});
        ASSERT_EQ(partsOf(token).walkIndex, 32);
        for (std::int32_t walkIndex : {0, -1, -32768}) {
            for (const ShufflePath path : kPaths) {
                EXPECT_EQ(openToken(withWalkIndex(token, walkIndex), "pw", path).text, text) << length;
            }
        }
    }
}

// A walk index beyond the body fails before any exchange: verify off gives
// the body as it stands in the token, without its checksum.
TEST(DecryptWalkIndex, AboveTheBodyLengthReturnsTheBodyUnshuffled) {
    const std::string token = encryptText(kText, "pw", Draws{0x3C, {0x11, 0x22, 0x33}});
    auto parts = partsOf(token);
    parts.walkIndex = static_cast<std::int32_t>(parts.body.size()) + 1;
    const std::string unshuffled = bytesToText(parts.body.substr(0, parts.body.size() - 4));
    for (const ShufflePath path : kPaths) {
        const OpenedToken opened = openToken(tokenOf(parts), "pw", path);
        EXPECT_FALSE(opened.verified);
        EXPECT_EQ(opened.text, unshuffled);
    }
}

// Characters without meaning decode as the digit 0.
TEST(DecryptCharacters, MeaninglessCharactersReadAsZero) {
    const std::string token = encryptText(kText, "pw", Draws{0x3C, {0x11, 0x22, 0x33}});
    for (const char noise : {'G', ' ', 'x', '\n'}) {
        for (std::size_t at : {0u, 7u, 40u}) {
            std::string withNoise = token;
            std::string withZero = token;
            withNoise[at] = noise;
            withZero[at] = '0';
            EXPECT_EQ(decryptToken(withNoise, "pw", false), decryptToken(withZero, "pw", false));
        }
    }
}

// A token holds as many bytes of text as the one it was made from, which
// is what an opener restores of it (zero bytes too, before a text is cut
// at them); characters too few for a checksum and trailer hold none, and an
// odd last character is no byte.
TEST(DecryptLengths, ATokenHoldsTheBytesItWasMadeFrom) {
    std::mt19937 random(21);
    for (const std::size_t length : {0u, 1u, 2u, 31u, 77u, 78u, 1000u, 70000u}) {
        const std::string text = testing::randomBytes(random, length, 0);
        const std::string token = encryptText(text, "pw", testing::randomDraws(random));
        EXPECT_EQ(textLengthIn(token.size()), length);
        EXPECT_EQ(textLengthIn(token.size() + 1), length);
        TokenOpener opener(tokenEndOf(token), "pw");
        std::string room(token.size() / 2 + TokenOpener::kSlack, '\0');
        std::size_t restored = opener.feed(token, room.data());
        restored += opener.finish(room.data() + restored).written;
        EXPECT_EQ(restored, length);
    }
    for (const std::uint64_t characters : {0u, 1u, 12u, 19u, 20u, 21u}) EXPECT_EQ(textLengthIn(characters), 0u);
}

// Too few bytes for a body with its checksum: the empty text, and never
// reported as verified (the empty text's own token is 20 characters).
TEST(DecryptShortTokens, NoBytesOrTooFewOpenToTheEmptyTextUnverified) {
    for (const std::string& token : {""s, "A"s, "AB"s, "ABCDEF"s, "00000000000000"s, "helloworld"s,
                                     std::string(18, '0'), "\xD6\xD0"s, "\0\0\0"s}) {
        for (const bool verify : {true, false}) EXPECT_EQ(decryptToken(token, "pw", verify), "") << token;
        EXPECT_FALSE(openToken(token, "pw").verified) << token;
    }
}

}  // namespace
}  // namespace qorvane

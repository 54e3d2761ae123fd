#include "stream/token_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "cipher/encrypt.h"

namespace qorvane {
namespace {

using Outcome = TokenTail::Outcome;

const std::string kToken = encryptText(std::string(200, 'x'), "pw");  // 420 characters

TEST(TokenEnd, ReadFromTheTailAssumingNoWhiteSpaceBeforeIt) {
    // The whole token as the tail, with a trailing line break.
    TokenTail whole = readTokenTail(kToken + "\r\n", kToken.size() + 2);
    ASSERT_EQ(whole.outcome, Outcome::Found);
    EXPECT_EQ(whole.end.characters, kToken.size());
    EXPECT_EQ(whole.end.last, kToken.substr(kToken.size() - TokenEnd::kCharacters));
    EXPECT_EQ(whole.assumed, 0u);

    // The last 100 bytes of a token wrapped with a three-byte space every
    // 50 digits: the tail starts inside one, which it leaves out.
    std::string wrapped;
    for (std::size_t at = 0; at < kToken.size(); at += 50) wrapped += kToken.substr(at, 50) + "\xE3\x80\x80";
    const std::size_t from = wrapped.rfind("\xE3\x80\x80", wrapped.size() - 100) + 1;
    const std::string tail = wrapped.substr(from);
    TokenTail part = readTokenTail(tail, wrapped.size());
    ASSERT_EQ(part.outcome, Outcome::Found);
    EXPECT_EQ(part.end.last, kToken.substr(kToken.size() - TokenEnd::kCharacters));
    EXPECT_EQ(part.assumed, from + 2);
    EXPECT_EQ(part.end.characters, part.assumed + std::count_if(tail.begin(), tail.end(), ::isxdigit));
    // The spaces before the tail were counted as digits: a pass that counts
    // them all puts the count right, and must be made again.
    EXPECT_GT(part.end.characters, kToken.size());
    TokenEnd end = part.end;
    EXPECT_TRUE(recount(end, kToken.size()));
    EXPECT_EQ(end.characters, kToken.size());
    EXPECT_FALSE(recount(end, kToken.size()));
}

TEST(TokenEnd, SaysWhenMoreMustBeReadOrTheTailIsNoToken) {
    EXPECT_EQ(readTokenTail(std::string(50, ' ') + "ABCD", 1000).outcome, Outcome::TooFewDigits);
    EXPECT_EQ(readTokenTail(kToken.substr(0, 10), 1000).outcome, Outcome::TooFewDigits);
    EXPECT_EQ(readTokenTail(kToken + "Z", kToken.size() + 1).outcome, Outcome::Foreign);
    EXPECT_EQ(readTokenTail(kToken + "\xE3\x80", kToken.size() + 2).outcome, Outcome::Foreign);  // a space cut short
    // A short input read whole is found whatever it holds: its count says the rest.
    const TokenTail empty = readTokenTail("", 0);
    ASSERT_EQ(empty.outcome, Outcome::Found);
    EXPECT_EQ(empty.end.characters, 0u);
}

}  // namespace
}  // namespace qorvane

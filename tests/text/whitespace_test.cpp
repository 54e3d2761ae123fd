#include "text/whitespace.h"

#include <gtest/gtest.h>

namespace qorvane {
namespace {

struct Case {
    std::string text;
    std::string kept;
};

class DropWhitespace : public ::testing::TestWithParam<Case> {};

TEST_P(DropWhitespace, RemovesExactlyTheSixAsciiSpaces) {
    std::string text = GetParam().text;
    dropAsciiWhitespace(text);
    EXPECT_EQ(text, GetParam().kept);
}

const std::string kToken = "0123456789ABCDEF0123456789ABCDEF01";  // longer than a few 8-byte words

INSTANTIATE_TEST_SUITE_P(
    Cases, DropWhitespace,
    ::testing::Values(Case{"", ""}, Case{" \t\n\v\f\r", ""}, Case{kToken, kToken}, Case{kToken + "\r\n", kToken},
                      Case{" " + kToken, kToken}, Case{kToken.substr(0, 9) + "\n" + kToken.substr(9) + "  ", kToken},
                      Case{"AB CD\tEF\nGH\rIJ\vKL\fMN OP QR ST UV", "ABCDEFGHIJKLMNOPQRSTUV"},
                      // Other control and non-ASCII bytes stay: they are not white space.
                      Case{std::string("A\0B\x1F\x7F\xA0\xE3\x80\x80 C", 11), std::string("A\0B\x1F\x7F\xA0\xE3\x80\x80"
                                                                                          "C",
                                                                                          10)}));

}  // namespace
}  // namespace qorvane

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
    EXPECT_EQ(countNonWhitespace(text.data(), text.size()), GetParam().kept.size());
    dropAsciiWhitespace(text);
    EXPECT_EQ(text, GetParam().kept);
}

const std::string kToken = "0123456789ABCDEF0123456789ABCDEF01";

// A token of 200 characters with white space put at the given places: runs
// of 64 characters with none are passed over whole, the others a character
// at a time.
Case spacedAt(std::initializer_list<std::size_t> places) {
    std::string kept;
    while (kept.size() < 200) kept += kToken;
    kept.resize(200);
    std::string text = kept;
    std::size_t inserted = 0;
    for (const std::size_t place : places) text.insert(place + inserted++, 1, place % 2 ? '\n' : ' ');
    return {text, kept};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropWhitespace,
    ::testing::Values(Case{"", ""}, Case{" \t\n\v\f\r", ""}, Case{kToken, kToken}, Case{kToken + "\r\n", kToken},
                      Case{" " + kToken, kToken}, Case{kToken.substr(0, 9) + "\n" + kToken.substr(9) + "  ", kToken},
                      Case{"AB CD\tEF\nGH\rIJ\vKL\fMN OP QR ST UV", "ABCDEFGHIJKLMNOPQRSTUV"}, spacedAt({63}),
                      spacedAt({64}), spacedAt({127}), spacedAt({128}), spacedAt({0, 63, 64, 65}),
                      spacedAt({10, 70, 140, 199}), spacedAt({64, 128, 192}),
                      // Other control and non-ASCII bytes stay: they are not white space.
                      Case{std::string("A\0B\x1F\x7F\xA0\xE3\x80\x80 C", 11), std::string("A\0B\x1F\x7F\xA0\xE3\x80\x80"
                                                                                          "C",
                                                                                          10)}));

}  // namespace
}  // namespace qorvane

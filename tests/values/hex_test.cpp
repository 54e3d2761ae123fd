#include "values/hex.h"

#include <gtest/gtest.h>

#include <random>

namespace qorvane {
namespace {

using namespace std::string_literals;

ByteString decodeWith(const HexDecodePath& path, std::string_view text) {
    ByteString out(text.size() / 2, '\0');
    path.decodeInto(text, out.data());
    return out;
}

TEST(HexEncode, WritesTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(hexEncode(""), "");
    EXPECT_EQ(hexEncode("\x00\x0F\xAB\xFF"s), "000FABFF");
}

struct DecodeCase {
    const char* name;
    std::string text;
    std::string bytes;
};

class HexDecode : public ::testing::TestWithParam<DecodeCase> {};

// Every path (portable table, vector instructions) must follow the same table.
TEST_P(HexDecode, EveryPathFollowsTheNibbleTable) {
    for (const auto& path : hexDecodePaths()) {
        EXPECT_EQ(decodeWith(path, GetParam().text), GetParam().bytes) << path.name;
    }
    EXPECT_EQ(hexDecode(GetParam().text), GetParam().bytes);
}

// Cases long enough for the 32-character blocks of the vector path too.
const std::string kLong = "0123456789ABCDEFabcdef0123456789FEDCBA9876543210fedcba";
const std::string kLongBytes =
    "\x01\x23\x45\x67\x89\xAB\xCD\xEF\xAB\xCD\xEF\x01\x23\x45\x67\x89\xFE\xDC\xBA\x98\x76\x54\x32\x10\xFE\xDC\xBA"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, HexDecode,
    ::testing::Values(DecodeCase{"empty", "", ""}, DecodeCase{"one_character", "A", ""},
                      DecodeCase{"odd_length_drops_the_last", "ABC", "\xAB"},
                      DecodeCase{"lower_case", "ab", "\xAB"},
                      DecodeCase{"crlf_is_a_zero_byte", "ABCDEF\r\n", "\xAB\xCD\xEF\x00"s},
                      DecodeCase{"meaningless_characters_count_as_zero", "G1 2x3", "\x01\x02\x03"},
                      DecodeCase{"neighbours_of_the_digit_ranges", "/:@G`g", "\x00\x00\x00"s},
                      DecodeCase{"codes_that_fold_onto_digits_or_letters", std::string(40, '\x10') + std::string(24, '\x19'),
                                 std::string(32, '\0')},
                      DecodeCase{"double_byte_characters_count_as_zero", "\xD6\xD0\xCE\xC4", "\x00\x00"s},
                      DecodeCase{"bytes_above_0x7f", "\xFF\x41\xC1\x80", "\x0A\x00"s},
                      DecodeCase{"long_mixed_case", kLong, kLongBytes},
                      DecodeCase{"long_with_noise", std::string(31, 'Z') + "F" + std::string(32, 'f') + "1",
                                 "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0F"s +
                                     std::string(16, '\xFF')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexDecodePaths, AgreeWithThePortableTableOnAnyCharacters) {
    std::mt19937 random(11);
    const auto paths = hexDecodePaths();
    for (std::size_t length = 0; length < 400; length += 1 + length / 6) {
        std::string text(length, '\0');
        for (char& c : text) c = static_cast<char>(random());
        for (const auto& path : paths) EXPECT_EQ(decodeWith(path, text), decodeWith(paths.front(), text)) << path.name;
    }
}

TEST(HexRoundTrip, EncodeThenDecodeGivesTheBytesBackOnEveryPath) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 300; length += 1 + length / 8) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        for (const auto& path : hexDecodePaths()) EXPECT_EQ(decodeWith(path, hexEncode(bytes)), bytes) << path.name;
    }
}

struct IntCase {
    std::string text;
    std::int64_t value;
};

class HexToInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(HexToInt, ReadsASignedNumberFromTheStart) { EXPECT_EQ(hexToInt(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Cases, HexToInt,
                         ::testing::Values(IntCase{"", 0}, IntCase{"F", 15}, IntCase{"a", 10}, IntCase{"-1", -1},
                                           IntCase{"+1f", 31}, IntCase{"0x1A", 26}, IntCase{"0X1A", 0},
                                           IntCase{"Z", 0}, IntCase{"12G4", 0x12}, IntCase{"-", 0},
                                           IntCase{"FFFFFFFFFFFFFFFFF", -1}));

}  // namespace
}  // namespace qorvane

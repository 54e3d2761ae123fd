/*
 * Checks the byte-string helpers of values/bytes.h: conversion to text that ends at the first zero
 * byte, little-endian packing and reading of 16- and 32-bit integers, and slicing by left, right
 * and middle positions. The reading and slicing tests are parameterized. Each case is a struct
 * holding the input and the expected result, and gtest runs every case through one TEST_P body, so
 * a new case needs only a new entry in its Values list.
 */
#include "values/bytes.h"

#include <gtest/gtest.h>

namespace qorvane {
namespace {

using namespace std::string_literals;

TEST(TextBytes, BytesToTextStopsAtTheFirstZeroByte) {
    // The s suffix keeps the embedded zero byte in the string; a plain literal would hand over
    // only the characters before it.
    EXPECT_EQ(bytesToText("A\0B"s), "A");
    EXPECT_EQ(bytesToText("\0AB"s), "");
    EXPECT_EQ(bytesToText("AB"s), "AB");
    EXPECT_EQ(bytesToText(""), "");
    // Bytes at or above 0x80 must pass through textToBytes unchanged.
    EXPECT_EQ(textToBytes("\xD6\xD0"), "\xD6\xD0"s);
}

TEST(IntegerPacking, WritesLittleEndianTwosComplement) {
    // 0x04030201 has 0x01 in its lowest byte, so 0x01 is written first.
    EXPECT_EQ(int32ToBytes(0x04030201), "\x01\x02\x03\x04"s);
    // -2 is 0xFFFFFFFE in two's complement, written lowest byte first.
    EXPECT_EQ(int32ToBytes(-2), "\xFE\xFF\xFF\xFF"s);
    EXPECT_EQ(int16ToBytes(5), "\x05\x00"s);
    EXPECT_EQ(int16ToBytes(-1), "\xFF\xFF"s);
}

struct ReadCase {
    std::string bytes;
    std::int32_t int32;
    std::int32_t int16;
};

class IntegerReading : public ::testing::TestWithParam<ReadCase> {};

// Fewer bytes than the width read as if zero bytes followed, so the sign comes only from a top
// byte that is actually there. One 0xFF byte reads as 255 at both widths, while two of them read
// as -1 at 16 bits.
TEST_P(IntegerReading, PadsMissingHighBytesWithZeroAndKeepsTheSign) {
    EXPECT_EQ(readInt32(GetParam().bytes), GetParam().int32);
    EXPECT_EQ(readInt16(GetParam().bytes), GetParam().int16);
}

// The last case has five bytes, and each reader uses only the low bytes it needs: the 32-bit read
// gives -2 from the first four and the 16-bit read gives -2 from FE FF.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerReading,
                         ::testing::Values(ReadCase{"", 0, 0}, ReadCase{"\xFF", 255, 255},
                                           ReadCase{"\xFF\xFF", 65535, -1}, ReadCase{"\x00\x80"s, 0x8000, -32768},
                                           ReadCase{"\x01\x02\x03", 0x030201, 0x0201},
                                           ReadCase{"\xFE\xFF\xFF\xFF\x7F", -2, -2}));

// The slices are computed when the case list is built, so each case carries the call's result
// beside the expectation; name labels the generated test.
struct SliceCase {
    const char* name;
    std::string got;
    std::string want;
};

class Slicing : public ::testing::TestWithParam<SliceCase> {};

TEST_P(Slicing, ClampsPositionsAndCountsToTheBytesThere) { EXPECT_EQ(GetParam().got, GetParam().want); }

// Five bytes, counted from 1 by midBytes and midText.
const std::string kAbcde = "ABCDE";

// midBytes treats a start of 0 or below as 1, while midText gives the empty string for start 0.
// Both cut any count that runs past the end, INT64_MAX included, at the last byte. For example,
// midBytes(kAbcde, 4, 9) starts at D and has only D and E left.
INSTANTIATE_TEST_SUITE_P(Cases, Slicing,
                         ::testing::Values(SliceCase{"left_inside", leftBytes(kAbcde, 2), "AB"},
                                           SliceCase{"left_negative", leftBytes(kAbcde, -1), ""},
                                           SliceCase{"left_beyond", leftBytes(kAbcde, 9), "ABCDE"},
                                           SliceCase{"right_inside", rightBytes(kAbcde, 2), "DE"},
                                           SliceCase{"right_negative", rightBytes(kAbcde, -3), ""},
                                           SliceCase{"right_beyond", rightBytes(kAbcde, 9), "ABCDE"},
                                           SliceCase{"mid_inside", midBytes(kAbcde, 2, 3), "BCD"},
                                           SliceCase{"mid_start_zero_is_left", midBytes(kAbcde, 0, 3),
                                                     leftBytes(kAbcde, 3)},
                                           SliceCase{"mid_start_negative", midBytes(kAbcde, -7, 2), "AB"},
                                           SliceCase{"mid_runs_off_the_end", midBytes(kAbcde, 4, 9), "DE"},
                                           SliceCase{"mid_start_past_end", midBytes(kAbcde, 6, 2), ""},
                                           SliceCase{"mid_negative_count", midBytes(kAbcde, 2, -1), ""},
                                           SliceCase{"mid_of_empty", midBytes("", 1, 3), ""},
                                           SliceCase{"mid_huge_count", midBytes(kAbcde, 3, INT64_MAX), "CDE"},
                                           SliceCase{"text_inside", midText(kAbcde, 2, 2), "BC"},
                                           SliceCase{"text_runs_off_the_end", midText(kAbcde, 5, 3), "E"},
                                           SliceCase{"text_start_zero", midText(kAbcde, 0, 1), ""},
                                           SliceCase{"text_start_past_end", midText(kAbcde, 6, 1), ""},
                                           SliceCase{"text_zero_count", midText(kAbcde, 1, 0), ""},
                                           SliceCase{"text_huge_count", midText(kAbcde, 2, INT64_MAX), "BCDE"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorvane

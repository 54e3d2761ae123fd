/*
 * Checks hex encoding, hex decoding and hexToInt of values/hex.h. Decoding is held to one rule,
 * the per-character table hexDigitValue: any character outside the digits counts as zero, and an
 * odd last character is dropped. The same cases run against hexDecode and against each kernel in
 * hex::allKernels through the KernelTest fixture. Seeded random inputs sweep many lengths, so
 * every character value is tried at many places in blocks and tails.
 */
#include "values/hex.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/kernel_test.h"
#include "test_fixtures.h"

namespace qorvane {
namespace {

using namespace std::string_literals;

ByteString decodeWith(const hex::Kernel& kernel, std::string_view text) {
    // The output is sized to whole pairs, text.size() / 2, before the kernel writes into it; an
    // odd last character gets no byte.
    ByteString out(text.size() / 2, '\0');
    kernel.decodeInto(text, out.data());
    return out;
}

TEST(HexEncode, WritesTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(hexEncode(""), "");
    EXPECT_EQ(hexEncode("\x00\x0F\xAB\xFF"s), "000FABFF");
}

TEST(HexEncode, EqualsTheDigitPairTableForEveryByteAndLength) {
    std::string bytes(256, '\0');
    for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<char>(b);
    // Lengths 15, 16, 17 and 47 lie around multiples of 16, so both full stretches and leftover
    // bytes are compared.
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 47u, 256u}) {
        std::string expected;
        for (const char byte : bytes.substr(0, length)) {
            expected.append(kHexPairs[static_cast<std::uint8_t>(byte)].data(), 2);
        }
        EXPECT_EQ(hexEncode(bytes.substr(0, length)), expected) << "length " << length;
    }
}

struct DecodeCase {
    const char* name;
    std::string text;
    std::string bytes;
};

// Cases long enough for the 32-character blocks of the vector kernels too.
const std::string kLong = "0123456789ABCDEFabcdef0123456789FEDCBA9876543210fedcba";
// The 54 characters of kLong give 27 bytes, one per pair, so a 32-character block is followed by a
// tail of 22.
const std::string kLongBytes =
    "\x01\x23\x45\x67\x89\xAB\xCD\xEF\xAB\xCD\xEF\x01\x23\x45\x67\x89\xFE\xDC\xBA\x98\x76\x54\x32\x10\xFE\xDC\xBA"s;

// Any non-digit, such as G, x, a space, CR or LF, is worth 0, so "G1 2x3" gives 01 02 03. 0xC1 is
// not 'A' although its low seven bits match, so FF 41 C1 80 gives 0x0A, 0x00. In the noise case,
// 15 pairs of Z give zeros, "ZF" gives 0x0F, 32 f give 16 bytes 0xFF, and the last "1" is dropped.
const DecodeCase kDecodeCases[] = {
    {"empty", "", ""},
    {"one character", "A", ""},
    {"odd length drops the last", "ABC", "\xAB"},
    {"lower case", "ab", "\xAB"},
    {"crlf is a zero byte", "ABCDEF\r\n", "\xAB\xCD\xEF\x00"s},
    {"meaningless characters count as zero", "G1 2x3", "\x01\x02\x03"},
    {"neighbours of the digit ranges", "/:@G`g", "\x00\x00\x00"s},
    {"codes that fold onto digits or letters", std::string(40, '\x10') + std::string(24, '\x19'),
     std::string(32, '\0')},
    {"double-byte characters count as zero", "\xD6\xD0\xCE\xC4", "\x00\x00"s},
    {"bytes above 0x7f", "\xFF\x41\xC1\x80", "\x0A\x00"s},
    {"long mixed case", kLong, kLongBytes},
    {"long with noise", std::string(31, 'Z') + "F" + std::string(32, 'f') + "1",
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0F"s + std::string(16, '\xFF')},
};

TEST(HexDecode, FollowsTheNibbleTable) {
    for (const DecodeCase& c : kDecodeCases) EXPECT_EQ(hexDecode(c.text), c.bytes) << c.name;
}

// Every kernel (portable, vector instructions) must follow the same table.
class HexDecodeKernel : public testing::KernelTest<hex::Kernel> {};

// The same cases, through each kernel's decodeInto directly.
TEST_P(HexDecodeKernel, FollowsTheNibbleTable) {
    for (const DecodeCase& c : kDecodeCases) EXPECT_EQ(decodeWith(GetParam(), c.text), c.bytes) << c.name;
}

// Every character at every place of the vector blocks and of the tail,
// against the value table read one character at a time.
TEST_P(HexDecodeKernel, AgreesWithTheDigitValuesOnAnyCharacters) {
    std::mt19937 random(11);
    // The step 1 + length / 6 stays 1 from 0 to 6 and then widens, for example 6 to 8 and 60 to
    // 71, so short lengths are all tried.
    for (std::size_t length = 0; length < 400; length += 1 + length / 6) {
        const std::string text = testing::randomBytes(random, length);
        std::string expected(length / 2, '\0');
        for (std::size_t i = 0; i < length / 2; ++i) {
            // The reference takes the high nibble from the even character and the low nibble from
            // the odd one.
            expected[i] = static_cast<char>(hexDigitValue(text[2 * i]) << 4 | hexDigitValue(text[2 * i + 1]));
        }
        EXPECT_EQ(decodeWith(GetParam(), text), expected) << "length " << length;
    }
    std::string everyCharacter;
    // Pairing each c with 255 - c puts all 256 codes in both the high and the low place of a byte
    // within one 512-character input.
    for (int c = 0; c < 256; ++c) everyCharacter += {static_cast<char>(c), static_cast<char>(255 - c)};
    std::string expected;
    for (int c = 0; c < 256; ++c) {
        expected +=
            static_cast<char>(hexDigitValue(static_cast<char>(c)) << 4 | hexDigitValue(static_cast<char>(255 - c)));
    }
    EXPECT_EQ(decodeWith(GetParam(), everyCharacter), expected);
}

TEST_P(HexDecodeKernel, EncodeThenDecodeGivesTheBytesBack) {
    std::mt19937 random(7);
    // hexEncode writes only digits and an even length, so decoding its output must give the bytes
    // back exactly.
    for (std::size_t length = 0; length < 300; length += 1 + length / 8) {
        const std::string bytes = testing::randomBytes(random, length);
        EXPECT_EQ(decodeWith(GetParam(), hexEncode(bytes)), bytes) << "length " << length;
    }
}

QORVANE_KERNEL_TESTS(HexDecodeKernel, hex::allKernels);

struct IntCase {
    std::string text;
    std::int64_t value;
};

class HexToInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(HexToInt, ReadsASignedNumberFromTheStart) { EXPECT_EQ(hexToInt(GetParam().text), GetParam().value); }

// hexToInt reads an optional sign, then hex digits up to the first non-digit. A "0x" prefix is
// accepted but "0X" is not, a lone "-" gives 0, and seventeen F digits give -1.
INSTANTIATE_TEST_SUITE_P(Cases, HexToInt,
                         ::testing::Values(IntCase{"", 0}, IntCase{"F", 15}, IntCase{"a", 10}, IntCase{"-1", -1},
                                           IntCase{"+1f", 31}, IntCase{"0x1A", 26}, IntCase{"0X1A", 0}, IntCase{"Z", 0},
                                           IntCase{"12G4", 0x12}, IntCase{"-", 0}, IntCase{"FFFFFFFFFFFFFFFFF", -1}));

}  // namespace
}  // namespace qorvane

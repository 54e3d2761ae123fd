/*
 * Checks the MD5 routines against known uppercase hex digests. A parameterized suite compares
 * `md5HexOf` on each input with its expected digest, and two instantiations feed it cases. A
 * separate test checks that feeding an `Md5Context` in pieces finishes with the same digest as one
 * update of the whole input.
 */
#include "digest/md5.h"

#include <gtest/gtest.h>

#include <random>

#include "test_fixtures.h"

namespace qorvane {
namespace {

// One input and the uppercase hex digest `md5HexOf` must return for it.
struct Md5Case {
    std::string input;
    std::string digest;
};

class Md5 : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5, GivesTheRfc1321DigestInUpperCase) { EXPECT_EQ(md5HexOf(GetParam().input), GetParam().digest); }

// The RFC 1321 test suite, then lengths on both sides of the point where the
// finishing step needs a block of its own.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5,
    ::testing::Values(Md5Case{"", "D41D8CD98F00B204E9800998ECF8427E"}, Md5Case{"a", "0CC175B9C0F1B6A831C399E269772661"},
                      Md5Case{"abc", "900150983CD24FB0D6963F7D28E17F72"},
                      Md5Case{"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
                      Md5Case{"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
                      Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                              "D174AB98D277D9F5A5611C2C9F419D9F"},
                      Md5Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                              "57EDF4A22BE3C955AC49DA2E2107B67A"}));

// MD5 pads a message with one 0x80 byte and an 8-byte length. So 55 bytes fill one 64-byte block
// exactly (55 + 1 + 8 = 64), while 56 bytes need a second block (56 + 1 + 8 = 65). The 63, 64, 65
// and 128 cases sit at and around whole-block lengths.
INSTANTIATE_TEST_SUITE_P(FinishingBoundaries, Md5,
                         ::testing::Values(Md5Case{std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
                                           Md5Case{std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
                                           Md5Case{std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
                                           Md5Case{std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
                                           Md5Case{std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
                                           Md5Case{std::string(128, 'a'), "E510683B3F5FFE4093D021808BC6FF70"}));

TEST(Md5Context, PiecewiseUpdatesEqualOneShot) {
    // The fixed seed gives the same 300 bytes on every run, so a failure repeats.
    std::mt19937 random(3);
    const std::string bytes = testing::randomBytes(random, 300);
    // Each piece size cuts the 64-byte blocks differently. With 65, the pieces are 65, 65, 65, 65
    // and 40, because `substr` clamps the last piece to the 260..300 remainder.
    for (std::size_t piece : {1u, 7u, 55u, 64u, 65u}) {
        Md5Context context;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            md5Update(context, std::string_view(bytes).substr(at, piece));
        Md5Context whole;
        md5Update(whole, bytes);
        // The message names the piece size that gave a different digest.
        EXPECT_EQ(md5Finish(context), md5Finish(whole)) << "pieces of " << piece;
    }
}

}  // namespace
}  // namespace qorvane

#include "random/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace qorvane {
namespace {

TEST(Random, BytesAreNeverZero) {
    for (int i = 0; i < 100000; ++i) ASSERT_NE(randomByte(), 0);
}

TEST(Random, StaysInsideTheRangeIncludingTheFullIntegerRange) {
    for (int i = 0; i < 10000; ++i) {
        const auto small = randomInRange(-3, 4);
        ASSERT_GE(small, -3);
        ASSERT_LE(small, 4);
        ASSERT_EQ(randomInRange(9, 9), 9);
        // Must not divide by a span that wrapped to zero.
        (void)randomInRange(INT32_MIN, INT32_MAX);
    }
}

TEST(Random, DrawsVaryOverTime) {
    // The counter moves between calls, so a run of draws is not one value.
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(randomByte());
    EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace qorvane

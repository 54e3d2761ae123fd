#include "random/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

namespace qorvane {
namespace {

TEST(Random, BytesAreNeverZero) {
    for (int i = 0; i < 100000; ++i) ASSERT_NE(randomByte(), 0);
}

// Ranges small and large, at the ends of the 32-bit integers: every draw
// stays inside, and the draws of a range wider than half of them vary. (A
// narrow range's draws may not: the counter they come from can move in
// steps of a fixed size, 21 ticks on some virtual machines.)
TEST(Random, StaysInsideTheRangeIncludingTheFullIntegerRange) {
    struct Range {
        std::int32_t lo;
        std::int32_t hi;
    };
    const Range ranges[] = {{-3, 4},
                            {9, 9},
                            {INT32_MIN, INT32_MIN + 2},
                            {INT32_MAX - 2, INT32_MAX},
                            {INT32_MIN, -1},
                            {0, INT32_MAX},
                            {-1, INT32_MAX},
                            {INT32_MIN, 0},
                            {INT32_MIN, INT32_MAX}};
    for (const Range& range : ranges) {
        std::set<std::int32_t> seen;
        for (int i = 0; i < 10000; ++i) {
            const std::int32_t value = randomInRange(range.lo, range.hi);
            ASSERT_GE(value, range.lo) << range.lo << " .. " << range.hi;
            ASSERT_LE(value, range.hi) << range.lo << " .. " << range.hi;
            seen.insert(value);
        }
        const std::int64_t span = std::int64_t{range.hi} - range.lo + 1;
        if (span >= std::int64_t{1} << 31) {
            EXPECT_GT(seen.size(), 1u) << range.lo << " .. " << range.hi;
        }
    }
}

// The full range of 32-bit integers, whose span does not fit in 32 bits,
// is the whole of it: draws reach both signs. The draws come from a counter
// that moves with time, so the sign of one changes only every so many
// draws; the bound on their number is far above that.
TEST(Random, TheFullIntegerRangeReachesBothSigns) {
    bool negative = false;
    bool positive = false;
    for (long i = 0; i < (1L << 28) && !(negative && positive); ++i) {
        const std::int32_t value = randomInRange(INT32_MIN, INT32_MAX);
        negative = negative || value < 0;
        positive = positive || value > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(Random, DrawsVaryOverTime) {
    // The counter moves between calls, so a run of draws is not one value.
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(randomByte());
    EXPECT_GT(seen.size(), 1u);
}

}  // namespace
}  // namespace qorvane

// Memory for piped input: huge pages are asked for only where the kernel
// grants them without compacting memory in the faulting thread.
#include "cli/reserved_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorvane::cli {
namespace {

TEST(HugePages, AskedForOnlyWhereTheKernelDoesNotStallForThem) {
    const struct {
        const char* setting;
        bool asked;
    } cases[] = {
        {"always defer defer+madvise [madvise] never", false},
        {"[always] defer defer+madvise madvise never", false},
        {"always defer [defer+madvise] madvise never", false},
        {"always [defer] defer+madvise madvise never", true},
        {"always defer defer+madvise madvise [never]", true},
        {"", false},
        {"defer", false},  // nothing chosen
        {"] defer [", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hugePagesWithoutStall(c.setting), c.asked) << c.setting;
}

TEST(ReservedMemory, TakesWhatIsWrittenAndGivesItBack) {
    ReservedMemory memory(64 << 20);
    ASSERT_TRUE(memory.valid());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data()) % (2 << 20), 0u);
    std::memset(memory.data() + (32 << 20), 'x', 1 << 20);
    EXPECT_EQ(memory.data()[(33 << 20) - 1], 'x');
    memory.release();
    EXPECT_FALSE(memory.valid());
}

}  // namespace
}  // namespace qorvane::cli

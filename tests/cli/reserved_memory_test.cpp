// Memory for piped input: huge pages are asked for only where the kernel
// grants them without compacting memory in the faulting thread.
#include "cli/reserved_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qorvane::cli {
namespace {

// The word in brackets is the setting in effect: only "defer" and "never" give true. A setting
// with no bracketed word, or with the brackets reversed, gives false.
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

// 64 MiB is reserved and must start on a 2 MiB boundary. One MiB of 'x' is written from offset 32
// MiB, so byte (33 << 20) - 1 is the last one written. After release, valid() turns false.
TEST(ReservedMemory, TakesWhatIsWrittenAndGivesItBack) {
    ReservedMemory memory(64 << 20);
    ASSERT_TRUE(memory.valid());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data()) % (2 << 20), 0u);
    std::memset(memory.data() + (32 << 20), 'x', 1 << 20);
    EXPECT_EQ(memory.data()[(33 << 20) - 1], 'x');
    memory.release();
    EXPECT_FALSE(memory.valid());
}

// The limit of a cgroup, read from a tree of the test's own laid out as
// /sys/fs/cgroup is: version 1's memory controller at memory/, version 2
// at the root or, beside version 1, at unified/.
TEST(CgroupMemoryLimit, IsTheLeastOfTheGroupAndTheGroupsAboveIt) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent test runs from sharing one tree.
    const fs::path root = fs::temp_directory_path() / ("qorvane-cgroup-" + std::to_string(::getpid()));
    const auto set = [&](const std::string& file, const std::string& value) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << value << "\n";
    };
    // The result expected when no limit is found: "max", missing files, or no memory controller at
    // all. A v1 limit as large as 9223372036854771712 is still returned as it stands.
    constexpr std::uint64_t kNone = UINT64_MAX;
    // Each line of the groups text reads hierarchy:controllers:path. Here the memory controller
    // sits at /trial/run, and "0::/" is the version 2 line. In "v1 group under a smaller one", the
    // 104857600 at /trial wins over the 209715200 below it.
    const std::string v1 = "9:name=systemd:/\n4:memory:/trial/run\n3:cpuset:/\n0::/\n";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string groups;
        std::uint64_t limit;
    } cases[] = {
        {"v1 group", {{"memory/trial/run/memory.limit_in_bytes", "209715200"}}, v1, 209715200},
        {"v1 group under a smaller one",
         {{"memory/trial/run/memory.limit_in_bytes", "209715200"}, {"memory/trial/memory.limit_in_bytes", "104857600"}},
         v1,
         104857600},
        {"v1 unlimited", {{"memory/trial/run/memory.limit_in_bytes", "9223372036854771712"}}, v1, 9223372036854771712u},
        {"v1 controllers joined",
         {{"memory/trial/memory.limit_in_bytes", "300000000"}},
         "5:cpu,memory:/trial\n",
         300000000},
        {"v1 other controllers only", {{"memory/trial/memory.limit_in_bytes", "300000000"}}, "5:cpu:/trial\n", kNone},
        {"v2", {{"user/app/memory.max", "400000000"}, {"user/memory.max", "max"}}, "0::/user/app\n", 400000000},
        {"v2 at unified", {{"unified/app/memory.max", "500000000"}}, "0::/app\n", 500000000},
        {"v2 none", {{"app/memory.max", "max"}}, "0::/app\n", kNone},
        {"no files", {}, v1, kNone},
        {"nothing said", {}, "", kNone},
    };
    for (const auto& c : cases) {
        // The tree is rebuilt for each case, so that files from one case never answer for the
        // next.
        fs::remove_all(root);
        fs::create_directories(root);
        for (const auto& [file, value] : c.files) set(file, value);
        EXPECT_EQ(cgroupMemoryLimit(root.string(), c.groups), c.limit) << c.name;
    }
    // The temporary tree is removed once all cases have run.
    fs::remove_all(root);
}

}  // namespace
}  // namespace qorvane::cli

#include "cli/worker.h"

#include <sched.h>

#include <thread>

namespace qorvane::cli {

namespace {

// Shorter inputs are worked on in one pass: a half then takes about a
// millisecond, and a thread's start and the halves' joining are no longer
// small beside it.
constexpr std::uint64_t kSplitFrom = std::uint64_t{4} << 20;

unsigned coresToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

}  // namespace

std::uint64_t splitPoint(const Source& input) {
    if ((input.spooled() && !input.inMemory()) || input.size() < kSplitFrom || coresToRunOn() < 2) return 0;
    return input.size() / 2;
}

}  // namespace qorvane::cli

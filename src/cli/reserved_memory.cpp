#include "cli/reserved_memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace qorvane::cli {

namespace {

constexpr std::uint64_t kLeast = std::uint64_t{16} << 20;

// The limit of the process's cgroup (version 2), if it has one.
std::uint64_t cgroupLimit() {
    std::uint64_t limit = UINT64_MAX;
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        if (line.rfind("0::", 0) != 0) continue;
        std::ifstream max("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
        std::uint64_t value = 0;
        if (max >> value) limit = value;  // "max" reads as no number: no limit
    }
    return limit;
}

}  // namespace

bool hugePagesWithoutStall(std::string_view defrag) {
    const auto open = defrag.find('['), close = defrag.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    const std::string_view chosen = defrag.substr(open + 1, close - open - 1);
    return chosen == "defer" || chosen == "never";
}

std::size_t memoryForInput() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    std::uint64_t memory = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    memory = std::min(memory, cgroupLimit());
    struct rlimit addresses {};
    if (::getrlimit(RLIMIT_AS, &addresses) == 0 && addresses.rlim_cur != RLIM_INFINITY) {
        memory = std::min<std::uint64_t>(memory, addresses.rlim_cur);
    }
    const std::uint64_t bound = std::max(memory / 8, kLeast);
    return static_cast<std::size_t>(std::min<std::uint64_t>(bound, SIZE_MAX / 2));
}

// A huge page is only used where the memory starts at a multiple of its
// size: the reservation is a huge page longer, and the memory starts at the
// first such multiple in it.
ReservedMemory::ReservedMemory(std::size_t capacity) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const std::size_t size = capacity + kHugePage;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) return;
    mapped_ = at;
    mappedSize_ = size;
    data_ = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(at) + kHugePage - 1) & ~(kHugePage - 1));
    capacity_ = capacity;
#ifdef MADV_HUGEPAGE
    // Only a wish: where refused, small pages work the same. Where the
    // system would compact memory to grant it, a fault may wait for that:
    // on a machine whose memory is full of page cache, a 500 MiB input took
    // two to five times as long to come in as in small pages.
    std::ifstream defrag("/sys/kernel/mm/transparent_hugepage/defrag");
    std::string setting;
    if (std::getline(defrag, setting) && hugePagesWithoutStall(setting)) ::madvise(data_, capacity_, MADV_HUGEPAGE);
#endif
}

void ReservedMemory::release() {
    if (mapped_ != nullptr) ::munmap(mapped_, mappedSize_);
    mapped_ = nullptr;
    mappedSize_ = 0;
    data_ = nullptr;
    capacity_ = 0;
}

}  // namespace qorvane::cli

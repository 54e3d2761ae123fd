#include "cli/reserved_memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace qorvane::cli {

namespace {

constexpr std::uint64_t kLeast = std::uint64_t{16} << 20;

// The least limit that the files named `file` in `folder` and in the
// folders above it, up to `root`, hold; "max" (version 2's none) is no number.
std::uint64_t leastLimitUp(const std::string& root, std::string folder, const char* file) {
    std::uint64_t limit = UINT64_MAX;
    for (;;) {
        std::ifstream in(root + folder + (folder.ends_with('/') ? "" : "/") + file);
        std::uint64_t value = 0;
        if (in >> value) limit = std::min(limit, value);
        const auto slash = folder.find_last_of('/');
        if (folder.size() <= 1 || slash == std::string::npos) return limit;
        folder.resize(slash == 0 ? 1 : slash);
    }
}

// Whether a list of controllers, "cpu,memory", holds the memory one.
bool namesMemory(std::string_view controllers) {
    for (;;) {
        const auto comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory") return true;
        if (comma == std::string_view::npos) return false;
        controllers.remove_prefix(comma + 1);
    }
}

}  // namespace

std::uint64_t cgroupMemoryLimit(const std::string& root, std::string_view groups) {
    std::uint64_t limit = UINT64_MAX;
    // Lines of "hierarchy:controllers:path": version 2's is "0::path".
    while (!groups.empty()) {
        const auto end = groups.find('\n');
        const std::string_view line = groups.substr(0, end);
        groups.remove_prefix(end == std::string_view::npos ? groups.size() : end + 1);
        const auto first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (path.empty() || path[0] != '/') continue;
        if (line.substr(0, first) == "0" && controllers.empty()) {
            // Mounted at the root, or beside version 1's at root/unified.
            limit = std::min(
                {limit, leastLimitUp(root, path, "memory.max"), leastLimitUp(root + "/unified", path, "memory.max")});
        } else if (namesMemory(controllers)) {
            limit = std::min(limit, leastLimitUp(root + "/memory", path, "memory.limit_in_bytes"));
        }
    }
    return limit;
}

bool hugePagesWithoutStall(std::string_view defrag) {
    const auto open = defrag.find('['), close = defrag.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    const std::string_view chosen = defrag.substr(open + 1, close - open - 1);
    return chosen == "defer" || chosen == "never";
}

std::size_t memoryForInput() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    std::uint64_t memory = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    std::ifstream groups("/proc/self/cgroup");
    const std::string lines{std::istreambuf_iterator<char>(groups), std::istreambuf_iterator<char>()};
    memory = std::min(memory, cgroupMemoryLimit("/sys/fs/cgroup", lines));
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

void ReservedMemory::populateUpTo(std::size_t size) {
    constexpr std::size_t kStretch = std::size_t{16} << 20;
    if (size <= populated_ || populated_ >= capacity_) return;
    // The stretch ahead is as long as what came before it, up to kStretch:
    // a short input takes about the pages it fills, not a whole stretch.
    // It ends at a page, where the next one starts.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGE_SIZE));
    const std::size_t ahead = populated_ + std::min(kStretch, std::max(size - populated_, populated_));
    const std::size_t to = std::min(capacity_, (std::max(size, ahead) + page - 1) / page * page);
#ifdef MADV_POPULATE_WRITE
    // Refused (a kernel before 5.14, too little memory): the pages then
    // come as they are written, as they would anyway.
    if (::madvise(data_ + populated_, to - populated_, MADV_POPULATE_WRITE) != 0) {
        populated_ = capacity_;
        return;
    }
#endif
    populated_ = to;
}

void ReservedMemory::release() {
    if (mapped_ != nullptr) ::munmap(mapped_, mappedSize_);
    mapped_ = nullptr;
    mappedSize_ = 0;
    data_ = nullptr;
    capacity_ = 0;
    populated_ = 0;
}

}  // namespace qorvane::cli

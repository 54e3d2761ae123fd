#include "platform/buffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qorvane {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Advises huge pages for the whole 2 MiB pages inside [data, data + size).
// Only advice: where the system declines, the buffer works the same.
void adviseHugePages(char* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data, (void)size;
#endif
}

}  // namespace

std::string zeroedBuffer(std::size_t size) {
    std::string buffer;
    if (size >= 2 * kHugePage) {
        buffer.reserve(size);  // allocated, not yet touched
        adviseHugePages(buffer.data(), size);
    }
    buffer.resize(size);
    return buffer;
}

}  // namespace qorvane

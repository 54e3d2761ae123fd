// Preloaded into qorvane-cli by a test: an anonymous mapping of 16 MiB or
// more is refused, as a process short of address space (ulimit -v) sees it,
// so that the test sees where a piped input goes when memory cannot hold it.
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

void* mapUnlessLarge(void* at, std::size_t size, int protection, int flags, int fd, off_t offset) {
    if ((flags & MAP_ANONYMOUS) != 0 && size >= (std::size_t{16} << 20)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(::syscall(SYS_mmap, at, size, protection, flags, fd, offset));
}

}  // namespace

extern "C" void* mmap(void* at, std::size_t size, int protection, int flags, int fd, off_t offset) {
    return mapUnlessLarge(at, size, protection, flags, fd, offset);
}

extern "C" void* mmap64(void* at, std::size_t size, int protection, int flags, int fd, off_t offset) {
    return mapUnlessLarge(at, size, protection, flags, fd, offset);
}

// Preloaded into qorvane-cli by a test: a thread other than the first gets
// no block of a megabyte or more, as a process short of memory (ulimit -v)
// may not, so that the test sees what qorvane-cli does where it has too
// little memory for a second half.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size) {
    if (size >= (std::size_t{1} << 20) && ::syscall(SYS_gettid) != ::getpid()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

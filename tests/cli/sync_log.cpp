// Preloaded into qorvane-cli by a test: writes a line for each fsync and
// rename the program makes, in order, to the file that QORVANE_SYNC_LOG
// names ("fsync PATH", "rename TO"), so that the test sees what reaches the
// disk before what.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void note(const std::string& line) {
    const int saved = errno;
    if (const char* log = std::getenv("QORVANE_SYNC_LOG")) {
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string text = line + "\n";
            if (::write(fd, text.data(), text.size()) < 0) {
            }
            ::close(fd);
        }
    }
    errno = saved;
}

std::string pathOf(int fd) {
    char path[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

}  // namespace

extern "C" int fsync(int fd) {
    note("fsync " + pathOf(fd));
    return reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"))(fd);
}

extern "C" int rename(const char* from, const char* to) {
    const int done = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"))(from, to);
    if (done == 0) note(std::string("rename ") + to);
    return done;
}

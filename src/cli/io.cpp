#include "cli/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/failure.h"

namespace qorvane::cli {

void writeAll(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), std::min(bytes.size(), std::size_t{1} << 30));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw systemFailure("cannot write", name);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void widenPipe(int fd) {
    constexpr int kRoom = 1 << 20;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    if (::fcntl(fd, F_GETPIPE_SZ) < kRoom) ::fcntl(fd, F_SETPIPE_SZ, kRoom);
}

}  // namespace qorvane::cli

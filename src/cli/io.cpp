#include "cli/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "cli/failure.h"
#include "cli/signals.h"

namespace qorvane::cli {

void takeClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, since those below are taken.
        const int standIn = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (standIn >= 0 && standIn != fd) {
            ::dup2(standIn, fd);
            ::close(standIn);
        }
    }
}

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

// A short name in the folder, free when it was chosen: it fits beside any
// legal file name.
std::string freeName(const std::string& folder) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string name = folder + "/.qv";
    for (int i = 0; i < 8; ++i) name += letters[device() % (sizeof letters - 1)];
    return name;
}

// A new file in the folder, opened with `access` (O_WRONLY or O_RDWR):
// unnamed where the file system allows, else under a short name that is
// removed on every way out (signals included: they are held back until the
// handler knows the name), given in `temporaryName`. -1 on failure.
int newFileIn(const std::string& folder, int access, std::string& temporaryName) {
    int fd = ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    const signals::Held held;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        temporaryName = freeName(folder);
        fd = ::open(temporaryName.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) {
        signals::removeOnSignal(temporaryName);
    } else {
        temporaryName.clear();
    }
    return fd;
}

}  // namespace qorvane::cli

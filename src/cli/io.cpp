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
        // Where another number came back, that file is moved onto fd and the extra number closed.
        if (standIn >= 0 && standIn != fd) {
            ::dup2(standIn, fd);
            ::close(standIn);
        }
    }
}

ssize_t tryRead(int fd, char* into, std::size_t size, std::optional<std::uint64_t> at) {
    std::size_t got = 0;
    while (got < size) {
        // With an offset, each piece is read at *at plus what has come so far; pread leaves the
        // file position alone.
        const ssize_t n = at ? ::pread(fd, into + got, size - got, static_cast<off_t>(*at + got))
                             : ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::size_t readUpTo(int fd, char* into, std::size_t size, const std::string& name, std::optional<std::uint64_t> at) {
    const ssize_t got = tryRead(fd, into, size, at);
    if (got < 0) throw systemFailure("cannot read", name);
    return static_cast<std::size_t>(got);
}

bool tryWrite(int fd, std::string_view bytes, std::optional<std::uint64_t> at) {
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), std::size_t{1} << 30);
        const ssize_t put =
            at ? ::pwrite(fd, bytes.data(), size, static_cast<off_t>(*at)) : ::write(fd, bytes.data(), size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
        // pwrite does not advance the position, so the offset is moved forward by hand.
        if (at) *at += static_cast<std::uint64_t>(put);
    }
    return true;
}

void writeAll(int fd, std::string_view bytes, const std::string& name) {
    if (!tryWrite(fd, bytes)) throw systemFailure("cannot write", name);
}

void widenPipe(int fd) {
    constexpr int kRoom = 1 << 20;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    // Only enlarges; a pipe already at a mebibyte or more is left as it is.
    if (::fcntl(fd, F_GETPIPE_SZ) < kRoom) ::fcntl(fd, F_SETPIPE_SZ, kRoom);
}

std::string freeName(const std::string& folder) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string name = folder + "/.qv";
    // Eight picks from 36 characters; the minus one leaves out the closing NUL.
    for (int i = 0; i < 8; ++i) name += letters[device() % (sizeof letters - 1)];
    return name;
}

TemporaryName::TemporaryName(std::string path) : path_(std::move(path)) { signals::removeOnSignal(path_); }

TemporaryName& TemporaryName::operator=(TemporaryName&& other) noexcept {
    if (this != &other) {
        // Removes this object's own file before taking the other's name.
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TemporaryName::remove() {
    if (path_.empty()) return;
    const signals::Held held;  // no signal finds the name known and the file gone
    ::unlink(path_.c_str());
    // The file is gone, so the name is dropped from the handlers too.
    keep();
}

void TemporaryName::keep() {
    if (path_.empty()) return;
    signals::forget(path_);
    path_.clear();
}

Descriptor newFileIn(const std::string& folder, int access, TemporaryName& name) {
    Descriptor fd(::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0600));
    // Returns an unnamed file, or any error other than those meaning the folder's file system
    // offers no unnamed files.
    if (fd.valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // Held from before the file is made until its name is known to the handlers.
    const signals::Held held;
    // Tries up to 100 random names; a taken name (EEXIST) tries again, and any other error stops.
    for (int tries = 0; tries < 100 && !fd.valid(); ++tries) {
        std::string path = freeName(folder);
        fd = Descriptor(::open(path.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.valid()) {
            // The name is handed over only for a file actually made, while signals are still held.
            name = TemporaryName(std::move(path));
        } else if (errno != EEXIST) {
            break;
        }
    }
    return fd;
}

}  // namespace qorvane::cli

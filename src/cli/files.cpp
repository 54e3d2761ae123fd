#include "cli/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "values/buffer.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

Failure systemFailure(const std::string& what, const std::string& name) {
    return Failure{2, what + " " + name + ": " + std::strerror(errno)};
}

// Reads until end of file into `buffer`, growing it as needed.
void readInto(int fd, std::string& buffer, const std::string& name) {
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size()) buffer.resize(buffer.size() + std::max(kBlock, buffer.size()));
        const ssize_t got = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw systemFailure("cannot read", name);
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    buffer.resize(used);
}

void writeFully(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), std::min(bytes.size(), std::size_t{1} << 30));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw systemFailure("cannot write", name);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

}  // namespace

std::string readAll(const std::optional<std::string>& path) {
    const std::string name = path ? *path : "standard input";
    const int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (fd < 0) throw systemFailure("cannot open", name);
    std::string buffer;
    try {
        struct stat info {};
        const bool known = ::fstat(fd, &info) == 0;
        if (known && S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            throw systemFailure("cannot read", name);
        }
        // A regular file's size is known: one buffer of that size, one byte
        // more so that the end is seen without growing it.
        if (known && S_ISREG(info.st_mode)) buffer = zeroedBuffer(static_cast<std::size_t>(info.st_size) + 1);
        readInto(fd, buffer, name);
    } catch (...) {
        if (path) ::close(fd);
        throw;
    }
    if (path) ::close(fd);
    return buffer;
}

void writeAll(const std::optional<std::string>& path, const std::vector<std::string_view>& pieces) {
    if (!path) {
        for (const auto piece : pieces) writeFully(STDOUT_FILENO, piece, "standard output");
        return;
    }
    std::string temporary = *path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw systemFailure("cannot create a file beside", *path);
    try {
        for (const auto piece : pieces) writeFully(fd, piece, temporary);
        if (::fsync(fd) != 0) throw systemFailure("cannot write", temporary);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    const bool closed = ::close(fd) == 0;
    if (!closed || ::rename(temporary.c_str(), path->c_str()) != 0) {
        const Failure failure = systemFailure(closed ? "cannot replace" : "cannot write", closed ? *path : temporary);
        ::unlink(temporary.c_str());
        throw failure;
    }
}

}  // namespace qorvane::cli

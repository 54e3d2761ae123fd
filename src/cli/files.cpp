/*
 * Loads a run's input and writes its output. Input::open maps a nonempty regular file privately,
 * so its bytes can change without reaching the file, and otherwise reads it all into an owned
 * string. Output writes a named file under a temporary name beside it, and only commit() syncs,
 * closes and renames that file over the target; until then the destructor removes it. Standard
 * input and output are never closed here.
 */
#include "cli/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>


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
        // The buffer grows only when full, by the larger of 1 MiB and its current size: 0 becomes
        // 1 MiB, then 2, then 4, doubling from there.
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
        // Each call is capped at 1 GiB; a short write just moves the view forward and loops.
        const ssize_t put = ::write(fd, bytes.data(), std::min(bytes.size(), std::size_t{1} << 30));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw systemFailure("cannot write", name);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

}  // namespace

Input Input::open(const std::optional<std::string>& path) {
    const std::string name = path ? *path : "standard input";
    // Standard input is used as it stands; only a descriptor opened here is closed below.
    const int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (fd < 0) throw systemFailure("cannot open", name);
    Input input;
    try {
        struct stat info {};
        // Where fstat fails, the kind of file is unknown and the input is read, not mapped.
        const bool known = ::fstat(fd, &info) == 0;
        if (known && S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            throw systemFailure("cannot read", name);
        }
        if (known && S_ISREG(info.st_mode) && info.st_size > 0) {
            const auto length = static_cast<std::size_t>(info.st_size);
            // A writable private mapping copies pages on change, so edits stay in this process;
            // where mapping fails, the read below takes over.
            void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
#ifdef MADV_POPULATE_READ
                // Maps the whole file at once instead of page by page as it is
                // first read; where the kernel declines, the faults come later.
                ::madvise(at, length, MADV_POPULATE_READ);
#endif
                input.mapped_ = static_cast<char*>(at);
                // mappedLength_ keeps the mapped size for munmap even after shrink() lowers size_.
                input.mappedLength_ = input.size_ = length;
            }
        }
        if (input.mapped_ == nullptr) {
            readInto(fd, input.owned_, name);
            input.size_ = input.owned_.size();
        }
    } catch (...) {
        if (path) ::close(fd);
        throw;
    }
    if (path) ::close(fd);
    return input;
}

Input::Input(Input&& other) noexcept
    : owned_(std::move(other.owned_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mappedLength_(std::exchange(other.mappedLength_, 0)),
      size_(std::exchange(other.size_, 0)) {}

Input::~Input() {
    if (mapped_ != nullptr) ::munmap(mapped_, mappedLength_);
}

// The temporary Input lives until the copy is made, then unmaps or frees its bytes.
std::string readAll(const std::optional<std::string>& path) { return std::string(Input::open(path).view()); }

Output Output::open(const std::optional<std::string>& path) {
    Output output;
    output.path_ = path;
    if (!path) {
        output.fd_ = STDOUT_FILENO;
        return output;
    }
    // mkstemp fills in the X's in place, so the temporary sits in the target's folder and rename
    // replaces the target within one file system.
    output.temporary_ = *path + ".XXXXXX";
    output.fd_ = ::mkstemp(output.temporary_.data());
    if (output.fd_ < 0) throw systemFailure("cannot create a file beside", *path);
    return output;
}

Output::Output(Output&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      committed_(std::exchange(other.committed_, true)) {}

Output::~Output() {
    if (!path_ || fd_ < 0) return;
    ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void Output::write(std::string_view bytes) { writeFully(fd_, bytes, path_ ? temporary_ : "standard output"); }

void Output::commit() {
    if (!path_) return;
    // Syncs before renaming, so the bytes are on disk before the name moves to them.
    if (::fsync(fd_) != 0) throw systemFailure("cannot write", temporary_);
    // Taken first, so that the destructor does not close it again, whatever close reports.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        // The failure is built before unlink, which can change errno.
        const Failure failure = systemFailure("cannot write", temporary_);
        ::unlink(temporary_.c_str());
        throw failure;
    }
    if (::rename(temporary_.c_str(), path_->c_str()) != 0) {
        const Failure failure = systemFailure("cannot replace", *path_);
        ::unlink(temporary_.c_str());
        throw failure;
    }
    committed_ = true;
}

}  // namespace qorvane::cli

#include "cli/source.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/failure.h"
#include "cli/io.h"

namespace qorvane::cli {

namespace {

constexpr std::size_t kSpoolPiece = std::size_t{1} << 20;

// An unnamed file in the temporary folder, gone once it is closed. Where
// the file system makes it with a name, the name goes at once.
Descriptor unnamedTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    TemporaryName name;
    Descriptor fd = newFileIn(dir, O_RDWR, name);
    if (!fd.valid()) throw systemFailure("cannot create a temporary file in", dir);
    name.remove();
    return fd;
}

// Files of /proc and /sys: their size says nothing of what reading them gives.
bool sizeIsNotContent(int fd, const struct stat& info) {
    if (info.st_size == 0) return true;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC || fs.f_type == DEBUGFS_MAGIC ||
           fs.f_type == TRACEFS_MAGIC;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

Source Source::open(const std::optional<std::string>& path, const Spooling& spooling) {
    Source source;
    source.name_ = path ? *path : "standard input";
    source.isStandardInput_ = !path;
    // A named input that is spooled is closed once it has been read to its end.
    Descriptor named(path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1);
    source.fd_ = path ? named.get() : STDIN_FILENO;
    if (source.fd_ < 0) throw systemFailure("cannot open", source.name_);
    if (::fstat(source.fd_, &source.opened_) != 0) throw systemFailure("cannot read", source.name_);
    if (S_ISDIR(source.opened_.st_mode)) {
        errno = EISDIR;
        throw systemFailure("cannot read", source.name_);
    }
    if (S_ISREG(source.opened_.st_mode) && !sizeIsNotContent(source.fd_, source.opened_)) {
        // Standard input may have been read in part already: it starts where it stands.
        const off_t at = source.isStandardInput_ ? ::lseek(source.fd_, 0, SEEK_CUR) : 0;
        source.start_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
        const auto size = static_cast<std::uint64_t>(source.opened_.st_size);
        source.size_ = size > source.start_ ? size - source.start_ : 0;
        source.file_ = std::move(named);
    } else {
        source.spool(source.fd_, spooling);
    }
    return source;
}

// Reads all of the input, in memory while it fits (memoryForInput), else
// into an unnamed temporary file; each piece goes to `spooling` as it comes.
// In memory, a piece is read where it is kept.
void Source::spool(int from, const Spooling& spooling) {
    spooled_ = true;
    memory_ = ReservedMemory(memoryForInput());
    inMemory_ = memory_.valid();
    if (!inMemory_) {
        // No room in memory (ulimit -v, a failed mmap): the input goes to a
        // temporary file from its first byte, and is never written back into itself.
        file_ = unnamedTemporaryFile();
        fd_ = file_.get();
    }
    widenPipe(from);
    std::vector<char> piece;
    for (bool ended = false; !ended;) {
        if (inMemory_ && size_ + kSpoolPiece > memory_.capacity()) {
            file_ = unnamedTemporaryFile();
            fd_ = file_.get();
            writeAll(fd_, std::string_view(memory_.data(), static_cast<std::size_t>(size_)), "a temporary file");
            memory_.release();
            inMemory_ = false;
        }
        if (!inMemory_ && piece.empty()) piece.resize(kSpoolPiece);
        char* into = inMemory_ ? memory_.data() + size_ : piece.data();
        const std::size_t n = readUpTo(from, into, kSpoolPiece, name_);
        ended = n < kSpoolPiece;
        if (n == 0) break;
        const std::string_view got(into, n);
        if (spooling) spooling(got);
        if (!inMemory_) writeAll(fd_, got, "a temporary file");
        size_ += n;
    }
}

void Source::read(std::uint64_t offset, char* to, std::size_t count) const {
    if (inMemory_) {
        std::memcpy(to, memory_.data() + offset, count);
        return;
    }
    if (readUpTo(fd_, to, count, name_, start_ + offset) < count) throw inputChanged();  // shorter than it was
}

// Reading happens on this thread, right before the chunk is used: a thread
// that read ahead was measured no faster, as the chunk then has to travel
// from the other core's cache.
std::span<char> Source::Chunks::next() {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(end_ - offset_, kChunk));
    if (size == 0) return {};
    if (buffer_.size() < size) buffer_.resize(size);  // the first chunk is the largest
    source_.read(offset_, buffer_.data(), size);
    offset_ += size;
    return {buffer_.data(), size};
}

void Source::checkUnchanged() const {
    if (spooled_) return;
    struct stat now {};
    if (::fstat(fd_, &now) != 0 || !sameFile(now, opened_)) throw inputChanged();
}

void Source::finish() const {
    if (isStandardInput_ && !spooled_) ::lseek(fd_, static_cast<off_t>(start_ + size_), SEEK_SET);
}

}  // namespace qorvane::cli

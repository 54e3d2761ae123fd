#include "cli/source.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/failure.h"
#include "cli/io.h"
#include "cli/signals.h"

namespace qorvane::cli {

namespace {

// A spooled input stays in memory up to this size, and goes to an unnamed
// temporary file beyond it.
constexpr std::size_t kSpoolInMemory = std::size_t{16} << 20;
constexpr std::size_t kSpoolPiece = std::size_t{1} << 20;

// Reads into `buffer` until it is full or the input ends; returns how much,
// and sets `ended` at the end. At a terminal the end is one Ctrl-D, after
// which whatever is typed belongs to no one's text: the input is not read
// again once a read has said it ended.
std::size_t readSome(int fd, char* buffer, std::size_t size, const std::string& name, bool& ended) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemFailure("cannot read", name);
        if (n == 0) {
            ended = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// An unnamed file in the temporary folder, gone once it is closed. Where
// the file system makes it with a name, the name goes at once.
int unnamedTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    std::string name;
    const int fd = newFileIn(dir, O_RDWR, name);
    if (fd < 0) throw systemFailure("cannot create a temporary file in", dir);
    if (!name.empty()) {
        const signals::Held held;
        ::unlink(name.c_str());
        signals::removeOnSignal("");
    }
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

Failure systemFailure(const std::string& what, const std::string& name) {
    return Failure{kBadInput, what + " " + name + ": " + std::strerror(errno)};
}

Failure inputChanged() { return Failure{kBadInput, "the input changed while it was read"}; }

Source Source::open(const std::optional<std::string>& path, const Spooling& spooling) {
    Source source;
    source.name_ = path ? *path : "standard input";
    source.isStandardInput_ = !path;
    source.fd_ = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (source.fd_ < 0) throw systemFailure("cannot open", source.name_);
    source.ownsFd_ = path.has_value();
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
    } else {
        source.spool(source.fd_, spooling);
    }
    return source;
}

// Reads all of the input, in memory while it is short, else into an unnamed
// temporary file; each piece goes to `spooling` as it comes.
void Source::spool(int from, const Spooling& spooling) {
    spooled_ = true;
    inMemory_ = true;
    widenPipe(from);
    // A named input is closed once it has been read to its end, not when the
    // spool moves to a file: it is still being read then.
    const int closedAtEnd = ownsFd_ ? from : -1;
    std::vector<char> piece(kSpoolPiece);
    for (bool ended = false; !ended;) {
        const std::size_t n = readSome(from, piece.data(), piece.size(), name_, ended);
        if (n == 0) break;
        const std::string_view got(piece.data(), n);
        if (spooling) spooling(got);
        if (inMemory_ && memory_.size() + n > kSpoolInMemory) {
            fd_ = unnamedTemporaryFile();
            ownsFd_ = true;
            writeAll(fd_, memory_, "a temporary file");
            std::string().swap(memory_);
            inMemory_ = false;
        }
        if (inMemory_) {
            memory_.append(got);
        } else {
            writeAll(fd_, got, "a temporary file");
        }
        size_ += n;
    }
    if (closedAtEnd >= 0 && closedAtEnd != fd_) ::close(closedAtEnd);
}

Source::Source(Source&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      ownsFd_(std::exchange(other.ownsFd_, false)),
      spooled_(other.spooled_),
      inMemory_(other.inMemory_),
      isStandardInput_(other.isStandardInput_),
      start_(other.start_),
      size_(other.size_),
      opened_(other.opened_),
      name_(std::move(other.name_)),
      memory_(std::move(other.memory_)) {}

Source::~Source() {
    if (ownsFd_) ::close(fd_);
}

void Source::read(std::uint64_t offset, char* to, std::size_t count) const {
    if (inMemory_) {
        std::memcpy(to, memory_.data() + start_ + offset, count);
        return;
    }
    while (count > 0) {
        const ssize_t n = ::pread(fd_, to, count, static_cast<off_t>(start_ + offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemFailure("cannot read", name_);
        if (n == 0) throw inputChanged();  // shorter than it was
        to += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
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

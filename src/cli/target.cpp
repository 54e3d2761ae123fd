#include "cli/target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "cli/failure.h"
#include "cli/io.h"
#include "cli/signals.h"

namespace qorvane::cli {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (which may not exist yet), or
// nothing when the chain runs through /proc, whose links name open files
// rather than paths.
std::optional<std::string> finalTarget(const std::string& named) {
    std::string path = named;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (path.rfind("/proc/", 0) == 0) return std::nullopt;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) return path;
        const std::string to(link, static_cast<std::size_t>(length));
        path = to.front() == '/' ? to : folderOf(path) + "/" + to;
    }
    errno = ELOOP;
    throw systemFailure("cannot write", named);
}

// The descriptor a name stands for when it names one of the program's own
// open files: /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N.
std::optional<int> descriptorNamed(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size()) continue;
        const std::string number = path.substr(prefix.size());
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) return std::nullopt;
        const int fd = std::stoi(number);
        if (::fcntl(fd, F_GETFD) == -1) return std::nullopt;
        return fd;
    }
    return std::nullopt;
}

// Whether a new file in the folder could take the place of the old one
// there: in a sticky folder (/tmp) only the owner of the file or of the
// folder may replace it.
bool mayReplace(const std::string& folder, const struct stat& old) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return false;
    const uid_t runner = ::geteuid();
    return !(info.st_mode & S_ISVTX) || runner == 0 || old.st_uid == runner || info.st_uid == runner;
}

}  // namespace

Target Target::open(const std::optional<std::string>& path, const struct stat* input) {
    Target target;
    if (!path) {
        target.fd_ = STDOUT_FILENO;
        target.name_ = "standard output";
        widenPipe(target.fd_);
        return target;
    }
    target.name_ = *path;
    // One of the program's own open files: written through it, from where it
    // stands (and at its end, when it appends), as a shell's redirection is.
    if (const std::optional<int> fd = descriptorNamed(*path)) {
        target.fd_ = ::dup(*fd);
        if (target.fd_ < 0) throw systemFailure("cannot write", *path);
        widenPipe(target.fd_);
        return target;
    }
    struct stat info {};
    const bool exists = ::stat(path->c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        throw systemFailure("cannot write", *path);
    }
    const std::optional<std::string> final = finalTarget(*path);
    if ((exists && !S_ISREG(info.st_mode)) || !final) {
        // A device, FIFO, terminal or socket, or a file named through /proc: written into.
        target.fd_ =
            ::open(path->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (exists && S_ISREG(info.st_mode) ? O_TRUNC : 0));
        if (target.fd_ < 0) throw systemFailure("cannot write", *path);
        widenPipe(target.fd_);
        return target;
    }
    target.path_ = *final;
    const std::string folder = folderOf(target.path_);
    const std::string base = target.path_.substr(target.path_.rfind('/') + 1);
    if (base.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        throw systemFailure("cannot write", *path);
    }
    if (exists) {
        // A file the runner may not write is not replaced behind its back.
        if (::faccessat(AT_FDCWD, target.path_.c_str(), W_OK, AT_EACCESS) != 0)
            throw systemFailure("cannot write", *path);
        target.old_ = info;
    }
    if (!exists || mayReplace(folder, info)) target.fd_ = newFileIn(folder, O_WRONLY, target.temporaryName_);
    if (target.fd_ >= 0) {
        target.replaces_ = true;
        return target;
    }
    if (!exists) throw systemFailure("cannot create a file beside", *path);
    if (input != nullptr && input->st_dev == info.st_dev && input->st_ino == info.st_ino) {
        throw Failure{kBadInput, "cannot write " + *path +
                                     ": it is the input, and no new file can be made beside it to take its place"};
    }
    // No new file can be made beside it, or take its place: the file itself
    // is written, as it is by a redirection.
    target.fd_ = ::open(target.path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (target.fd_ < 0) throw systemFailure("cannot write", *path);
    return target;
}

Target::Target(Target&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      replaces_(std::exchange(other.replaces_, false)),
      path_(std::move(other.path_)),
      temporaryName_(std::move(other.temporaryName_)),
      old_(other.old_),
      committed_(other.committed_) {}

Target::~Target() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (replaces_ && !committed_ && !temporaryName_.empty()) {
        ::unlink(temporaryName_.c_str());
        signals::removeOnSignal("");
    }
}

void Target::write(std::string_view bytes) { writeAll(fd_, bytes, name_); }

void Target::commit() {
    // What the output could not take may show only as it is closed: then
    // the run fails, not exit status 0.
    if (replaces_) putInPlace();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) throw systemFailure("cannot write", name_);
    committed_ = true;
}

// The new file gets the old one's owner and mode (a new name: the mode any
// program gives a file it creates), reaches the disk, and takes its place.
void Target::putInPlace() {
    if (old_) {
        // The owner first: changing it may clear the set-user-ID bits the mode then sets again.
        if (::fchown(fd_, old_->st_uid, old_->st_gid) != 0 &&
            ::fchown(fd_, static_cast<uid_t>(-1), old_->st_gid) != 0) {
            // Giving a file away takes rights the runner may not have: it then owns the new file.
        }
        if (::fchmod(fd_, old_->st_mode & 07777) != 0) throw systemFailure("cannot set the mode of", name_);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_, 0666 & ~mask) != 0) throw systemFailure("cannot set the mode of", name_);
    }
    if (::fsync(fd_) != 0) throw systemFailure("cannot write", name_);
    const signals::Held held;  // no name is left half done
    if (temporaryName_.empty()) {
        // An unnamed file gets a name only now, and at once the target's.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int tries = 0; tries < 100 && temporaryName_.empty(); ++tries) {
            const std::string name = freeName(folderOf(path_));
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporaryName_ = name;
            } else if (errno != EEXIST) {
                throw systemFailure("cannot create a file beside", name_);
            }
        }
        if (temporaryName_.empty()) throw systemFailure("cannot create a file beside", name_);
    }
    // On failure the destructor removes the new file, once.
    if (::rename(temporaryName_.c_str(), path_.c_str()) != 0) throw systemFailure("cannot replace", name_);
    signals::removeOnSignal("");
}

}  // namespace qorvane::cli

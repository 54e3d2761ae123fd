#include "cli/target.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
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

// Whether a file is the input: the same file, of a kind that keeps what is
// written to it (a regular file, a disk) or passes it to its reader (a
// pipe). A terminal or a socket may well be input and output at once.
bool isInput(const struct stat& file, const struct stat* input) {
    const bool holds = S_ISREG(file.st_mode) || S_ISBLK(file.st_mode) || S_ISFIFO(file.st_mode);
    return holds && input != nullptr && file.st_dev == input->st_dev && file.st_ino == input->st_ino;
}

Failure isTheInput(const std::string& name) { return Failure{kBadInput, "cannot write " + name + ": it is the input"}; }

bool sameInode(const char* a, const char* b) {
    struct stat one {};
    struct stat other {};
    return ::stat(a, &one) == 0 && ::stat(b, &other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The descriptor a path stands for when it names one of the program's own
// open files: /dev/stdin, /dev/stdout, /dev/stderr, or an entry of the
// program's own folder of descriptors (/dev/fd/N, /proc/self/fd/N). One
// that is not open is refused as the system refuses it.
std::optional<int> descriptorNamed(const std::string& path, const std::string& named) {
    if (path == "/dev/stdin") return STDIN_FILENO;
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const std::string number = path.substr(path.rfind('/') + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (!sameInode(folderOf(path).c_str(), "/proc/self/fd")) return std::nullopt;
    const int fd = number.size() > 9 ? -1 : std::stoi(number);
    if (fd < 0 || ::fcntl(fd, F_GETFD) == -1) {
        errno = EBADF;
        throw systemFailure("cannot write", named);
    }
    return fd;
}

// A symbolic link that another user planted in a folder open to all (/tmp)
// is not followed, as the system's fs.protected_symlinks does not follow it
// for open(): it is followed only when it belongs to the runner or to the
// folder's owner.
void refuseForeignLink(const std::string& path, const struct stat& link, const std::string& named) {
    struct stat folder {};
    if (::stat(folderOf(path).c_str(), &folder) != 0) return;  // then nothing is made there either
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid) return;
    throw Failure{kBadInput, "cannot write " + named + ": " + (path == named ? "it" : path) +
                                 " is a symbolic link of another user in a folder all users may write to, and is not "
                                 "followed"};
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

// Where an output named by `named` goes.
struct Place {
    std::optional<int> fd;         // one of the program's own open files
    std::string path;              // else the file a chain of links ends at, which may not exist yet
    bool onlyThroughProc = false;  // a file that /proc names but no path reaches
};

// Follows the chain of symbolic links from `named`.
Place placeOf(const std::string& named) {
    Place place;
    place.path = named;
    for (int hops = 0; hops < 40; ++hops) {
        if ((place.fd = descriptorNamed(place.path, named))) return place;
        struct stat link {};
        if (::lstat(place.path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return place;
        refuseForeignLink(place.path, link, named);
        char target[PATH_MAX];
        const ssize_t length = ::readlink(place.path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return place;
        const std::string to(target, static_cast<std::size_t>(length));
        struct statfs fs {};
        if (::statfs(folderOf(place.path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
            // A link of /proc names an open file (another process's), and
            // says what path reached it: followed only when that path is
            // still the same file.
            if (to.front() != '/' || !sameInode(place.path.c_str(), to.c_str())) {
                place.onlyThroughProc = true;
                return place;
            }
            place.path = to;
            continue;
        }
        place.path = to.front() == '/' ? to : folderOf(place.path) + "/" + to;
    }
    errno = ELOOP;
    throw systemFailure("cannot write", named);
}

// Refuses an output descriptor that cannot be written or is the input.
void checkDescriptor(int fd, const std::string& name, const struct stat* input) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw systemFailure("cannot write", name);
    if (isInput(info, input)) throw isTheInput(name);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        throw systemFailure("cannot write", name);
    }
}

// Where the output goes, refusing what must not be written: the input, a
// descriptor that cannot be written, a folder, a link not to be followed.
// `info` is the file there, when there is one.
Place checkedPlace(const std::optional<std::string>& path, const struct stat* input, std::optional<struct stat>& info) {
    if (!path) {
        checkDescriptor(STDOUT_FILENO, "standard output", input);
        return Place{STDOUT_FILENO, "", false};
    }
    if (path->empty()) {
        errno = ENOENT;
        throw systemFailure("cannot write", "''");
    }
    Place place = placeOf(*path);
    if (place.fd) {
        checkDescriptor(*place.fd, *path, input);
        return place;
    }
    struct stat file {};
    if (::stat(place.path.c_str(), &file) != 0) {
        if (place.onlyThroughProc) throw systemFailure("cannot write", *path);
        return place;
    }
    info = file;
    if (S_ISDIR(file.st_mode)) {
        errno = EISDIR;
        throw systemFailure("cannot write", *path);
    }
    if (isInput(file, input)) throw isTheInput(*path);
    if (place.onlyThroughProc && S_ISREG(file.st_mode)) {
        throw Failure{kBadInput, "cannot write " + *path +
                                     ": it names a file through /proc that no path reaches, which cannot be replaced"};
    }
    return place;
}

// Makes a rename in the folder reach the disk: until then a crash may leave
// the folder naming the old file, or none. A folder the runner may write
// but not read cannot be opened to do it; a file system that keeps no
// folders to sync (EINVAL) has nothing to do. Any other failure fails the
// run, though the new file is in place by then: it may not outlast a crash.
void syncFolder(const std::string& folder, const std::string& name) {
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid() && ::fsync(fd.get()) != 0 && errno != EINVAL) throw systemFailure("cannot write", name);
}

}  // namespace

void Target::check(const std::optional<std::string>& path, const std::optional<std::string>& input) {
    struct stat in {};
    const bool known = input ? ::stat(input->c_str(), &in) == 0 : ::fstat(STDIN_FILENO, &in) == 0;
    std::optional<struct stat> info;
    checkedPlace(path, known ? &in : nullptr, info);
}

Target Target::open(const std::optional<std::string>& path, const struct stat* input) {
    Target target = reach(path, input);
    struct stat info {};
    const int flags = ::fcntl(target.fd_.get(), F_GETFL);
    if (::fstat(target.fd_.get(), &info) == 0 && flags != -1 && (flags & O_APPEND) == 0 &&
        (S_ISREG(info.st_mode) || (S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3)))) {
        const off_t at = ::lseek(target.fd_.get(), 0, SEEK_CUR);
        if (at >= 0) target.start_ = static_cast<std::uint64_t>(at);
        target.sizeAtOpen_ = static_cast<std::uint64_t>(info.st_size);
    }
    return target;
}

Target Target::reach(const std::optional<std::string>& path, const struct stat* input) {
    Target target;
    target.name_ = path ? *path : "standard output";
    std::optional<struct stat> info;
    const Place place = checkedPlace(path, input, info);
    // Standard output, or one of the program's own open files: written
    // through it, from where it stands (and at its end, when it appends), as
    // a shell's redirection is.
    if (place.fd) {
        target.fd_ = Descriptor(path ? ::dup(*place.fd) : *place.fd);
        if (!target.fd_.valid()) throw systemFailure("cannot write", target.name_);
        widenPipe(target.fd_.get());
        return target;
    }
    if ((info && !S_ISREG(info->st_mode)) || place.onlyThroughProc) {
        // A device, FIFO, terminal or socket: written into.
        target.fd_ = Descriptor(::open(place.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
        if (!target.fd_.valid()) throw systemFailure("cannot write", *path);
        widenPipe(target.fd_.get());
        return target;
    }
    const bool exists = info.has_value();
    target.path_ = place.path;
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
        target.old_ = *info;
    }
    if (!exists || mayReplace(folder, *info)) target.fd_ = newFileIn(folder, O_WRONLY, target.temporaryName_);
    if (target.fd_.valid()) {
        target.replaces_ = true;
        return target;
    }
    if (!exists) throw systemFailure("cannot create a file beside", *path);
    // No new file can be made beside it, or take its place: the file itself
    // is written, as it is by a redirection (never the input: refused above).
    target.fd_ = Descriptor(::open(target.path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!target.fd_.valid()) throw systemFailure("cannot write", *path);
    return target;
}

void Target::write(std::string_view bytes) { writeAll(fd_.get(), bytes, name_); }

void Target::writeAt(std::uint64_t offset, std::string_view bytes) {
    const signals::WriteAhead ahead;
    if (!ahead.allowed()) return;  // a signal ends the run
    if (!tryWrite(fd_.get(), bytes, *start_ + offset)) throw systemFailure("cannot write", name_);
}

void Target::skip(std::uint64_t count) {
    if (::lseek(fd_.get(), static_cast<off_t>(count), SEEK_CUR) < 0) throw systemFailure("cannot write", name_);
}

// A regular file written where writeAt() may write ahead, and not dropped on failure.
bool Target::writtenInPlace() const {
    struct stat info {};
    return !replaces_ && start_ && ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode);
}

signals::CutOnSignal Target::dropWrittenAheadOnSignal() const {
    return signals::CutOnSignal(writtenInPlace() ? fd_.get() : -1, sizeAtOpen_);
}

void Target::dropWrittenAhead() {
    // What the file held before the run, past the text written, stays as long.
    if (writtenInPlace()) signals::cutBack(fd_.get(), static_cast<off_t>(sizeAtOpen_));
}

void Target::commit() {
    // What the output could not take may show only as it is closed: then
    // the run fails, not exit status 0.
    if (replaces_) {
        putInPlace();
        syncFolder(folderOf(path_), name_);  // with signals no longer held: the file is in place
    }
    if (fd_.close() != 0) throw systemFailure("cannot write", name_);
}

// The new file gets the old one's owner and mode (a new name: the mode any
// program gives a file it creates), reaches the disk, and takes its place.
void Target::putInPlace() {
    if (old_) {
        // The owner first: changing it may clear the set-user-ID bits the mode then sets again.
        if (::fchown(fd_.get(), old_->st_uid, old_->st_gid) != 0 &&
            ::fchown(fd_.get(), static_cast<uid_t>(-1), old_->st_gid) != 0) {
            // Giving a file away takes rights the runner may not have: it then owns the new file.
        }
        if (::fchmod(fd_.get(), old_->st_mode & 07777) != 0) throw systemFailure("cannot set the mode of", name_);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_.get(), 0666 & ~mask) != 0) throw systemFailure("cannot set the mode of", name_);
    }
    if (::fsync(fd_.get()) != 0) throw systemFailure("cannot write", name_);
    const signals::Held held;  // no name is left half done
    if (temporaryName_.empty()) {
        // An unnamed file gets a name only now, and at once the target's.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int tries = 0; tries < 100 && temporaryName_.empty(); ++tries) {
            std::string name = freeName(folderOf(path_));
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporaryName_ = TemporaryName(std::move(name));
            } else if (errno != EEXIST) {
                throw systemFailure("cannot create a file beside", name_);
            }
        }
        if (temporaryName_.empty()) throw systemFailure("cannot create a file beside", name_);
    }
    // On failure the temporary name removes the new file, once.
    if (::rename(temporaryName_.path().c_str(), path_.c_str()) != 0) throw systemFailure("cannot replace", name_);
    temporaryName_.keep();
}

}  // namespace qorvane::cli

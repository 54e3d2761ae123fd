#include "cli/source.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "cli/failure.h"
#include "cli/io.h"
#include "text/utf8.h"
#include "values/hex.h"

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
    Descriptor named;
    Source source = reach(path, named);
    if (source.spooled_) source.spool(source.fd_, spooling);
    return source;
}

Source Source::openToken(const std::optional<std::string>& path, const TokenSpooling& spooling) {
    Descriptor named;
    Source source = reach(path, named);
    if (source.spooled_) source.spoolToken(source.fd_, spooling);
    return source;
}

// Opens the input: a regular file is ready to be read in place; anything
// else is left to be spooled (spooled_), from `named` when it has a name,
// which is closed once it has been read to its end.
Source Source::reach(const std::optional<std::string>& path, Descriptor& named) {
    Source source;
    source.name_ = path ? *path : "standard input";
    source.isStandardInput_ = !path;
    named = Descriptor(path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1);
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
        source.came_ = source.size_;
        source.file_ = std::move(named);
    } else {
        source.spooled_ = true;
    }
    return source;
}

// Spooled input is kept in memory while it fits (memoryForInput), else in
// an unnamed temporary file.
void Source::startSpooling() {
    memory_ = ReservedMemory(memoryForInput());
    inMemory_ = memory_.valid();
    // No room in memory (ulimit -v, a failed mmap): the input goes to a
    // temporary file from its first byte, and is never written back into itself.
    if (!inMemory_) keepInFile();
}

// From here on what is kept goes to a temporary file, with what memory held.
void Source::keepInFile() {
    file_ = unnamedTemporaryFile();
    fd_ = file_.get();
    if (inMemory_) {
        writeAll(fd_, std::string_view(memory_.data(), static_cast<std::size_t>(kept_)), "a temporary file");
        memory_.release();
        inMemory_ = false;
    }
}

// Reads all of the input; each piece goes to `spooling` as it comes. In
// memory, a piece is read where it is kept.
void Source::spool(int from, const Spooling& spooling) {
    startSpooling();
    widenPipe(from);
    std::vector<char> piece;
    for (bool ended = false; !ended;) {
        if (inMemory_ && kept_ + kSpoolPiece > memory_.capacity()) keepInFile();
        if (!inMemory_ && piece.empty()) piece.resize(kSpoolPiece);
        // Once a whole piece has come, the next is asked for ahead.
        if (inMemory_ && kept_ > 0) memory_.populateUpTo(static_cast<std::size_t>(kept_) + kSpoolPiece);
        char* into = inMemory_ ? memory_.data() + kept_ : piece.data();
        const std::size_t n = readUpTo(from, into, kSpoolPiece, name_);
        ended = n < kSpoolPiece;
        if (n == 0) break;
        const std::string_view got(into, n);
        if (spooling) spooling(got);
        if (!inMemory_) writeAll(fd_, got, "a temporary file");
        kept_ += n;
    }
    size_ = came_ = kept_;
}

// Reads all of a token; the digits of each piece, once `spooling` has put
// them at its front, are kept as the bytes they spell. A pair of digits cut
// by the end of a piece is kept with the next.
void Source::spoolToken(int from, const TokenSpooling& spooling) {
    token_ = true;
    startSpooling();
    widenPipe(from);
    // Not filled beforehand: a short token touches only the pages it comes in.
    const auto piece = std::make_unique_for_overwrite<char[]>(kSpoolPiece);
    std::vector<char> bytes;
    bool odd = false;  // lastDigit_ waits for the other digit of its pair
    const auto keep = [&](std::string_view digits) {
        const std::size_t count = digits.size() / 2;
        if (inMemory_ && kept_ + count > memory_.capacity()) keepInFile();
        if (inMemory_) {
            memory_.populateUpTo(static_cast<std::size_t>(kept_ + count));
            hexDecodeInto(digits, memory_.data() + kept_);
        } else {
            bytes.resize(count);
            hexDecodeInto(digits, bytes.data());
            writeAll(fd_, std::string_view(bytes.data(), count), "a temporary file");
        }
        kept_ += count;
    };
    for (bool ended = false; !ended;) {
        const std::size_t n = readUpTo(from, piece.get(), kSpoolPiece, name_);
        ended = n < kSpoolPiece;
        if (n == 0) break;
        came_ += n;
        std::string_view digits(piece.get(), spooling({piece.get(), n}));
        if (odd && !digits.empty()) {
            const char pair[2] = {lastDigit_, digits.front()};
            keep(std::string_view(pair, 2));
            digits.remove_prefix(1);
            odd = false;
        }
        keep(digits.substr(0, digits.size() / 2 * 2));
        if (digits.size() % 2 != 0) {
            lastDigit_ = digits.back();
            odd = true;
        }
    }
    size_ = 2 * kept_ + (odd ? 1 : 0);
}

void Source::read(std::uint64_t offset, char* to, std::size_t count) const {
    if (token_) {
        readDigits(offset, to, count);
    } else {
        readKept(offset, to, count);
    }
}

void Source::readKept(std::uint64_t offset, char* to, std::size_t count) const {
    if (inMemory_) {
        std::memcpy(to, memory_.data() + offset, count);
        return;
    }
    if (readUpTo(fd_, to, count, name_, start_ + offset) < count) throw inputChanged();  // shorter than it was
}

// The digits [offset, offset + count) of a spooled token: those of the
// bytes kept, and the odd last one.
void Source::readDigits(std::uint64_t offset, char* to, std::size_t count) const {
    const auto digitsOf = [](char byte) { return kHexPairs[static_cast<unsigned char>(byte)]; };
    char byte = 0;
    if (offset % 2 != 0 && count > 0 && offset / 2 < kept_) {  // the second digit of a pair
        readKept(offset / 2, &byte, 1);
        *to++ = digitsOf(byte)[1];
        ++offset;
        --count;
    }
    char bytes[4096];
    while (count >= 2 && offset / 2 < kept_) {
        const auto pairs = static_cast<std::size_t>(
            std::min<std::uint64_t>({count / 2, kept_ - offset / 2, inMemory_ ? count / 2 : sizeof bytes}));
        const char* from = memory_.data() + offset / 2;
        if (!inMemory_) {
            readKept(offset / 2, bytes, pairs);
            from = bytes;
        }
        hexEncodeInto(std::string_view(from, pairs), to);
        to += 2 * pairs;
        offset += 2 * pairs;
        count -= 2 * pairs;
    }
    if (count > 0 && offset / 2 < kept_) {  // the first digit of a pair
        readKept(offset / 2, &byte, 1);
        *to++ = digitsOf(byte)[0];
        --count;
    }
    if (count > 0) *to = lastDigit_;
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

std::optional<std::uint64_t> characterStartIn(const Source& input, std::uint64_t offset) {
    char around[4];
    const auto before = static_cast<std::size_t>(std::min<std::uint64_t>(offset, 3));
    input.read(offset - before, around, before + 1);
    const std::optional<std::size_t> start = characterStartBefore(std::string_view(around, before + 1), before);
    if (!start) return std::nullopt;
    return offset - before + *start;
}

}  // namespace qorvane::cli

// Reading and writing file descriptors whole, pipes sized for the amounts
// the command line moves, and new files that are never left behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/descriptor.h"

namespace qorvane::cli {

// Gives a closed standard input, output or error (0, 1, 2) a stand-in, so
// that no file the program opens takes its number and receives what was
// meant for it: /dev/null, opened the other way round (standard output
// read-only), so that using it fails as using a closed one does, with
// "Bad file descriptor". Called first thing, before anything is opened.
void takeClosedStandardDescriptors();

// Reads into `into` until it holds `size` bytes or the input ends (again
// after a signal interrupts), from `at` when given (the file's position
// stays), else from where the file stands. Returns how many bytes came:
// fewer than `size` only at the end, -1 (errno) when reading failed. At a
// terminal the end is one Ctrl-D, after which whatever is typed belongs to
// no one's text: the input is not read again once a read has said it ended.
ssize_t tryRead(int fd, char* into, std::size_t size, std::optional<std::uint64_t> at = std::nullopt);

// tryRead that throws Failure (exit status 2) naming `name` when reading fails.
std::size_t readUpTo(int fd, char* into, std::size_t size, const std::string& name,
                     std::optional<std::uint64_t> at = std::nullopt);

// Writes every byte (again after a signal interrupts), at offset `at` when
// given, leaving the file's own position alone; false (errno) when the file
// does not take them.
bool tryWrite(int fd, std::string_view bytes, std::optional<std::uint64_t> at = std::nullopt);

// tryWrite that throws Failure (exit status 2) naming `name` when the file
// does not take the bytes.
void writeAll(int fd, std::string_view bytes, const std::string& name);

// When `fd` is a pipe, asks for a megabyte of room in it. A pipe of 64 KiB
// makes the writer and the reader take turns every 64 KiB, and a text of
// hundreds of megabytes then moves several times slower. Only a request:
// where the system refuses (a limit on a user's pipes), the pipe stays as
// it is and works the same.
void widenPipe(int fd);

// A short name in the folder, free when it was chosen: it fits beside any
// legal file name.
std::string freeName(const std::string& folder);

// The name of a new file that has no place yet: the file is removed if a
// signal ends the run, and when the name is dropped, unless it was kept
// (put in its place under another name) first. Empty for none.
class TemporaryName {
public:
    TemporaryName() = default;
    // `path` names a file just made; signals are held back from before it
    // was made (signals::Held), so that none finds it unknown.
    explicit TemporaryName(std::string path);
    TemporaryName(TemporaryName&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TemporaryName& operator=(TemporaryName&& other) noexcept;
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() { remove(); }

    const std::string& path() const { return path_; }
    bool empty() const { return path_.empty(); }

    // Removes the file under the name now.
    void remove();
    // The file is in its place: nothing is to be removed any more.
    void keep();

private:
    std::string path_;
};

// A new file in the folder, opened with `access` (O_WRONLY or O_RDWR):
// unnamed where the file system allows, else under a short name given in
// `name`. Holds no file on failure (errno).
Descriptor newFileIn(const std::string& folder, int access, TemporaryName& name);

}  // namespace qorvane::cli

// Where qorvane-cli writes: standard output, or the file named with -o.
//
// A file is written as users expect of an output option: a device, a FIFO or
// a terminal, and the program's own open files (/dev/stdout, /dev/fd/N), are
// written into directly; a regular file (or a name not taken yet) is reached
// through any symbolic links, written anew beside itself as an unnamed file,
// and put in its place only by commit(), keeping the old file's mode and,
// where the runner may set it, its owner. A failed or interrupted run then
// leaves the old file as it was and nothing beside it. Only where no new file
// can be made beside it or take its place (a folder the runner may not write,
// another user's file in a sticky folder) is the file itself written, as by a
// redirection: a failed run then leaves it cut short.
//
// The input is never the output, by any name, link or descriptor: writing
// would destroy what is still to be read. A symbolic link is followed only
// where the system would follow it for open() (not another user's link in a
// sticky folder all may write to, such as /tmp).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/descriptor.h"
#include "cli/io.h"
#include "cli/signals.h"

namespace qorvane::cli {

class Target {
public:
    // Refuses at once, before the input is read or a password asked for, an
    // output that could only fail or destroy the input: the input itself,
    // standard output or a descriptor that cannot be written, a folder, a
    // link not to be followed. Throws Failure (exit status 2).
    static void check(const std::optional<std::string>& path, const std::optional<std::string>& input);

    // Throws Failure (exit status 2), as do write() and commit(), on the
    // same grounds as check(); `input` is the input as it was opened.
    static Target open(const std::optional<std::string>& path, const struct stat* input);

    // A Target dropped before commit() drops the new file it wrote.
    Target(Target&&) noexcept = default;
    Target& operator=(Target&&) = delete;

    void write(std::string_view bytes);
    void commit();

    // Whether writeAt() may write ahead of write(): into a regular file that
    // does not append, and the null device. Pipes, terminals, sockets and
    // other devices take their bytes only in order.
    bool writesAnywhere() const { return start_.has_value(); }
    // Writes the bytes `offset` bytes past where write() began, from any
    // thread, while write() goes on before them. Throws as write() does.
    // Into a file the run did not make (a redirection, or one written in
    // place), they wait in an unnamed file beside it until skip(): a kill
    // that nothing can catch (SIGKILL) then leaves a beginning written in
    // order, never a gap of zero bytes with later bytes after it.
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // Moves where write() goes on `count` bytes ahead, past what writeAt()
    // wrote there (copying it there first where it waited).
    void skip(std::uint64_t count);
    // After a failure: a file written in place keeps what write() put there
    // in order, as a run that wrote all in order would have left it, not
    // what writeAt() wrote ahead of that (with a gap of zero bytes before
    // it). A new file is dropped anyway.
    void dropWrittenAhead();
    // The same when a signal ends the run, for as long as the returned
    // object lives.
    signals::CutOnSignal dropWrittenAheadOnSignal() const;

private:
    Target() = default;
    static Target reach(const std::optional<std::string>& path, const struct stat* input);
    void putInPlace();
    bool writtenInPlace() const;

    Descriptor fd_;
    std::string name_;                        // for messages
    bool replaces_ = false;                   // a new file put in place at commit
    std::string path_;                        // the file put in place: the links' final target
    TemporaryName temporaryName_;             // where the new file has a name before it is in place
    std::optional<struct stat> old_;          // the file it replaces
    std::optional<std::uint64_t> start_;      // where write() began, when writeAt() may write ahead
    std::uint64_t sizeAtOpen_ = 0;            // of a file written in place
    Descriptor ahead_;                        // where writeAt() writes into a file written in place
    std::optional<std::uint64_t> aheadFrom_;  // the offset of the first byte it holds
};

}  // namespace qorvane::cli

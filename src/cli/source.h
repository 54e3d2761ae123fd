// The input of qorvane-cli, read rather than mapped: a regular file in place
// (standard input from where it stands), anything else spooled first (in
// memory while it fits, else in a temporary file), since
// a text's length, and a token's end, must be known before its start is used.
// A spooled token is kept as the bytes its digits spell, half their size,
// and read back as its digits.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/descriptor.h"
#include "cli/reserved_memory.h"

namespace qorvane::cli {

class Source {
public:
    // Throws Failure (exit status 2) when the input cannot be read. An input
    // that is spooled is handed to `spooling` piece by piece as it comes, so
    // that a first pass can run meanwhile (and end an endless input early,
    // by throwing).
    using Spooling = std::function<void(std::string_view piece)>;
    static Source open(const std::optional<std::string>& path, const Spooling& spooling = {});

    // A token's digits as they come through a pipe: the hook moves the
    // digits of each piece to its front, white space left out, and says how
    // many there are (or throws at a byte that no token holds). The input
    // then reads as those digits, in upper case, kept as the bytes they
    // spell; size() counts the digits.
    using TokenSpooling = std::function<std::size_t(std::span<char> piece)>;
    static Source openToken(const std::optional<std::string>& path, const TokenSpooling& spooling);

    Source(Source&&) noexcept = default;
    Source& operator=(Source&&) = delete;

    std::uint64_t size() const { return size_; }

    // Reads `count` bytes from `offset` (counted from where the input starts)
    // into `to`. Throws Failure when they cannot be read, or are no longer
    // there (the input changed).
    void read(std::uint64_t offset, char* to, std::size_t count) const;

    // Throws Failure when the file is not as it was when it was opened.
    void checkUnchanged() const;

    // Leaves standard input at the end of what was read, as cat would.
    void finish() const;

    // Reads the input from start to end (or its bytes [from, to)) in chunks
    // of a megabyte, into one buffer that is used again for every chunk.
    class Chunks {
    public:
        explicit Chunks(const Source& source) : Chunks(source, 0, source.size()) {}
        // Takes its buffer at once, the size of the first chunk (the
        // largest), so that a run can hold all its memory before it writes.
        Chunks(const Source& source, std::uint64_t from, std::uint64_t to)
            : source_(source),
              offset_(from),
              end_(to),
              buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(to - std::min(from, to), kChunk))) {}

        // The next chunk, empty at the end; the caller may change its bytes
        // until the next call. Throws the Failure that reading met.
        std::span<char> next();

    private:
        const Source& source_;
        std::uint64_t offset_;
        std::uint64_t end_;
        std::vector<char> buffer_;
    };
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    Chunks chunks() const { return Chunks(*this); }

    // Whether it was spooled, and handed to `spooling` as it came.
    bool spooled() const { return spooled_; }
    // Whether it was spooled and is held in memory.
    bool inMemory() const { return inMemory_; }
    // The bytes that came, white space and all: size() but for a spooled token.
    std::uint64_t bytesCame() const { return came_; }

    // The input as it was opened: the file read in place, a pipe, a terminal.
    const struct stat* file() const { return &opened_; }

private:
    Source() = default;
    static Source reach(const std::optional<std::string>& path, Descriptor& named);
    void spool(int from, const Spooling& spooling);
    void spoolToken(int from, const TokenSpooling& spooling);
    void startSpooling();
    void keepInFile();
    void readKept(std::uint64_t offset, char* to, std::size_t count) const;
    void readDigits(std::uint64_t offset, char* to, std::size_t count) const;

    int fd_ = -1;      // where it is read: standard input, `file_`, or none (in memory)
    Descriptor file_;  // a named input read in place, or the temporary file it is spooled to
    bool spooled_ = false;
    bool inMemory_ = false;  // spooled, and short enough to stay in memory
    bool isStandardInput_ = false;
    bool token_ = false;       // a spooled token, kept as the bytes its digits spell
    char lastDigit_ = 0;       // of a spooled token with an odd number of digits
    std::uint64_t came_ = 0;   // bytes that came (for a spooled token, with its white space)
    std::uint64_t kept_ = 0;   // bytes spooled
    std::uint64_t start_ = 0;  // where the input starts in the file (or in memory)
    std::uint64_t size_ = 0;
    struct stat opened_ {};
    std::string name_;
    ReservedMemory memory_;  // a spooled input, while it fits
};

// Where the UTF-8 character that holds input byte `offset` starts: there,
// or up to three bytes before; nothing where none starts there.
std::optional<std::uint64_t> characterStartIn(const Source& input, std::uint64_t offset);

}  // namespace qorvane::cli

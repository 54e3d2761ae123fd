// A secret (a password) in one buffer of its own, cleared on every way out.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qorvane::cli {

class Secret {
public:
    Secret() = default;
    // Takes the bytes of `from`, and clears all of its buffer.
    static Secret adopt(std::string& from);

    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { clear(); }

    std::string_view view() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }

    // Growing moves the bytes to a larger buffer and clears the old one.
    void append(std::string_view bytes);
    // Drops bytes from the front or the end; what they held is cleared.
    void removePrefix(std::size_t count);
    void removeSuffix(std::size_t count);
    void clear();

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Overwrites the bytes in a way the compiler does not drop.
void wipe(char* data, std::size_t size);

// Keeps the process's memory, texts and passwords in it, out of core dumps
// (Ctrl-\ with `ulimit -c unlimited`) and away from other processes of the
// same user that would read it: no core file, and the process is not
// dumpable. Called once at start.
void keepMemoryPrivate();

}  // namespace qorvane::cli

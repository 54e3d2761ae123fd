// Reading the input and writing the output of qorvane-cli in large blocks.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorvane::cli {

// A failure that ends the run: its message and exit status.
struct Failure {
    int exitStatus;
    std::string message;
};

// The bytes of an input file, or of standard input. A regular file is mapped
// rather than read: a text of hundreds of megabytes is neither copied nor
// zeroed first. The bytes are the program's own to change (changes never
// reach the file).
class Input {
public:
    // Throws Failure (exit status 2) when the input cannot be read.
    static Input open(const std::optional<std::string>& path);

    Input(Input&& other) noexcept;
    Input& operator=(Input&&) = delete;
    ~Input();

    char* data() { return mapped_ != nullptr ? mapped_ : owned_.data(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {mapped_ != nullptr ? mapped_ : owned_.data(), size_}; }
    void shrink(std::size_t size) { size_ = std::min(size, size_); }

private:
    Input() = default;

    std::string owned_;  // what was read, where it could not be mapped
    char* mapped_ = nullptr;
    std::size_t mappedLength_ = 0;
    std::size_t size_ = 0;
};

// All bytes of the file, or of standard input, as a string.
std::string readAll(const std::optional<std::string>& path);

// Where the result goes: standard output, or a file. A file is written under
// a temporary name beside it and renamed over it only by commit(), once
// every byte is written, so a failed run leaves no partial file.
class Output {
public:
    // Throws Failure (exit status 2), as do write() and commit().
    static Output open(const std::optional<std::string>& path);

    Output(Output&& other) noexcept;
    Output& operator=(Output&&) = delete;
    ~Output();  // drops the temporary file unless committed

    void write(std::string_view bytes);
    void commit();

private:
    Output() = default;

    int fd_ = -1;
    std::optional<std::string> path_;  // none: standard output
    std::string temporary_;
    bool committed_ = false;
};

}  // namespace qorvane::cli

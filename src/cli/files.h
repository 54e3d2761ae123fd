// Reading the input and writing the output of qorvane-cli in large blocks.
#pragma once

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

// All bytes of the file, or of standard input when no path is given.
// Throws Failure (exit status 2) when they cannot be read.
std::string readAll(const std::optional<std::string>& path);

// Writes the pieces one after another to standard output, or to the file.
// A file is written under a temporary name beside it and renamed over it only
// when every byte is written, so a failed run leaves no partial file.
// Throws Failure (exit status 2).
void writeAll(const std::optional<std::string>& path, const std::vector<std::string_view>& pieces);

}  // namespace qorvane::cli

// Writing all of a buffer to a file descriptor, as the command line does it.
#pragma once

#include <string>
#include <string_view>

namespace qorvane::cli {

// Writes every byte (again after a signal interrupts); throws Failure (exit
// status 2) naming `name` when the file does not take them.
void writeAll(int fd, std::string_view bytes, const std::string& name);

}  // namespace qorvane::cli

// How a run of qorvane-cli ends early.
#pragma once

#include <string>

namespace qorvane::cli {

inline constexpr int kWrongPassword = 1;
inline constexpr int kBadInput = 2;

// A failure that ends the run: its message and exit status.
struct Failure {
    int exitStatus;
    std::string message;
};

// A failure of the system call just made (errno), on the named file.
Failure systemFailure(const std::string& what, const std::string& name);

// The input was written to while it was read: what was read is not one file.
Failure inputChanged();

}  // namespace qorvane::cli

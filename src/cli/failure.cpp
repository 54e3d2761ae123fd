/*
 * Builds run-ending failures with exit status 2, one naming a file and the current errno's text.
 */
#include "cli/failure.h"

#include <cerrno>
#include <cstring>

namespace qorvane::cli {

Failure systemFailure(const std::string& what, const std::string& name) {
    return Failure{kBadInput, what + " " + name + ": " + std::strerror(errno)};
}

Failure inputChanged() { return Failure{kBadInput, "the input changed while it was read"}; }

}  // namespace qorvane::cli

// Where qorvane-cli takes the password from. Never the command line.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/secret.h"

namespace qorvane::cli {

// The password's bytes as the user gave them: from the file (less a UTF-8
// byte order mark at its start and one trailing LF or CR LF), else from
// QORVANE_PASSWORD, else typed at the terminal with echo off, twice when
// `confirm` is set. Throws Failure (exit status 2) when there is no source,
// the input ends at the prompt, or the two entries differ.
Secret obtainPassword(const std::optional<std::string>& passwordFile, bool confirm);

// The password as the cipher takes it: code page bytes (its own bytes with
// --raw), in a buffer that is cleared on every way out. Throws Failure (exit
// status 2), also for a password that cannot become code page bytes.
Secret passwordFor(const Options& options, bool confirm);

}  // namespace qorvane::cli

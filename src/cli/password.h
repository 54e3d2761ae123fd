// Where qorvane-cli takes the password from. Never the command line.
#pragma once

#include <optional>
#include <string>

namespace qorvane::cli {

// The password's bytes as the user gave them: from the file (less one
// trailing LF or CR LF), else from QORVANE_PASSWORD, else typed at the
// terminal with echo off, twice when `confirm` is set. Throws Failure
// (exit status 2) when there is no source or the two entries differ.
std::string obtainPassword(const std::optional<std::string>& passwordFile, bool confirm);

// Overwrites the bytes before the string is dropped.
void wipe(std::string& secret);

}  // namespace qorvane::cli

// The command line of qorvane-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qorvane::cli {

enum class Command { Encrypt, Decrypt, Help, Version };

struct Options {
    Command command = Command::Help;
    std::optional<std::string> input;   // none: standard input
    std::optional<std::string> output;  // none: standard output
    std::optional<std::string> passwordFile;
    bool raw = false;
    bool verify = true;
};

// A mistake on the command line, said in one line.
struct UsageError {
    std::string message;
};

// Reads the arguments after the program name; throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace qorvane::cli

// qorvane-cli from arguments to exit status.
#pragma once

#include <string>
#include <vector>

namespace qorvane::cli {

// Runs the command the arguments (after the program name) ask for; messages
// go to standard error. Returns the exit status.
int run(const std::vector<std::string>& args);

}  // namespace qorvane::cli

// qorvane-cli: tokens from the command line. See --help.
#include <string>
#include <vector>

#include "cli/io.h"
#include "cli/run.h"

int main(int argc, char** argv) {
    qorvane::cli::takeClosedStandardDescriptors();
    return qorvane::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}

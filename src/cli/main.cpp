// qorvane-cli: tokens from the command line. See --help.
#include <string>
#include <vector>

#include "cli/io.h"
#include "cli/run.h"
#include "platform/cpu.h"

int main(int argc, char** argv) {
    qorvane::cli::takeClosedStandardDescriptors();
    if (!qorvane::cpu::settingUnderstood()) return 2;
    return qorvane::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}

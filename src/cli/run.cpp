#include "cli/run.h"

#include <cstdio>
#include <new>

#include "cli/commands.h"
#include "cli/failure.h"
#include "cli/options.h"
#include "cli/secret.h"

namespace qorvane::cli {

namespace {

// Help and version go to standard output, which may not take them.
void say(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw systemFailure("cannot write", "standard output");
}

}  // namespace

int run(const std::vector<std::string>& args) {
    keepMemoryPrivate();
    try {
        const Options options = parseOptions(args);
        switch (options.command) {
            case Command::Help:
                say(kUsage);
                return 0;
            case Command::Version:
                say("qorvane-cli " QORVANE_VERSION "\n");
                return 0;
            case Command::Encrypt:
                encrypt(options);
                return 0;
            case Command::Decrypt:
                decrypt(options);
                return 0;
        }
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qorvane-cli: %s\nTry 'qorvane-cli --help' for more information.\n",
                     error.message.c_str());
        return kBadInput;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "qorvane-cli: %s\n", failure.message.c_str());
        return failure.exitStatus;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "qorvane-cli: not enough memory for this input\n");
        return kBadInput;
    }
    return kBadInput;
}

}  // namespace qorvane::cli

#include "cli/run.h"

#include <malloc.h>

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
    // Buffers of a chunk and more are mapped, and unmapped when freed. By
    // default the C library raises this bound to the largest block freed, and
    // keeps later ones in its heap: after a decryption's first pass in two
    // halves, the main thread's buffers for the second then came from a heap
    // that the worker thread cannot use, and under a limit on address space
    // (ulimit -v) the pass that writes found too little where the first found
    // enough.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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

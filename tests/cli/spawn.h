// Runs a program as a user would, for tests: given standard input, arguments
// and environment, in a session of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_fixtures.h"

namespace qorvane::testing {

struct Outcome {
    int exitStatus = -1;  // 128 + N when signal N ended it
    std::string out;
    std::string err;
    long peakKiB = 0;  // the most memory the run held at once (resident)
};

// How a run is set up beyond its arguments.
struct Setup {
    std::string input;  // standard input, through a file
    std::map<std::string, std::string> environment;
    std::optional<std::filesystem::path> inputFile;  // instead: this file as standard input,
    off_t inputOffset = 0;                           // standing at this offset
    int inputDescriptor = -1;                        // or instead: this open descriptor (a pipe, a socket)
    std::optional<std::filesystem::path> terminal;   // a terminal to give the run as its own (fd 3)
    std::string outputPath;                          // standard output to this file (not read back) instead
};

// A run under way; standard output and error go to files in `scratch`.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args, const Setup& setup,
            const std::filesystem::path& scratch)
        : out_(setup.outputPath.empty() ? scratch / "stdout" : std::filesystem::path(setup.outputPath)),
          err_(scratch / "stderr"),
          readOut_(setup.outputPath.empty()) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        int input = -1;
        if (setup.inputDescriptor >= 0) {
            input = ::dup(setup.inputDescriptor);
        } else if (setup.inputFile) {
            input = ::open(setup.inputFile->c_str(), O_RDONLY);
            ::lseek(input, setup.inputOffset, SEEK_SET);
        } else {
            spill(scratch / "stdin", setup.input);
            input = ::open((scratch / "stdin").c_str(), O_RDONLY);
        }
        posix_spawn_file_actions_adddup2(&files, input, 0);
        posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Opened in the new session, a terminal becomes its controlling one (/dev/tty).
        if (setup.terminal) posix_spawn_file_actions_addopen(&files, 3, setup.terminal->c_str(), O_RDWR, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

        std::vector<std::string> argStrings{program};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<std::string> envStrings{"PATH=/usr/bin:/bin"};
        // A run of the tests on the portable kernels runs the program on them
        // too, unless the test gives a setting of its own.
        if (const char* kernels = std::getenv("QORVANE_CPU"); kernels && !setup.environment.contains("QORVANE_CPU"))
            envStrings.push_back(std::string("QORVANE_CPU=") + kernels);
        for (const auto& [name, value] : setup.environment) envStrings.push_back(name + "=" + value);
        const auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> p;
            for (auto& s : strings) p.push_back(s.data());
            p.push_back(nullptr);
            return p;
        };
        auto argv = pointers(argStrings);
        auto envp = pointers(envStrings);
        if (posix_spawn(&pid_, program.c_str(), &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        ::close(input);
    }

    pid_t pid() const { return pid_; }

    Outcome wait() {
        Outcome outcome;
        if (pid_ > 0) {
            int status = 0;
            struct rusage usage {};
            ::wait4(pid_, &status, 0, &usage);
            outcome.peakKiB = usage.ru_maxrss;
            outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        pid_ = -1;
        if (readOut_) outcome.out = slurp(out_);
        outcome.err = slurp(err_);
        return outcome;
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path out_, err_;
    bool readOut_;
};

inline Outcome spawn(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                     const std::map<std::string, std::string>& environment, const std::filesystem::path& scratch) {
    Setup setup;
    setup.input = input;
    setup.environment = environment;
    return Process(program, args, setup, scratch).wait();
}

}  // namespace qorvane::testing

// A scratch folder for each test and the built qorvane-cli to run in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cipher/decrypt.h"
#include "cli/spawn.h"

namespace qorvane {

namespace fs = std::filesystem;

// Runs the built qorvane-cli in a scratch folder of its own.
class Cli : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(scratch_ / "work"); }

    testing::Outcome cli(const std::vector<std::string>& args, const std::string& input = "",
                         const std::map<std::string, std::string>& environment = {{"QORVANE_PASSWORD", "pw"}}) {
        return testing::spawn(QORVANE_CLI, args, input, environment, scratch_);
    }
    // A run that goes on while the test does something to it.
    testing::Process start(const std::vector<std::string>& args, const testing::Setup& setup) {
        return testing::Process(QORVANE_CLI, args, setup, scratch_);
    }
    fs::path work(const std::string& name) const { return scratch_ / "work" / name; }
    std::vector<std::string> filesInWork() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch_ / "work")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::ScratchFolder scratchFolder_{"qorvane-cli-test"};
    const fs::path scratch_ = scratchFolder_.path();
};

// The text of a token written by a run (its newline cut off).
inline std::string opened(const std::string& token) { return decryptToken(token.substr(0, token.find('\n')), "pw"); }

// A run given the password "pw" in the environment, and `input`.
inline testing::Setup withPassword(const std::string& input = "") {
    testing::Setup setup;
    setup.input = input;
    setup.environment = {{"QORVANE_PASSWORD", "pw"}};
    return setup;
}

// A text of printable ASCII, the same for the same seed.
inline std::string asciiText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    return testing::randomBytes(random, size, ' ', '~');
}

// Whether the process still runs (not ended and waiting to be reaped).
inline bool running(pid_t pid) {
    const std::string stat = testing::slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(") ");
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

}  // namespace qorvane

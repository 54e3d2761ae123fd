// A scratch folder for each test and the built qorvane-cli to run in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/spawn.h"

namespace qorvane {

namespace fs = std::filesystem;

// Runs the built qorvane-cli in a scratch folder of its own.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterised test's name holds a slash: the folder is one, not two.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        scratch_ = fs::temp_directory_path() / ("qorvane-cli-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "work");
    }
    void TearDown() override { fs::remove_all(scratch_); }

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

    fs::path scratch_;
};

}  // namespace qorvane

// What many tests need: a scratch folder of their own, a file's bytes read
// or written at once, and random bytes, texts and draws, the same for the
// same generator.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "cipher/encrypt.h"

namespace qorvane::testing {

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void spill(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder in the system's temporary folder, named after `prefix`, the
// process and the test that makes it, and removed with all it holds when it
// goes.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix) {
        std::string name = std::string(prefix) + "-" + std::to_string(::getpid());
        if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
            // A parameterised test's name holds a slash: the folder is one, not two.
            std::string testName = test->name();
            std::replace(testName.begin(), testName.end(), '/', '-');
            name += "-" + testName;
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// `length` bytes, each from `lowest` to `highest`.
inline std::string randomBytes(std::mt19937& random, std::size_t length, unsigned char lowest = 0,
                               unsigned char highest = 255) {
    std::string bytes(length, '\0');
    const unsigned span = highest - lowest + 1u;
    for (char& c : bytes) c = static_cast<char>(lowest + random() % span);
    return bytes;
}

// A text of at least `length` bytes: pieces drawn one after another, a
// piece of more than one byte repeated up to `longestRun` times over.
inline std::string randomText(std::mt19937& random, std::span<const std::string> pieces, std::size_t length,
                              std::size_t longestRun = 1) {
    std::string text;
    while (text.size() < length) {
        const std::string& piece = pieces[random() % pieces.size()];
        const std::size_t run = piece.size() > 1 && longestRun > 1 ? 1 + random() % longestRun : 1;
        for (std::size_t i = 0; i < run; ++i) text += piece;
    }
    return text;
}

// Draws of a token: bytes that are never zero.
inline Draws randomDraws(std::mt19937& random) {
    const auto byte = [&] { return static_cast<std::uint8_t>(1 + random() % 255); };
    return Draws{byte(), {byte(), byte(), byte()}};
}

}  // namespace qorvane::testing

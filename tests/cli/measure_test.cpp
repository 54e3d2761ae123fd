// The first pass of an encryption in two halves, each on its own thread,
// against the same pass in one: the same length in the code page and the
// same checksum, wherever the split falls.
#include "cli/measure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cli/failure.h"

namespace qorvane::cli {
namespace {

namespace fs = std::filesystem;

class MeasureInHalves : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("qorvane-measure-test-" + std::to_string(::getpid()));
    }
    void TearDown() override { fs::remove(path_); }

    Source sourceOf(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
        return Source::open(path_.string());
    }

    fs::path path_;
};

// Characters of one to four UTF-8 bytes (é and 中 of code page 936, ✓ and
// 😀 that travel as GB18030 sequences) and ASCII between them, and every
// split over a stretch of them, at the ends too.
TEST_F(MeasureInHalves, EverySplitGivesTheWholePassesLengthAndChecksum) {
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xE2\x9C\x93", "\xF0\x9F\x98\x80", "\n"};
    std::string text;
    for (std::size_t i = 0; text.size() < 3000; i = (i * 7 + 3) % 11) text += pieces[i % 6];
    for (const bool raw : {false, true}) {
        Options options;
        options.raw = raw;
        const Source input = sourceOf(text);
        const Measured whole = measureWhole(input, options);
        for (std::uint64_t split = 1; split < text.size(); split += split < 40 || split + 40 > text.size() ? 1 : 13) {
            const std::optional<Halves> halves = measureInHalves(input, options, split);
            ASSERT_TRUE(halves) << "split at " << split << (raw ? ", raw" : "");
            EXPECT_EQ(halves->whole().length, whole.length) << "split at " << split << (raw ? ", raw" : "");
            EXPECT_EQ(halves->whole().checksum, whole.checksum) << "split at " << split << (raw ? ", raw" : "");
        }
    }
}

// A text whose halves cannot both be measured on their own gives nothing,
// and measure() then says what the whole pass says: a character that
// cannot travel, in either half, and a character cut short at the end.
TEST_F(MeasureInHalves, WhatCannotTravelIsSaidAsTheWholePassSaysIt) {
    const std::string notInCodePage = "\xEE\x9E\x8D";  // U+E78D
    const std::string filler(3000, 'x');
    const struct {
        const char* name;
        std::string text;
        std::uint64_t split;
    } cases[] = {
        {"first half", "ab" + notInCodePage + filler, 2000},
        {"second half", filler + notInCodePage + "cd", 1000},
        {"cut at the end", filler + "\xE4\xB8", 1000},
        {"stray continuation at the split", filler.substr(0, 999) + "\x80\x80\x80\x80" + filler, 1001},
    };
    for (const auto& c : cases) {
        const Source input = sourceOf(c.text);
        const Options options;
        EXPECT_FALSE(measureInHalves(input, options, c.split)) << c.name;
        std::string said;
        try {
            measureWhole(input, options);
        } catch (const Failure& failure) {
            said = failure.message;
        }
        EXPECT_NE(said, "") << c.name;
        try {
            measure(input, options);
            ADD_FAILURE() << c.name << ": measured";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, said) << c.name;
        }
    }
}

}  // namespace
}  // namespace qorvane::cli

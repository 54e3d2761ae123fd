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
#include "test_fixtures.h"

namespace qorvane::cli {
namespace {

namespace fs = std::filesystem;

class MeasureInHalves : public ::testing::Test {
protected:
    Source sourceOf(const std::string& text) {
        testing::spill(path_, text);
        return Source::open(path_.string());
    }

    testing::ScratchFolder folder_{"qorvane-measure-test"};
    const fs::path path_ = folder_ / "text";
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

// A text measured as it comes, piece by piece, gives the halves before and
// from the end of the piece nearest to a split that ends a character, as
// the halves measured on their own give them; none where no piece does.
TEST_F(MeasureInHalves, PiecesAsTheyComeGiveTheHalvesAtAPieceEnd) {
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\n"};
    std::string text;
    for (std::size_t i = 0; text.size() < 5000; i = (i * 7 + 3) % 11) text += pieces[i % 5];
    const auto measureOf = [](std::string_view bytes, const Options& options) {
        Measure measure(options);
        measure.take(bytes);
        measure.finish();
        return measure.measured();
    };
    for (const bool raw : {false, true}) {
        Options options;
        options.raw = raw;
        for (const std::size_t piece : {1u, 2u, 7u, 100u, 999u}) {
            Measure measure(options);
            for (std::size_t at = 0; at < text.size(); at += piece)
                measure.take(std::string_view(text).substr(at, piece));
            measure.finish();
            for (const std::uint64_t split :
                 {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2500}, std::uint64_t{4999}}) {
                const std::optional<Halves> halves = measure.halvesNear(split);
                ASSERT_TRUE(halves) << piece << " " << split;
                ASSERT_GT(halves->split, 0u);
                ASSERT_LT(halves->split, text.size());
                EXPECT_EQ(halves->split % piece, 0u) << "a piece end";
                const Measured first = measureOf(std::string_view(text).substr(0, halves->split), options);
                const Measured second = measureOf(std::string_view(text).substr(halves->split), options);
                EXPECT_EQ(halves->first.length, first.length) << piece << " " << split;
                EXPECT_EQ(halves->first.checksum, first.checksum) << piece << " " << split;
                EXPECT_EQ(halves->second.length, second.length) << piece << " " << split;
                EXPECT_EQ(halves->second.checksum, second.checksum) << piece << " " << split;
            }
        }
        Measure whole(options);
        whole.take(text);
        whole.finish();
        EXPECT_FALSE(whole.halvesNear(2500)) << "one piece";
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

// The first pass over a text to encrypt: its length in the code page and its
// checksum, which the token's shuffle and the second pass need, refusing
// what cannot travel. A long file is measured in two halves at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/source.h"
#include "text/code_page.h"

namespace qorvane::cli {

struct Measured {
    std::uint64_t length = 0;  // in the code page
    std::uint32_t checksum = 0;
};

// The code page bytes of a chunk of the text: the chunk itself with --raw or
// when it is plain ASCII, else its conversion in `converted`. Throws Failure
// (exit status 2) at what cannot travel; `offset` is the chunk's in the text.
std::string_view textOf(std::string_view bytes, std::uint64_t offset, const Options& options, Utf8ToCodePage& converter,
                        std::string& converted);

// A text measured in two halves: the bytes before `split`, and from it.
struct Halves {
    std::uint64_t split = 0;
    Measured first, second;
    Measured whole() const;
};

// Measures the text piece by piece as it comes, from `offset` on.
class Measure {
public:
    explicit Measure(const Options& options, std::uint64_t offset = 0) : options_(options), offset_(offset) {}

    void take(std::string_view piece);
    // The end of the text: throws Failure when it cut a character short.
    void finish();
    Measured measured() const { return measured_; }

    // After finish(): the halves before and from the end of a piece taken
    // that is nearest to `split` and ends a character (an ASCII byte, any
    // byte with --raw), as noted when it was taken. Nothing when none does.
    std::optional<Halves> halvesNear(std::uint64_t split) const;

private:
    struct Checkpoint {
        std::uint64_t offset;
        Measured measured;
    };
    void takeChunk(std::string_view chunk, std::uint64_t offset);

    const Options& options_;
    Utf8ToCodePage converter_;
    std::string converted_;
    std::uint64_t offset_;
    Measured measured_;
    std::vector<Checkpoint> checkpoints_;  // after each piece that ends a character
};

// Measures all of the input in one pass. Throws Failure.
Measured measureWhole(const Source& input, const Options& options);

// Measures the bytes before and from `split` (0 < split < size), each on a
// thread of its own: a character that the split cuts is moved whole into
// the second half. Nothing when a half meets what the whole pass must say
// in its own words (a character that cannot travel, a read that fails):
// measureWhole then says it.
std::optional<Halves> measureInHalves(const Source& input, const Options& options, std::uint64_t split);

// measureInHalves where splitPoint (cli/worker.h) finds it worth it, else (or when it
// gives nothing) measureWhole.
struct Measurement {
    Measured whole;
    std::optional<Halves> halves;
};
Measurement measure(const Source& input, const Options& options);

}  // namespace qorvane::cli

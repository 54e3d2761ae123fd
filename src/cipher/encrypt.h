// Text and password to token.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "values/bytes.h"

namespace qorvane {

// Turns the text into a token under the password, with a fresh mask byte and
// salt from randomByte. Never fails; the empty text and password are valid.
Text encryptText(std::string_view text, std::string_view password);

// Receives a token piece by piece, in order.
using TokenSink = std::function<void(std::string_view piece)>;

// The same token as encryptText, handed out in pieces of a few megabytes,
// so that a large text need not be held a third time as its token.
void encryptTextTo(std::string_view text, std::string_view password, const TokenSink& sink);

// The random bytes of one encryption, in the order they are drawn.
struct Draws {
    std::uint8_t mask;                 // R
    std::array<std::uint8_t, 3> salt;  // S1, S2, S3
};

// How the shuffle is run: step by step, or 32 steps at a time where the
// processor allows it. Both give the same token.
enum class ShufflePath { StepByStep, Blocks };

// Encryption with given draws, for tests and benchmarks: a token made this
// way is only as unpredictable as the draws given.
Text encryptText(std::string_view text, std::string_view password, const Draws& draws);
Text encryptText(std::string_view text, std::string_view password, const Draws& draws, ShufflePath path);
void encryptTextTo(std::string_view text, std::string_view password, const Draws& draws, ShufflePath path,
                   const TokenSink& sink);

}  // namespace qorvane

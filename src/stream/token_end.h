// A token's end, read from the last bytes of its input before its start is
// read: decryption needs its last characters (the walk index, the salt, the
// mask byte) and its length first.
#pragma once

#include <cstdint>
#include <string_view>

#include "cipher/decrypt.h"

namespace qorvane {

// What the last bytes of an input say of the token it holds.
struct TokenTail {
    enum class Outcome {
        Found,         // `end` is the token's end, if no white space stands before the tail
        TooFewDigits,  // more of the input must be read from the end
        Foreign,       // a byte of the tail belongs in no token
    };
    Outcome outcome;
    TokenEnd end{0, {}};
    // The input bytes before the tail's first character, counted as the
    // digits they are assumed to be.
    std::uint64_t assumed = 0;
};

// Reads the token's end from `tail`, the last tail.size() bytes of an input
// of `inputSize` bytes (a tail that begins inside a character leaves that
// character to the bytes before it). Its characters are counted as if no
// white space stood before the tail: a pass over the whole input then
// counts them, and recount() says whether it must be made again.
TokenTail readTokenTail(std::string_view tail, std::uint64_t inputSize);

// After a pass that counted all of the token's `characters`: where white
// space before its tail made the count of `end` wrong, `end` takes the
// count, and the pass must be made again (true).
bool recount(TokenEnd& end, std::uint64_t characters);

}  // namespace qorvane

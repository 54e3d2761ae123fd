/*
 * Reads a token's end from the last bytes of its input, before the whole input is read. White
 * space is dropped from the tail and its digits are kept. The bytes before the tail are counted as
 * digits. recount() then corrects that count after a full pass.
 */
#include "stream/token_end.h"

#include <algorithm>
#include <string>

#include "text/utf8.h"
#include "text/whitespace.h"

namespace qorvane {

TokenTail readTokenTail(std::string_view tail, std::uint64_t inputSize) {
    const bool whole = tail.size() >= inputSize;
    // A tail that starts inside a character skips to the next character's start, leaving that
    // character to the bytes before it.
    if (!whole) tail.remove_prefix(characterStartAfter(tail));
    std::string digits(tail);
    TokenDigits scan;
    digits.resize(scan.take(digits.data(), digits.size()));
    if (!scan.finish()) return {TokenTail::Outcome::Foreign};
    // With an input of 100 bytes and a tail of 40, the 60 bytes before the tail count as 60
    // digits.
    const std::uint64_t assumed = inputSize - tail.size();
    TokenEnd end{assumed + digits.size(), {}};
    if (digits.size() < std::min<std::uint64_t>(end.characters, TokenEnd::kCharacters)) {
        return {TokenTail::Outcome::TooFewDigits};
    }
    end.last = digits.substr(digits.size() - std::min(digits.size(), TokenEnd::kCharacters));
    return {TokenTail::Outcome::Found, std::move(end), assumed};
}

bool recount(TokenEnd& end, std::uint64_t characters) {
    if (characters == end.characters) return false;
    end.characters = characters;
    return true;
}

}  // namespace qorvane

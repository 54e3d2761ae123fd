// White space in pasted tokens: what mail, word processors and chat programs
// put between a token's digits when it is copied through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/code_page.h"

namespace qorvane {

// Whether a character is left out of a pasted token: every Unicode white
// space (tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) and the zero-width
// characters U+180E, U+200B-U+200D, U+2060 and U+FEFF.
bool isTokenSpace(char32_t c);

// The code page bytes of a token typed or pasted as UTF-16: its white space
// left out, and anything beyond ASCII converted (or refused) as any text is,
// which a token that came from encryption never holds.
CodePageText tokenToCodePage(std::u16string_view units);

// The digits of a token that comes as UTF-8 bytes, piece by piece (a piece
// may end inside a character): hexadecimal digits of either case are kept,
// the token spaces above are left out, and any other byte means the bytes
// are not a token. Fast when there is no white space or little (a token
// with a trailing line break), since tokens run to hundreds of megabytes.
class TokenDigits {
public:
    // A byte that no token holds, and where it is, counted from the first
    // byte taken (0 for the first).
    struct Foreign {
        std::uint64_t offset;
        unsigned char byte;
    };

    // Moves the digits of the `size` bytes at `data` to their front, in
    // order, leaving white space out; returns how many there are. Stops at
    // a byte that no token holds: foreign() then says where, and the digits
    // before it are returned.
    std::size_t take(char* data, std::size_t size);

    // The same, counting the digits without moving anything.
    std::size_t count(const char* data, std::size_t size);

    // At the end of the bytes: a white space character cut short is not
    // white space. Returns whether every byte taken belongs in a token.
    bool finish();

    // The first byte taken that no token holds; nothing is taken after it.
    const std::optional<Foreign>& foreign() const { return foreign_; }

private:
    template <bool Move>
    std::size_t scan(char* data, std::size_t size);
    std::size_t completePending(const unsigned char* data, std::size_t size);

    std::uint64_t offset_ = 0;       // of the next byte taken
    unsigned char pending_[3] = {};  // the first bytes of a character cut off at the end of a piece
    std::size_t pendingSize_ = 0;
    std::optional<Foreign> foreign_;
};

}  // namespace qorvane

// A token read piece by piece from its start as its input holds it, to the
// text it restores: white space left out and a byte that no token holds
// caught, the characters fed to an opener, and the restored bytes put out
// as text. Both qorvane-cli (in one pass, or in two halves at once) and the
// page read tokens through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/decrypt.h"
#include "stream/restored_text.h"
#include "text/whitespace.h"

namespace qorvane {

class TokenReader {
public:
    // A reader from the token's start, for pieces of up to `longest`
    // characters (a longer piece grows its room).
    TokenReader(const TokenEnd& end, std::string_view password, TextForm form, std::size_t longest);
    // A reader from body byte `from` on, as TokenOpener starts there: `lead`
    // holds the 64 token characters before character 2 * from.
    TokenReader(const TokenEnd& end, std::string_view password, std::uint64_t from, std::string_view lead,
                TextForm form, std::size_t longest);

    // The input: the digits of its next `size` bytes are moved to their
    // front, white space left out, and counted; returns how many. A byte
    // that no token holds stops it (foreign(), offset counted from the
    // first byte given).
    std::size_t digits(char* bytes, std::size_t size);
    // The same, counting the digits without moving anything.
    std::size_t countDigits(const char* bytes, std::size_t size);
    // The end of the input: false where it cut a white space character
    // short, which then is a foreign byte.
    bool endOfInput() { return digits_.finish(); }
    const std::optional<TokenDigits::Foreign>& foreign() const { return digits_.foreign(); }
    std::uint64_t characters() const { return characters_; }  // digits counted

    // The restored body bytes that the token's next characters settle,
    // before the text is cut or converted: valid until the next call.
    std::string_view restore(std::string_view characters);
    // After the last characters: the last restored bytes.
    std::string_view finishRestoring();
    const TokenOpener::Finished& finished() const { return finished_; }
    std::uint32_t textChecksum() const { return opener_.textChecksum(); }
    std::uint32_t storedChecksum() const { return opener_.storedChecksum(); }
    std::uint64_t blockStartBefore(std::uint64_t offset) const { return opener_.blockStartBefore(offset); }

    // The text of restored bytes as it goes out (see RestoredText).
    std::string_view text(std::string_view restored) { return text_.take(restored); }
    std::string_view finishText() { return text_.finish(); }
    const RestoredText& restoredText() const { return text_; }

    // The text of the token's next characters.
    std::string_view read(std::string_view characters) { return text(restore(characters)); }

private:
    TokenOpener opener_;
    TokenDigits digits_;
    std::uint64_t characters_ = 0;
    std::string room_;
    TokenOpener::Finished finished_{};
    RestoredText text_;
};

}  // namespace qorvane

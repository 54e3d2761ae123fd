/*
 * Reads a token from its input to restored text. digits() or countDigits() strip white space and
 * count the characters. restore() feeds them to the opener, and finishRestoring() takes the last
 * bytes. text() passes restored bytes to RestoredText. room_ holds the restored bytes of one
 * piece.
 */
#include "stream/token_reader.h"

namespace qorvane {

namespace {

// Two characters restore one byte, plus the opener's slack. For example, 1000 characters need 500
// + kSlack bytes.
std::size_t roomFor(std::size_t characters) { return characters / 2 + TokenOpener::kSlack; }

}  // namespace

TokenReader::TokenReader(const TokenEnd& end, std::string_view password, TextForm form, std::size_t longest)
    : opener_(end, password), room_(roomFor(longest), '\0'), text_(form, room_.size()) {}

TokenReader::TokenReader(const TokenEnd& end, std::string_view password, std::uint64_t from, std::string_view lead,
                         TextForm form, std::size_t longest)
    : opener_(end, password, from, lead), room_(roomFor(longest), '\0'), text_(form, room_.size()) {}

std::size_t TokenReader::digits(char* bytes, std::size_t size) {
    const std::size_t kept = digits_.take(bytes, size);
    characters_ += kept;
    return kept;
}

std::size_t TokenReader::countDigits(const char* bytes, std::size_t size) {
    const std::size_t counted = digits_.count(bytes, size);
    characters_ += counted;
    return counted;
}

std::string_view TokenReader::restore(std::string_view characters) {
    // The room grows for a longer piece. Views given before this call are no longer valid.
    if (room_.size() < roomFor(characters.size())) room_.resize(roomFor(characters.size()));
    return {room_.data(), opener_.feed(characters, room_.data())};
}

std::string_view TokenReader::finishRestoring() {
    // Kept so that finished() can report the opener's end after this call.
    finished_ = opener_.finish(room_.data());
    return {room_.data(), finished_.written};
}

}  // namespace qorvane

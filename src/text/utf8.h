// Where characters start in UTF-8 that is cut into pieces: a piece read from
// the middle of a file, a split between two halves, the bytes a foreign one
// starts.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qorvane {

// Whether a byte continues a character begun before it (10xxxxxx).
constexpr bool continuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where the character that byte `at` of `bytes` belongs to starts: `at`
// itself, or up to three bytes before it where `at` continues a character.
// Nothing where no character starts there (more continuing bytes than a
// character has, or the start lies before `bytes`).
std::optional<std::size_t> characterStartBefore(std::string_view bytes, std::size_t at);

// Where the first character that begins in `bytes` starts, when `bytes` may
// begin inside one: past the bytes (at most three) that continue it.
std::size_t characterStartAfter(std::string_view bytes);

// The character that `bytes` begin with, where they begin with one beyond
// ASCII in well-formed UTF-8.
std::optional<char32_t> characterAt(std::string_view bytes);

}  // namespace qorvane

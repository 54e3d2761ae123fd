/*
 * Locates character starts around a position in cut UTF-8 and decodes one multi-byte character,
 * testing bytes with continuesCharacter.
 */
#include "text/utf8.h"

#include <algorithm>

namespace qorvane {

std::optional<std::size_t> characterStartBefore(std::string_view bytes, std::size_t at) {
    // An `at` past the end gives nothing; for E2 80 83 with `at` 2 it steps back twice and returns
    // 0.
    for (std::size_t back = 0; back <= 3 && back <= at && at - back < bytes.size(); ++back) {
        if (!continuesCharacter(bytes[at - back])) return at - back;
    }
    return std::nullopt;
}

std::size_t characterStartAfter(std::string_view bytes) {
    std::size_t skipped = 0;
    while (skipped < std::min<std::size_t>(bytes.size(), 3) && continuesCharacter(bytes[skipped])) ++skipped;
    return skipped;
}

std::optional<char32_t> characterAt(std::string_view bytes) {
    const auto lead = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
    // ASCII, continuing bytes, C0, C1 and F5 and up give length 0, hence nothing.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || bytes.size() < length) return std::nullopt;
    // Keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    char32_t c = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!continuesCharacter(bytes[i])) return std::nullopt;
        c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3Fu);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
    // surrogates.
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
}

}  // namespace qorvane

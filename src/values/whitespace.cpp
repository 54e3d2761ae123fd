#include "values/whitespace.h"

#include <cstdint>
#include <cstring>

namespace qorvane {

namespace {

bool isAsciiWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether any of the 8 bytes is 0x20 or below: only those can be white space.
bool mayHoldWhitespace(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return ((word - 0x2121212121212121ull) & ~word & 0x8080808080808080ull) != 0;
}

}  // namespace

void dropAsciiWhitespace(std::string& text) { text.resize(dropAsciiWhitespace(text.data(), text.size())); }

std::size_t dropAsciiWhitespace(char* data, std::size_t size) {
    std::size_t in = 0;
    while (in + 8 <= size && !mayHoldWhitespace(data + in)) in += 8;
    while (in < size && !isAsciiWhitespace(data[in])) ++in;
    std::size_t out = in;  // everything before `in` stays where it is
    while (in < size) {
        if (in + 8 <= size && !mayHoldWhitespace(data + in)) {
            std::memmove(data + out, data + in, 8);
            in += 8;
            out += 8;
        } else {
            const char c = data[in++];
            if (!isAsciiWhitespace(c)) data[out++] = c;
        }
    }
    return out;
}

}  // namespace qorvane

#include "text/whitespace.h"

#include <algorithm>
#include <cstring>

namespace qorvane {

namespace {

constexpr std::size_t kBlock = 64;

bool isAsciiWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether any of the 64 bytes at p is 0x20 or below: only those can be
// white space. The smallest byte tells; the compiler takes the minimum 16 or
// 32 bytes at a time, which was measured faster than gathering comparisons.
bool mayHoldWhitespace(const char* p) {
    unsigned char smallest = 0xFF;
    for (std::size_t i = 0; i < kBlock; ++i) smallest = std::min(smallest, static_cast<unsigned char>(p[i]));
    return smallest <= 0x20;
}

}  // namespace

void dropAsciiWhitespace(std::string& text) { text.resize(dropAsciiWhitespace(text.data(), text.size())); }

std::size_t dropAsciiWhitespace(char* data, std::size_t size) {
    std::size_t in = 0;
    while (in + kBlock <= size && !mayHoldWhitespace(data + in)) in += kBlock;
    while (in < size && !isAsciiWhitespace(data[in])) ++in;
    std::size_t out = in;  // everything before `in` stays where it is
    while (in < size) {
        if (in + kBlock <= size && !mayHoldWhitespace(data + in)) {
            std::memmove(data + out, data + in, kBlock);
            in += kBlock;
            out += kBlock;
        } else {
            const char c = data[in++];
            if (!isAsciiWhitespace(c)) data[out++] = c;
        }
    }
    return out;
}

std::size_t countNonWhitespace(const char* data, std::size_t size) {
    std::size_t whitespace = 0;
    for (std::size_t i = 0; i < size; ++i) whitespace += isAsciiWhitespace(data[i]);
    return size - whitespace;
}

}  // namespace qorvane

// ASCII white space in pasted text.
#pragma once

#include <cstddef>
#include <string>

namespace qorvane {

// Removes every space, tab, line feed, vertical tab, form feed and carriage
// return, in place. Fast when there are none or few (a token with a trailing
// line break), since tokens run to hundreds of megabytes.
void dropAsciiWhitespace(std::string& text);

// The same over `size` bytes at `data`; returns how many are left.
std::size_t dropAsciiWhitespace(char* data, std::size_t size);

// How many of the `size` bytes at `data` are not such white space: what
// dropAsciiWhitespace would leave, counted without moving anything.
std::size_t countNonWhitespace(const char* data, std::size_t size);

}  // namespace qorvane

// Conversion between UTF-8 and the code page of tokens: Windows code page 936
// (GBK), so that tokens open the same on Linux and on Windows installations.
// Characters that code page 936 lacks travel as their GB18030 four-byte
// sequences instead of being lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "values/bytes.h"

namespace qorvane {

// The code page bytes of a UTF-8 text, or nothing when the input is not
// valid UTF-8. ASCII text comes back as it went in, without a copy.
std::optional<Text> utf8ToCodePage(std::string utf8);

// The UTF-8 text of code page bytes. Bytes that spell no character become
// U+FFFD, one for each byte that cannot start a character. ASCII text comes
// back as it went in, without a copy.
std::string codePageToUtf8(std::string bytes);

// Whether every byte is below 0x80: such text reads the same in both encodings.
bool isAscii(std::string_view bytes);

}  // namespace qorvane

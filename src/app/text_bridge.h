// Between the window's Unicode texts and the cipher's code page bytes.
#pragma once

#include <QString>
#include <string_view>

#include "text/code_page.h"

namespace qorvane::app {

// A box's text as the cipher takes it: code page 936 bytes (GB18030 for
// characters outside it), every line break ('\n' in a box) as CR LF; or what
// keeps it from travelling.
CodePageText toCipherText(const QString& boxText);

// A token pasted in a box as the cipher takes it: toCipherText of the box's
// text with every white space left out (isTokenSpace: line breaks, spaces of
// any width, zero-width characters), as word processors and chat programs
// put them between the digits.
CodePageText toCipherToken(const QString& boxText);

// Code page bytes as a box shows them: bytes that spell no character as
// U+FFFD. Line breaks stay as they are (a box shows CR LF as one).
QString fromCipherText(std::string_view text);

// A short message that names the character of the text (`what`: 正文 or
// 密码) that keeps it from travelling, and where it is.
QString refusalMessage(const Refusal& refusal, const QString& what);

}  // namespace qorvane::app

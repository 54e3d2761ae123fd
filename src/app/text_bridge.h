// Between the window's Unicode texts and the cipher's code page bytes.
#pragma once

#include <QString>

#include "values/bytes.h"

namespace qorvane::app {

// The box's text as the cipher takes it: code page 936 bytes (GB18030
// four-byte sequences for characters outside it), every line break as CR LF.
Text toCipherText(const QString& boxText);

// Code page bytes as a box shows them: CR LF (and a lone CR or LF) as one
// line break; bytes that spell no character as U+FFFD.
QString fromCipherText(Text text);

}  // namespace qorvane::app

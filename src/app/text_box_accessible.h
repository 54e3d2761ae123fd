// What assistive technology (a screen reader, through AT-SPI) sees of a text
// box: editable text named by its caption, with its text, caret and
// selection, that can be edited through it. A box outside its window (the
// log) is reported as neither visible nor showing.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <climits>

namespace qorvane::app {

// A character position as assistive technology counts them: an int.
inline int accessibleOffset(qsizetype position) { return static_cast<int>(std::min<qsizetype>(position, INT_MAX)); }

// Makes Qt's accessibility use the text box's interface; safe to call more
// than once.
void installTextBoxAccessibility();

}  // namespace qorvane::app

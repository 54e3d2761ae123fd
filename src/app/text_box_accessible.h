// What assistive technology (a screen reader, through AT-SPI) sees of a text
// box: editable text named by its caption, with its text, caret and
// selection, that can be edited through it. A box outside its window (the
// log) is reported as neither visible nor showing.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <climits>
#include <functional>

class QAccessibleEvent;

namespace qorvane::app {

// A character position as assistive technology counts them: an int.
inline int accessibleOffset(qsizetype position) { return static_cast<int>(std::min<qsizetype>(position, INT_MAX)); }

// Makes Qt's accessibility use the text box's interface; safe to call more
// than once.
void installTextBoxAccessibility();

// Whether anyone hears of changes: assistive technology through Qt's
// accessibility, or a listener.
bool accessibilityListening();
// Hands an event to assistive technology, or to the listener.
void tellAccessibility(QAccessibleEvent& event);
// Takes every event in place of assistive technology, so that a test sees
// what a screen reader would hear; an empty function ends it.
void setAccessibilityListener(std::function<void(QAccessibleEvent&)> listener);

}  // namespace qorvane::app

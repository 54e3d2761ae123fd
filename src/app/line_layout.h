// Where a text box's visual lines start, worked out from character widths
// alone, so that a line of megabytes costs one pass and no text shaping.
#pragma once

#include <QChar>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <vector>

namespace qorvane::app {

// The advance of each character of a font, measured once and remembered.
class CharWidths {
public:
    explicit CharWidths(const QFont& font);

    // The advance of the UTF-16 unit at `i`: a surrogate pair's whole width
    // on its first unit and 0 on its second; a tab as four spaces.
    qreal at(const QString& text, qsizetype i);

private:
    QFontMetricsF metrics_;
    std::vector<qreal> basic_;  // by UTF-16 code, -1 until measured
    QHash<char32_t, qreal> supplementary_;
};

struct LineLayout {
    std::vector<qsizetype> starts;  // first index of each visual line; starts[0] == 0
    qreal widest = 0;               // the widest line, in pixels
};

// Breaks the text into visual lines: at each '\n' (which stays at the end of
// its line), and, when `width` > 0, wherever the next character would cross
// it: after the last space or before the last wide (CJK) character on the
// line, or anywhere in a run with no such place (a token).
LineLayout layoutLines(const QString& text, CharWidths& widths, qreal width);

}  // namespace qorvane::app

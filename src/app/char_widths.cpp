/*
 * Measures character advances lazily. The inline at() serves widths already stored in the table
 * indexed by UTF-16 unit, and otherwise calls measure(), which fills that table or, for a
 * surrogate pair, a hash keyed by code point. measureAlphanumerics() runs once and stores the 62
 * ASCII letters and digits in 64ths, or marks them Fractional so that token layout falls back to
 * floating-point sums.
 */
#include "app/char_widths.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/code_point.h"

namespace qorvane::app {

namespace {

// Where QTextLayout puts tab stops when given no distance, as in Qt's editors.
constexpr qreal kTabStopDistance = 80;

}  // namespace

qreal tabAdvance(qreal x, qreal tabDistance) {
    if (tabDistance <= 0) return 0;
    // Example with distance 80: at x = 100, (floor(1.25) + 1) * 80 - 100 = 60; at x = 160, exactly
    // on a stop, the tab goes on a full 80 to 240.
    return (std::floor(x / tabDistance) + 1) * tabDistance - x;
}

CharWidths::CharWidths(const QFont& font) : metrics_(font), basic_(0x10000, -1.0) {}

qreal CharWidths::measure(const QString& text, qsizetype i) {
    // The low half of a pair adds nothing; its high half carries the whole width.
    if (insidePair(text, i)) return 0;
    if (const CodePoint point = codePointAt(text, i); point.units == 2) {
        auto found = supplementary_.find(point.code);
        if (found == supplementary_.end())
            found = supplementary_.insert(point.code, metrics_.horizontalAdvance(text.mid(i, 2)));
        return *found;
    }
    const QChar c = text.constData()[i];
    qreal& width = basic_[c.unicode()];
    // A tab stores the stop distance, which callers turn into a real advance with tabAdvance.
    if (width < 0) width = c == u'\t' ? kTabStopDistance : metrics_.horizontalAdvance(c);
    return width;
}

void CharWidths::measureAlphanumerics() {
    // Set before the loop, so a Fractional result is never measured again.
    alphanumericsKnown_ = Known::Whole;
    const QString all = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    alphanumerics_.sixtyFourths.fill(-1);
    alphanumerics_.widest = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const qreal scaled = at(all, i) * 64;
        if (scaled != std::floor(scaled) || scaled < 0 || scaled > (1 << 20)) {
            alphanumericsKnown_ = Known::Fractional;
            return;
        }
        alphanumerics_.sixtyFourths[all.at(i).unicode()] = static_cast<std::int32_t>(scaled);
        alphanumerics_.widest = std::max(alphanumerics_.widest, static_cast<std::int32_t>(scaled));
    }
}

}  // namespace qorvane::app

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
    return (std::floor(x / tabDistance) + 1) * tabDistance - x;
}

CharWidths::CharWidths(const QFont& font) : metrics_(font), basic_(0x10000, -1.0) {}

qreal CharWidths::measure(const QString& text, qsizetype i) {
    if (insidePair(text, i)) return 0;
    if (const CodePoint point = codePointAt(text, i); point.units == 2) {
        auto found = supplementary_.find(point.code);
        if (found == supplementary_.end())
            found = supplementary_.insert(point.code, metrics_.horizontalAdvance(text.mid(i, 2)));
        return *found;
    }
    const QChar c = text.constData()[i];
    qreal& width = basic_[c.unicode()];
    if (width < 0) width = c == u'\t' ? kTabStopDistance : metrics_.horizontalAdvance(c);
    return width;
}

void CharWidths::measureAlphanumerics() {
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

qsizetype fitAlphanumerics(const QChar* chars, qsizetype i, qsizetype bound, qsizetype lineStart, qreal width,
                           bool wrap, const CharWidths::Alphanumerics& widths, qreal& x, bool& full) {
    const std::int32_t* sixtyFourths = widths.sixtyFourths.data();
    auto sum = static_cast<std::int64_t>(x * 64);
    // x + w > width exactly where 64 (x + w), a whole number, exceeds 64 width rounded down.
    const std::int64_t limit =
        wrap ? static_cast<std::int64_t>(std::floor(width * 64)) : std::numeric_limits<std::int64_t>::max();
    full = false;
    // As many characters as fit whatever they are, each at most the widest,
    // are added up without a branch between them (in vector instructions);
    // only the last few of a line are looked at one by one.
    const std::int64_t room = limit - sum;
    const qsizetype sure =
        room > 0 && widths.widest > 0 ? qsizetype(std::min<std::int64_t>(room / widths.widest, bound - i)) : 0;
    if (sure >= 16) {
        std::int64_t added = 0;
        unsigned foreign = 0;
        for (qsizetype k = 0; k < sure; ++k) {
            const char16_t c = chars[i + k].unicode();
            const std::int32_t w = sixtyFourths[c & 127];
            foreign |= unsigned(c >= 128) | unsigned(w < 0);
            added += w;
        }
        if (foreign == 0) {
            sum += added;
            i += sure;
        }
    }
    for (; i < bound; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 128 || sixtyFourths[c] < 0) break;
        const std::int64_t after = sum + sixtyFourths[c];
        if (after > limit && i > lineStart) {
            full = true;
            break;
        }
        sum = after;
    }
    x = static_cast<qreal>(sum) / 64;
    return i;
}

}  // namespace qorvane::app

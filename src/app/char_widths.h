// How wide each character of a font is: advances measured once and
// remembered, a tab's advance to the next tab stop, and the fast fit of a run
// of ASCII letters and digits (a token) on a line, summed in whole 64ths of a
// pixel.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qorvane::app {

// The advance of each character of a font, measured once and remembered.
class CharWidths {
public:
    explicit CharWidths(const QFont& font);

    // The advance of the UTF-16 unit at `i`: a surrogate pair's whole width
    // on its first unit and 0 on its second; for a tab, the distance between
    // tab stops, that of Qt's editors.
    qreal at(const QString& text, qsizetype i) {
        const char16_t c = text.constData()[i].unicode();
        if (!QChar::isSurrogate(c) && basic_[c] >= 0) return basic_[c];  // the common case, inline
        return measure(text, i);
    }

    // The advances of ASCII letters and digits in 64ths of a pixel, by
    // character code (-1 for the other codes below 128), and the widest of
    // them. Qt's font engines give whole 64ths, and sums of those are exact
    // in any order: a token's line is summed in integers, to the same width
    // as one advance after another.
    struct Alphanumerics {
        std::array<std::int32_t, 128> sixtyFourths{};
        std::int32_t widest = 0;
    };
    // Null where an advance is not a whole number of 64ths.
    const Alphanumerics* alphanumerics() {
        if (alphanumericsKnown_ == Known::Unknown) measureAlphanumerics();
        return alphanumericsKnown_ == Known::Whole ? &alphanumerics_ : nullptr;
    }

private:
    qreal measure(const QString& text, qsizetype i);
    void measureAlphanumerics();

    QFontMetricsF metrics_;
    std::vector<qreal> basic_;  // by UTF-16 code, -1 until measured
    QHash<char32_t, qreal> supplementary_;
    enum class Known { Unknown, Whole, Fractional } alphanumericsKnown_ = Known::Unknown;
    Alphanumerics alphanumerics_;
};

// A tab's advance at `x` from a line's start: on to the next tab stop, as
// QTextLayout places it.
qreal tabAdvance(qreal x, qreal tabDistance);

// Takes the ASCII letters and digits of `chars` from `i` on, up to `bound`,
// while they fit on a line `width` pixels wide that starts at `lineStart`
// (the first character of a line always fits; without `wrap` all do): adds
// their advances, given in 64ths, to `x` and returns where it stopped. `full`
// tells whether a letter or digit was left over for want of room. Inline:
// line layout calls it for each run of a token's characters.
inline qsizetype fitAlphanumerics(const QChar* chars, qsizetype i, qsizetype bound, qsizetype lineStart, qreal width,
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

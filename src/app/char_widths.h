// How wide each character of a font is: advances measured once and
// remembered, a tab's advance to the next tab stop, and the fast fit of a run
// of ASCII letters and digits (a token) on a line, summed in whole 64ths of a
// pixel.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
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
// tells whether a letter or digit was left over for want of room.
qsizetype fitAlphanumerics(const QChar* chars, qsizetype i, qsizetype bound, qsizetype lineStart, qreal width,
                           bool wrap, const CharWidths::Alphanumerics& widths, qreal& x, bool& full);

}  // namespace qorvane::app

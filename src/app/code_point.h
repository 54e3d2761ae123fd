// Code points in UTF-16: a surrogate pair (a high surrogate, then a low one)
// is one code point in two units; a surrogate that is not part of a pair
// stands for itself, one unit, as Qt treats it. The text boxes' loops step
// through their characters with these, so they are inline and take raw
// characters as well as views.
#pragma once

#include <QChar>
#include <QStringView>

namespace qorvane::app {

// A code point and the UTF-16 units it takes (1 or 2).
struct CodePoint {
    char32_t code;
    qsizetype units;
};

// The code point that starts at `i` of `chars[0, size)`.
inline CodePoint codePointAt(const QChar* chars, qsizetype size, qsizetype i) {
    const char16_t c = chars[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, chars[i + 1].unicode()), 2};
    return {c, 1};
}
inline CodePoint codePointAt(QStringView text, qsizetype i) {
    return codePointAt(reinterpret_cast<const QChar*>(text.utf16()), text.size(), i);
}

// How many UTF-16 units the code point at `i` takes; `c` is chars[i], when
// the caller has it at hand already.
inline qsizetype unitsAt(char16_t c, const QChar* chars, qsizetype size, qsizetype i) {
    return QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate() ? 2 : 1;
}
inline qsizetype unitsAt(const QChar* chars, qsizetype size, qsizetype i) {
    return unitsAt(chars[i].unicode(), chars, size, i);
}
inline qsizetype unitsAt(QStringView text, qsizetype i) { return codePointAt(text, i).units; }

// Whether `position` falls between the two halves of a surrogate pair.
inline bool insidePair(QStringView text, qsizetype position) {
    return position > 0 && position < text.size() && text[position].isLowSurrogate() &&
           text[position - 1].isHighSurrogate();
}

// Where the code point that ends at `position` (> 0) starts.
inline qsizetype codePointStartBefore(QStringView text, qsizetype position) {
    return position >= 2 && insidePair(text, position - 1) ? position - 2 : position - 1;
}

}  // namespace qorvane::app

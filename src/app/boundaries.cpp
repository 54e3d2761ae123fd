#include "app/boundaries.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "app/code_point.h"

namespace qorvane::app {

namespace {

using Type = QTextBoundaryFinder::BoundaryType;

constexpr qsizetype kReach = 128;    // the first window reaches this far; it grows while it finds nothing
constexpr qsizetype kLookahead = 4;  // characters after a boundary that the rules may look at

bool isSpace(QChar c) { return c.isSpace(); }

// A window [begin, end) of the text for the finder. Its start is a true
// boundary when it follows a line break (every rule breaks there) or, for
// clusters and words, when it lies before a character whose rules need no
// earlier context: printable ASCII for clusters, ASCII white space after
// something else for words. Otherwise the finder would report a boundary
// there that may not exist, and the start is not trusted.
struct Window {
    qsizetype begin;
    qsizetype end;
    bool trustedBegin;
};

// The window reaches back from `from` at most `reach` characters, and on to `to`.
Window windowAround(QStringView text, qsizetype from, qsizetype to, qsizetype reach, Type type) {
    const qsizetype stop = std::max<qsizetype>(0, from - reach);
    qsizetype begin = std::max<qsizetype>(0, from - 1);
    for (; begin > stop; --begin) {
        const char16_t before = text[begin - 1].unicode();
        const char16_t at = text[begin].unicode();
        if (before == u'\n') break;
        if (type == Type::Grapheme && at >= 0x20 && at < 0x7F) break;
        if (type == Type::Word && isSpaceOrTab(at) && !isSpaceOrTab(before)) break;
    }
    bool trusted = startsParagraph(text, begin);
    if (type != Type::Line && begin > stop) trusted = true;
    return {begin, std::min(text.size(), to + kLookahead), trusted};
}

// The first boundary after `position` that `accept` takes, or the text's end.
template <typename Accept>
qsizetype findForward(QStringView text, qsizetype position, Type type, Accept accept) {
    const qsizetype size = text.size();
    unsigned char buffer[2 * kReach + 4 * kLookahead];
    for (qsizetype reach = kReach; position < size; reach *= 4) {
        const Window window = windowAround(text, position, std::min(size, position + reach), kReach, type);
        QTextBoundaryFinder finder(type, text.mid(window.begin, window.end - window.begin), buffer, sizeof buffer);
        finder.setPosition(position - window.begin);
        for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
            const qsizetype absolute = window.begin + at;
            if (window.end < size && absolute > window.end - kLookahead) break;  // the rules may need what follows
            if (accept(absolute)) return absolute;
        }
        if (window.end == size) break;
    }
    return size;
}

// The last boundary before `position` that `accept` takes, or 0. Each window
// that finds none is followed by one that starts further back.
template <typename Accept>
qsizetype findBackward(QStringView text, qsizetype position, Type type, Accept accept) {
    unsigned char buffer[2 * kReach + 4 * kLookahead];
    qsizetype from = position;
    for (qsizetype reach = kReach; from > 0; reach *= 4) {
        const Window window = windowAround(text, from, position, reach, type);
        QTextBoundaryFinder finder(type, text.mid(window.begin, window.end - window.begin), buffer, sizeof buffer);
        finder.setPosition(position - window.begin);
        for (qsizetype at = finder.toPreviousBoundary(); at >= 0; at = finder.toPreviousBoundary()) {
            const qsizetype absolute = window.begin + at;
            if (absolute == window.begin && !window.trustedBegin) break;
            if (accept(absolute)) return absolute;
        }
        from = window.begin;
    }
    return 0;
}

bool isThai(QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; }

// Whether a word boundary lies before `at` that Unicode's rules always put
// there: between white space and what is not, and between a Thai character
// and one of another script (Thai letters form words only among themselves).
// Never before a mark or a format control, which belong to what precedes.
bool changesWordKind(QStringView text, qsizetype at) {
    const QChar before = text[at - 1];
    const QChar c = text[at];
    if (isAsciiAlnum(c.unicode()) && isAsciiAlnum(before.unicode())) return false;  // a token's run, quickly
    if (c.isMark() || c.category() == QChar::Other_Format || c.isLowSurrogate()) return false;
    return isSpace(before) != isSpace(c) || isThai(before) != isThai(c);
}

// Unicode puts no word boundary inside a run of ASCII letters and digits, so
// a search can start at the run's last character: a 50 MB token is skipped
// at the speed of a loop, not of the finder.
qsizetype lastOfAlnumRun(QStringView text, qsizetype position) {
    qsizetype at = position;
    while (at + 1 < text.size() && isAsciiAlnum(text[at].unicode()) && isAsciiAlnum(text[at + 1].unicode())) ++at;
    return at;
}

qsizetype firstOfAlnumRun(QStringView text, qsizetype position) {
    qsizetype at = position;
    while (at > 1 && isAsciiAlnum(text[at - 1].unicode()) && isAsciiAlnum(text[at - 2].unicode())) --at;
    return at;
}

// The characters most text is made of, as the line breaking rules class
// them: ASCII letters (AL), digits (NU), the space (SP) and CJK ideographs
// (ID).
enum class BreakClass { Other, Space, Alphanumeric, Ideograph };

// The CJK Unified Ideographs block: the bulk of Chinese text.
bool isCjkIdeograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

BreakClass breakClass(char16_t c) {
    if (c == u' ') return BreakClass::Space;
    if (isAsciiAlnum(c)) return BreakClass::Alphanumeric;
    if (isCjkIdeograph(c)) return BreakClass::Ideograph;
    return BreakClass::Other;
}

constexpr qsizetype kNotSimple = -2;

// lastBreakOpportunity where the text around the line's end is made of those
// characters alone, without the finder: among them a line breaks before a
// character that is not a space and follows a space or an ideograph, or is
// an ideograph itself; never elsewhere. A space's break also depends on what
// comes before the run of spaces (nothing breaks after "( "), so that must
// be a letter, digit or ideograph too, and a character after spaces a letter
// or ideograph. kNotSimple where a character in the
// way is another one: the finder decides.
qsizetype lastSimpleBreak(QStringView text, qsizetype lineStart, qsizetype last) {
    for (qsizetype p = last; p > lineStart; --p) {
        if (p == text.size()) return p;  // the text's end is always one
        const BreakClass at = breakClass(text[p].unicode());
        const BreakClass before = breakClass(text[p - 1].unicode());
        if (at == BreakClass::Other || before == BreakClass::Other) return kNotSimple;
        if (at == BreakClass::Space) continue;
        if (before == BreakClass::Space) {
            // Qt keeps some numbers together across spaces ("12  34"): the
            // finder decides before a digit.
            if (text[p].unicode() <= u'9') return kNotSimple;
            qsizetype q = p - 1;
            while (q > 0 && text[q - 1] == u' ') --q;
            if (q == 0 || breakClass(text[q - 1].unicode()) == BreakClass::Other) return kNotSimple;
            return p;
        }
        if (at == BreakClass::Ideograph || before == BreakClass::Ideograph) return p;
    }
    return -1;
}

}  // namespace

bool needsShaping(char32_t c) {
    if (c < 0xAD) return false;  // ASCII and Latin-1 up to the soft hyphen
    if (isCjkIdeograph(c)) return false;
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:  // combining accents, variation selectors
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:  // the keycap
        case QChar::Other_Format:    // joiners, direction controls, tags, soft hyphen
            return true;
        default:
            break;
    }
    switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
            return true;
        default:
            break;
    }
    if (QChar::joiningType(c) != QChar::Joining_None) return true;  // Arabic, Syriac, Mongolian, N'Ko...
    if (c == 0x2028) return true;  // the line separator: QTextLayout starts a new line after it
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF) ||
           (c >= 0x1F1E6 && c <= 0x1F1FF) ||  // regional indicators pair into flags
           (c >= 0x1F3FB && c <= 0x1F3FF);    // skin tone modifiers
}

qsizetype nextGrapheme(QStringView text, qsizetype position) {
    return findForward(text, position, Type::Grapheme, [](qsizetype) { return true; });
}

qsizetype previousGrapheme(QStringView text, qsizetype position) {
    return findBackward(text, position, Type::Grapheme, [](qsizetype) { return true; });
}

qsizetype nextWordStart(QStringView text, qsizetype position) {
    if (position >= text.size()) return text.size();
    const auto startsWord = [&](qsizetype at) { return at == text.size() || !isSpace(text[at]); };
    return findForward(text, lastOfAlnumRun(text, position), Type::Word, startsWord);
}

qsizetype previousWordStart(QStringView text, qsizetype position) {
    if (position <= 0) return 0;
    const auto startsWord = [&](qsizetype at) { return at < text.size() && !isSpace(text[at]); };
    return findBackward(text, firstOfAlnumRun(text, position), Type::Word, startsWord);
}

std::pair<qsizetype, qsizetype> wordAround(QStringView text, qsizetype position) {
    if (text.isEmpty()) return {0, 0};
    position = std::clamp<qsizetype>(position, 0, text.size());
    // After the last letter of a word, the word is meant rather than what follows.
    const auto wordCharacter = [&](qsizetype at) { return text[at].isLetterOrNumber() || text[at].isMark(); };
    qsizetype at = position;
    if (at == text.size() || (at > 0 && !wordCharacter(at) && wordCharacter(at - 1))) at = previousGrapheme(text, at);
    return wordAt(text, at);
}

std::pair<qsizetype, qsizetype> wordAt(QStringView text, qsizetype character) {
    if (text.isEmpty()) return {0, 0};
    const qsizetype at = std::clamp<qsizetype>(character, 0, text.size() - 1);
    const auto any = [](qsizetype) { return true; };
    qsizetype end = findForward(text, lastOfAlnumRun(text, at), Type::Word, any);
    qsizetype start = findBackward(text, firstOfAlnumRun(text, at + 1), Type::Word, any);
    // Qt's finder segments Thai by dictionary over the whole run of Thai
    // script, which takes in the spaces and symbols around the Thai letters:
    // its words there would run on over them.
    for (qsizetype k = at + 1; k < end; ++k) {
        if (changesWordKind(text, k)) {
            end = k;
            break;
        }
    }
    for (qsizetype k = at; k > start; --k) {
        if (changesWordKind(text, k)) {
            start = k;
            break;
        }
    }
    return {start, end};
}

qsizetype backspaceStop(QStringView text, qsizetype position) {
    if (position <= 0) return 0;
    const qsizetype cluster = previousGrapheme(text, position);
    const qsizetype last = codePointStartBefore(text, position);
    if (cluster >= last) return cluster;  // a single code point
    bool joined = false;
    const QStringView before = text.first(position);
    for (qsizetype i = cluster; i < position;) {
        const auto [code, units] = codePointAt(before, i);
        i += units;
        if (code == 0xFE0F || code == 0x20E3 ||      // emoji presentation, keycap
            (code >= 0x1F1E6 && code <= 0x1F1FF) ||  // regional indicators: a flag
            (code >= 0x1F3FB && code <= 0x1F3FF) ||  // skin tones
            (code >= 0xE0020 && code <= 0xE007F)) {  // tags: a subdivision flag
            return cluster;
        }
        joined = joined || code == 0x200D;
    }
    // Symbols joined into one (a family, a rainbow flag); not letters that a
    // joiner shapes, as in Devanagari.
    const char32_t first = codePointAt(text, cluster).code;
    if (joined && QChar::category(first) == QChar::Symbol_Other) return cluster;
    return last;
}

qsizetype paragraphStart(QStringView text, qsizetype position, qsizetype reach) {
    const qsizetype stop = reach >= position ? 0 : position - reach;
    const qsizetype newline = text.mid(stop, position - stop).lastIndexOf(u'\n');
    if (newline >= 0) return stop + newline + 1;
    return stop == 0 ? 0 : -1;
}

qsizetype paragraphEnd(QStringView text, qsizetype position, qsizetype reach) {
    const qsizetype stop = reach >= text.size() - position ? text.size() : position + reach;
    const qsizetype newline = text.mid(position, stop - position).indexOf(u'\n');
    if (newline >= 0) return position + newline;
    return stop == text.size() ? stop : -1;
}

std::pair<qsizetype, qsizetype> paragraphAround(QStringView text, qsizetype position) {
    const qsizetype end = paragraphEnd(text, position);
    return {paragraphStart(text, position), end == text.size() ? end : end + 1};
}

qsizetype lastBreakOpportunity(QStringView text, qsizetype lineStart, qsizetype limit) {
    // Between two ASCII letters or digits a line never breaks: in a token
    // there is nothing for the finder to look at.
    qsizetype last = limit;
    while (last > lineStart && last < text.size() && isAsciiAlnum(text[last].unicode()) &&
           isAsciiAlnum(text[last - 1].unicode())) {
        --last;
    }
    if (last <= lineStart) return -1;
    const qsizetype simple = lastSimpleBreak(text, lineStart, last);
    if (simple != kNotSimple) return simple;
    constexpr qsizetype kContext = 32;  // before the line, for the rules that look back over spaces
    const Window window = windowAround(text, lineStart, last, kContext, Type::Line);
    unsigned char buffer[512];
    QTextBoundaryFinder finder(Type::Line, text.mid(window.begin, window.end - window.begin), buffer, sizeof buffer);
    finder.setPosition(last - window.begin);
    const qsizetype at = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    return at >= 0 && window.begin + at > lineStart ? window.begin + at : -1;
}

}  // namespace qorvane::app

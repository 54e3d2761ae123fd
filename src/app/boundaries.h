// Where the caret may stop, where words start and where lines may break, by
// Unicode's rules as Qt implements them (QTextBoundaryFinder). The finder runs
// over a stretch of text around the position, never over a whole line, so
// that moving in a token of many megabytes costs what moving in a word does.
#pragma once

#include <QString>
#include <QStringView>
#include <limits>
#include <utility>

namespace qorvane::app {

// Letters and digits of ASCII: Unicode puts no word boundary and no line
// break opportunity between two of them.
inline bool isAsciiAlnum(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A space or a tab: white space that hangs past the end of a wrapped line.
inline bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

// Paragraphs (logical lines) end at a '\n' or at the text's end. Whether one
// starts at the position.
inline bool startsParagraph(QStringView text, qsizetype position) {
    return position == 0 || text[position - 1] == u'\n';
}
// Whether one ends at the position (before its '\n', or at the text's end).
inline bool endsParagraph(QStringView text, qsizetype position) {
    return position == text.size() || text[position] == u'\n';
}
inline constexpr qsizetype kWholeText = std::numeric_limits<qsizetype>::max();
// The start of the paragraph holding `position`, looked for at most `reach`
// characters back; -1 when it lies farther back than that.
qsizetype paragraphStart(QStringView text, qsizetype position, qsizetype reach = kWholeText);
// Where the paragraph holding `position` ends (at its '\n', or the text's
// end), looked for at most `reach` characters on; -1 when it lies farther.
qsizetype paragraphEnd(QStringView text, qsizetype position, qsizetype reach = kWholeText);

// Characters that cannot be drawn one by one from their own advance: marks
// that combine with what precedes them, right-to-left and joining scripts,
// the parts of emoji sequences, conjoining Hangul jamo and format controls.
bool needsShaping(char32_t c);

// The caret stops between grapheme clusters: never inside a surrogate pair,
// between a letter and its combining mark, or inside an emoji sequence.
qsizetype nextGrapheme(QStringView text, qsizetype position);
qsizetype previousGrapheme(QStringView text, qsizetype position);

// Word moves (Ctrl+Right, Ctrl+Left): to the start of the next or previous
// word, a word being a run of letters and digits, one punctuation mark or
// one ideograph; white space and line breaks are passed over.
qsizetype nextWordStart(QStringView text, qsizetype position);
qsizetype previousWordStart(QStringView text, qsizetype position);

// The word, run of white space or punctuation mark at the position, as a
// double click selects it: [first, second).
std::pair<qsizetype, qsizetype> wordAround(QStringView text, qsizetype position);
// The word, run of white space or punctuation mark that holds the character
// at `character`: [first, second).
std::pair<qsizetype, qsizetype> wordAt(QStringView text, qsizetype character);

// Where Backspace deletes back to: one code point, as users of scripts that
// build clusters from several (Devanagari, Thai, stacked accents) expect, but
// a whole emoji sequence, flag or keycap, which reads as one symbol.
qsizetype backspaceStop(QStringView text, qsizetype position);

// The paragraph (logical line) at the position, with its line break:
// [first, second). A triple click selects it.
std::pair<qsizetype, qsizetype> paragraphAround(QStringView text, qsizetype position);

// The last place after `lineStart` and at most `limit` where a line may break
// (the break comes before the character there), or -1 if there is none.
// `limit` must be a grapheme boundary.
qsizetype lastBreakOpportunity(QStringView text, qsizetype lineStart, qsizetype limit);

}  // namespace qorvane::app

// Where a text box's visual lines start, where each character sits on its
// line, and how a line is drawn.
//
// A paragraph whose characters need no shaping (ASCII, hex tokens, Chinese,
// most of what code page 936 holds) is laid out from character advances in
// one pass, each character drawn on its own: a line of megabytes costs no
// shaping. A paragraph that needs shaping (combining marks, right-to-left or
// joining scripts, emoji sequences) is laid out and drawn by QTextLayout, as
// Qt's own editors do. Lines break where Unicode allows (QTextBoundaryFinder).
//
// A paragraph too long for one QTextLayout is shaped a piece at a time, each
// piece starting at a line's start and ending at a line break opportunity; the
// piece's last line, cut short by the piece's end, is laid out again as the
// first line of the next piece, so the lines are those of the whole paragraph.
// Such a line is drawn from a QTextLayout of itself and its neighbours, in its
// paragraph's direction. Stretches of such a paragraph with nothing to shape
// (in a left-to-right paragraph) are laid out from advances. Without
// wrapping, a long paragraph is one line laid out from advances.
//
// Lines are laid out as far as the box needs them (what is in view, where the
// caret is) and the rest later, a piece at a time. An edit lays out again from
// the line before the edited one, and stops as soon as the new lines fall
// where the old ones did.
#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/char_widths.h"

class QPainter;
class QPalette;

namespace qorvane::app {

// Sixteen bytes: a token of 30 million characters has a million lines.
struct VisualLine {
    qsizetype start : 61 = 0;      // its first character
    bool shaped : 1 = false;       // part of a paragraph that QTextLayout laid out
    bool alone : 1 = false;        // shaped, in a paragraph too long to be shaped whole
    bool rightToLeft : 1 = false;  // its paragraph reads right to left
    qreal width = 0;               // of its characters, spaces at its end included
};
static_assert(sizeof(VisualLine) == 16);

// A paragraph longer than this that needs shaping is shaped in pieces:
// QTextLayout's cost grows faster than its length.
inline constexpr qsizetype kShapedParagraphLimit = 1 << 15;
// About how long such a piece is; one without a line break opportunity grows
// up to kLongestPiece (a letter with thousands of combining marks is shaped
// whole, as Qt's editors shape it).
inline constexpr qsizetype kPieceLength = 1 << 12;
inline constexpr qsizetype kLongestPiece = 1 << 17;

class LineLayout {
public:
    explicit LineLayout(const QFont& font);
    ~LineLayout();

    // The font the text is measured and drawn in: all is laid out again.
    void setFont(const QFont& font);
    // Lines wrap at `width` pixels, or break only at line breaks when
    // `wrap` is off.
    void setWidth(qreal width, bool wrap);
    int lineHeight() const { return lineHeight_; }
    int ascent() const { return ascent_; }

    // The whole text is new: nothing is laid out.
    void reset();
    // The `removed` characters at `position` were replaced by `inserted` ones.
    void edited(const QString& text, qsizetype position, qsizetype removed, qsizetype inserted);

    // Lays out until the line holding `position` is complete.
    void layoutPast(const QString& text, qsizetype position);
    // Lays out until `count` lines are known, or all of them.
    void layoutLines(const QString& text, qsizetype count);
    // Lays out about `budget` more characters; returns whether all is laid out.
    bool layoutSome(const QString& text, qsizetype budget);
    bool complete() const { return complete_; }

    // Known lines, and known lines plus an estimate for the rest of the text.
    qsizetype knownLines() const { return static_cast<qsizetype>(lines_.size()); }
    qsizetype estimatedLines(qsizetype textSize) const;
    const VisualLine& line(qsizetype index) const { return lines_[static_cast<std::size_t>(index)]; }
    // The widest known line, in pixels.
    qreal widest() const;

    // These lay out what they need. `line` is a line index, `position` a
    // character index; lineEnd is before the line's '\n', if any.
    qsizetype lineOf(const QString& text, qsizetype position);
    qsizetype lineStart(qsizetype line) const { return this->line(line).start; }
    qsizetype lineEnd(const QString& text, qsizetype line);
    // The caret's x for a position on a line, from the line's left edge.
    qreal xOf(const QString& text, qsizetype line, qsizetype position);
    // The left and right edges of the characters [position, next) on a line,
    // from its left edge: a grapheme cluster, where the characters are drawn
    // (right to left too).
    std::pair<qreal, qreal> characterEdges(const QString& text, qsizetype line, qsizetype position, qsizetype next);
    // The caret stop on a line nearest to x.
    qsizetype positionAt(const QString& text, qsizetype line, qreal x);
    // The first character of the grapheme cluster drawn at x on a line, or
    // -1 when x lies past the line's end.
    qsizetype characterAt(const QString& text, qsizetype line, qreal x);
    // Whether the paragraph a line belongs to reads right to left.
    bool rightToLeft(qsizetype line) const { return this->line(line).rightToLeft; }

    // Draws a line with its top left at `origin`; the selection [from, to)
    // in highlight colours. Nothing right of `right` needs drawing.
    void draw(QPainter& painter, const QString& text, qsizetype line, QPointF origin, qsizetype from, qsizetype to,
              const QPalette& colours, qreal right);

    // For tests only, read by nothing in the program but TextBox::work():
    // characters laid out since construction, to see that a cost does not
    // grow with the text.
    qsizetype work() const { return work_; }

private:
    struct Shaped {
        qsizetype start;   // of its paragraph, or of the line drawn alone
        qsizetype offset;  // where the layout's text starts
        bool alone;
        std::unique_ptr<QTextLayout> layout;
    };

    // The next line, known to be where the text's lines go next.
    void pushLine(const VisualLine& line) {
        lines_.push_back(line);
        if (widestKnown_) widest_ = std::max(widest_, line.width);
    }
    // The first `count` lines of a shaped layout of the text from `start`.
    void pushShapedLines(const QTextLayout& layout, int count, qsizetype start, bool alone, bool rightToLeft);
    void advance(const QString& text);
    void makeRoom(const QString& text);
    void layoutShaped(const QString& text, qsizetype start, qsizetype end);
    void layoutPiece(const QString& text, qsizetype start, bool rightToLeft);
    bool nothingToShapeAhead(const QString& text, qsizetype start);
    void adoptHints(const QString& text);
    std::unique_ptr<QTextLayout> shape(const QString& text, qsizetype start, qsizetype end, bool rightToLeft) const;
    QTextLayout& shapedParagraph(const QString& text, qsizetype line, qsizetype* paragraphStart);
    // The advance of the character at `i`, drawn at x from its line's start.
    qreal advanceAt(const QString& text, qsizetype i, qreal x) {
        const qreal w = widths_.at(text, i);
        return text.constData()[i] == u'\t' ? tabAdvance(x, w) : w;
    }

    QFont font_;
    CharWidths widths_;
    int lineHeight_ = 1;
    int ascent_ = 0;
    qreal width_ = 0;
    bool wrap_ = true;

    using Lines = std::vector<VisualLine>;

    Lines lines_;             // exact, from the start of the text
    qsizetype frontier_ = 0;  // where the line after the last known one starts
    bool complete_ = false;

    // Lines after an edit, as they were (moved by the edit's length): where a
    // new line starts where one of them does, the rest are taken over.
    Lines hints_;
    std::size_t nextHint_ = 0;
    qsizetype hintsFrom_ = 0;  // no line before this may be taken over
    qsizetype hintsFrontier_ = 0;
    bool hintsComplete_ = false;

    mutable qreal widest_ = 0;
    mutable bool widestKnown_ = true;
    qsizetype work_ = 0;
    std::vector<Shaped> shapedCache_;  // the paragraphs drawn last, newest at the back
    // Nothing in [plainFrom_, plainUntil_) needs shaping: the stretch of a
    // long paragraph that its lines from advances were checked against.
    qsizetype plainFrom_ = 0;
    qsizetype plainUntil_ = 0;
};

}  // namespace qorvane::app

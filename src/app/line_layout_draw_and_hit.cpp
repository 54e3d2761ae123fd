// Where positions lie on a layout's lines (the caret's x, the character
// or caret stop under a point), and how a line is drawn.
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/boundaries.h"
#include "app/code_point.h"
#include "app/line_layout.h"

namespace qorvane::app {

qsizetype LineLayout::lineOf(const QString& text, qsizetype position) {
    layoutPast(text, position);
    const auto byStart = [](qsizetype at, const VisualLine& line) { return at < line.start; };
    return static_cast<qsizetype>(std::upper_bound(lines_.cbegin(), lines_.cend(), position, byStart) -
                                  lines_.cbegin()) -
           1;
}

qsizetype LineLayout::lineEnd(const QString& text, qsizetype line) {
    // Two more lines make the next line's start known, or show that this line is the last known
    // one and so runs to the text's end.
    layoutLines(text, line + 2);
    const qsizetype next = line + 1 < knownLines() ? this->line(line + 1).start : text.size();
    // When the next line opens a paragraph, the '\n' before it is left out. The next > start check
    // keeps the end from falling before the line's own start.
    return next > this->line(line).start && startsParagraph(text, next) ? next - 1 : next;
}

qreal LineLayout::xOf(const QString& text, qsizetype line, qsizetype position) {
    const VisualLine visual = this->line(line);
    // Positions are handed to QTextLayout relative to the start of its text, so shapedParagraph
    // reports where that text starts.
    if (visual.shaped) {
        qsizetype paragraph = 0;
        const QTextLayout& layout = shapedParagraph(text, line, &paragraph);
        return layout.lineForTextPosition(static_cast<int>(visual.start - paragraph))
            .cursorToX(static_cast<int>(position - paragraph));
    }
    qreal x = 0;
    // Advances are summed from the line's start because a tab's advance depends on the x it is
    // drawn at. The cost grows with the distance into the line.
    for (qsizetype i = visual.start; i < position; ++i) x += advanceAt(text, i, x);
    return x;
}

std::pair<qreal, qreal> LineLayout::characterEdges(const QString& text, qsizetype line, qsizetype position,
                                                   qsizetype next) {
    const VisualLine visual = this->line(line);
    if (visual.shaped && next > position) {
        qsizetype paragraph = 0;
        const QTextLayout& layout = shapedParagraph(text, line, &paragraph);
        const QTextLine shapedLine = layout.lineForTextPosition(static_cast<int>(visual.start - paragraph));
        // The span of the characters' own glyphs, each from its pen position
        // over its advance. Caret positions would not do: where a run of
        // right-to-left letters meets left-to-right text, a position stands
        // for both sides, and the letter there would get the other side.
        qreal left = std::numeric_limits<qreal>::max();
        // Starting left at the largest value and right at the lowest makes left <= right only once
        // some glyph has been seen.
        qreal right = std::numeric_limits<qreal>::lowest();
        for (const QGlyphRun& run :
             shapedLine.glyphRuns(static_cast<int>(position - paragraph), static_cast<int>(next - position))) {
            const QList<QPointF> pens = run.positions();
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            for (qsizetype g = 0; g < pens.size() && g < advances.size(); ++g) {
                left = std::min(left, pens[g].x());
                right = std::max(right, pens[g].x() + advances[g].x());
            }
        }
        if (left <= right) return {left, right};
        // No glyph: the caret's place.
        const qreal x = shapedLine.cursorToX(static_cast<int>(position - paragraph));
        return {x, x};
    }
    const qreal left = xOf(text, line, position);
    // The max keeps the right edge from falling left of the left edge when next comes before
    // position.
    return {left, std::max(left, xOf(text, line, next))};
}

qsizetype LineLayout::positionAt(const QString& text, qsizetype line, qreal x) {
    const qsizetype end = lineEnd(text, line);
    const VisualLine visual = this->line(line);
    if (visual.shaped) {
        qsizetype paragraph = 0;
        const QTextLayout& layout = shapedParagraph(text, line, &paragraph);
        const QTextLine shapedLine = layout.lineForTextPosition(static_cast<int>(visual.start - paragraph));
        // xToCursor answers relative to the layout's text. Clamping keeps the stop on this line
        // and before its '\n'.
        return std::clamp<qsizetype>(paragraph + shapedLine.xToCursor(x), visual.start, end);
    }
    qreal at = 0;
    // Steps one character's code units at a time, so a stop never falls inside a character. A
    // character is chosen when x lies left of its middle: with advances 8 and 8 and x = 11, index
    // 0 fails (11 < 4) and index 1 is returned (11 < 12).
    for (qsizetype i = visual.start; i < end; i += unitsAt(text, i)) {
        const qreal w = advanceAt(text, i, at);
        if (x < at + w / 2) return i;
        at += w;
    }
    return end;
}

qsizetype LineLayout::characterAt(const QString& text, qsizetype line, qreal x) {
    const qsizetype end = lineEnd(text, line);
    const VisualLine visual = this->line(line);
    // An empty line has no character to hit.
    if (visual.start == end) return -1;
    if (visual.shaped) {
        qsizetype paragraph = 0;
        const QTextLayout& layout = shapedParagraph(text, line, &paragraph);
        const QTextLine shapedLine = layout.lineForTextPosition(static_cast<int>(visual.start - paragraph));
        // Beside the line's characters, on either side, no character.
        const QRectF drawn = shapedLine.naturalTextRect();
        if (x < drawn.left() || x >= drawn.right()) return -1;
        const qsizetype at = std::clamp<qsizetype>(paragraph + shapedLine.xToCursor(x, QTextLine::CursorOnCharacter),
                                                   visual.start, end - 1);
        // Going to the next cluster boundary and back snaps the hit to the first character of its
        // grapheme cluster. The max keeps a cluster that begins before this line's start from
        // being returned.
        return std::max(visual.start, previousGrapheme(text, nextGrapheme(text, at)));
    }
    qreal at = 0;
    // Each character covers x from its start up to its right edge, so any x left of the line's end
    // hits the first character. An x at or past the end gives -1.
    for (qsizetype i = visual.start; i < end; i += unitsAt(text, i)) {
        at += advanceAt(text, i, at);
        if (x < at) return i;
    }
    return -1;
}

void LineLayout::draw(QPainter& painter, const QString& text, qsizetype line, QPointF origin, qsizetype from,
                      qsizetype to, const QPalette& colours, qreal right) {
    const qsizetype end = lineEnd(text, line);
    const VisualLine visual = this->line(line);
    // The slot is at least one pixel wide, so clipping to it never leaves an empty rectangle.
    const QRectF slot(origin.x(), origin.y(), std::max<qreal>(1, right - origin.x()), lineHeight_);
    if (visual.shaped) {
        qsizetype paragraph = 0;
        QTextLayout& layout = shapedParagraph(text, line, &paragraph);
        const QTextLine shapedLine = layout.lineForTextPosition(static_cast<int>(visual.start - paragraph));
        QList<QTextLayout::FormatRange> selections;
        // The selection is clamped to the span of the layout's text and then made relative to it,
        // because FormatRange counts from the layout's first character.
        const qsizetype selectedFrom = std::clamp<qsizetype>(from, paragraph, paragraph + layout.text().size());
        const qsizetype selectedTo = std::clamp<qsizetype>(to, paragraph, paragraph + layout.text().size());
        if (selectedFrom < selectedTo) {
            QTextLayout::FormatRange selected;
            selected.start = static_cast<int>(selectedFrom - paragraph);
            selected.length = static_cast<int>(selectedTo - selectedFrom);
            selected.format.setBackground(colours.brush(QPalette::Highlight));
            selected.format.setForeground(colours.brush(QPalette::HighlightedText));
            selections << selected;
        }
        // Lines of the paragraph above and below may reach into this slot:
        // each line is drawn clipped to its own slot, so nothing twice.
        painter.save();
        painter.setClipRect(slot, Qt::IntersectClip);
        painter.setPen(colours.color(QPalette::Text));
        // The layout is shifted up by this line's index within it, times lineHeight_, so that this
        // line's top lands at origin.
        layout.draw(&painter, QPointF(origin.x(), origin.y() - shapedLine.lineNumber() * lineHeight_), selections,
                    slot);
        painter.restore();
        return;
    }
    const QChar* chars = text.constData();
    qreal x = origin.x();
    const qsizetype selectedFrom = std::clamp(from, visual.start, end);
    const qsizetype selectedTo = std::clamp(to, visual.start, end);
    // The highlight is painted first, under the text, from the caret x of both clamped ends.
    if (from < to) {
        const qreal left = xOf(text, line, selectedFrom);
        qreal width = xOf(text, line, selectedTo) - left;
        // A selected line break shows as a space's width of highlight.
        if (from <= end && to > end && end < text.size()) width += QFontMetricsF(font_).horizontalAdvance(u' ');
        if (width > 0)
            painter.fillRect(QRectF(origin.x() + left, origin.y(), width, lineHeight_),
                             colours.brush(QPalette::Highlight));
    }
    bool highlighted = false;
    painter.setPen(colours.color(QPalette::Text));
    // Drawing stops at `right`. Characters with no width, spaces and tabs are only stepped over,
    // and so are characters that end at or left of 0.
    for (qsizetype i = visual.start; i < end && x < right;) {
        const qsizetype units = unitsAt(text, i);
        const qreal w = advanceAt(text, i, x - origin.x());
        if (x + w > 0 && w > 0 && !isSpaceOrTab(chars[i])) {
            const bool selected = i >= selectedFrom && i < selectedTo;
            // The pen changes only where the selection starts or ends along the line, not for
            // every character.
            if (selected != highlighted) {
                painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
                highlighted = selected;
            }
            painter.drawText(QPointF(x, origin.y() + ascent_), QString::fromRawData(chars + i, units));
        }
        x += w;
        i += units;
    }
}

}  // namespace qorvane::app

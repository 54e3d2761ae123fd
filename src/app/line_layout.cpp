#include "app/line_layout.h"

#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/boundaries.h"
#include "app/code_point.h"

namespace qorvane::app {

namespace {

// An edit may change where lines break a little way past it (the rules look
// at neighbouring characters); old lines are taken over only beyond this.
constexpr qsizetype kHintContext = 32;
constexpr std::size_t kShapedCacheSize = 8;

// Where the paragraph starting at `start` ends, when it is short enough for
// QTextLayout and holds a character that needs shaping; -1 otherwise. Where
// it is short enough and holds none, `plainEnd` (if given) is set to its end.
qsizetype shapedParagraphEnd(const QString& text, qsizetype start, qsizetype* plainEnd = nullptr) {
    const qsizetype stop = std::min(text.size(), start + kShapedParagraphLimit + 1);
    const QChar* chars = text.constData();
    bool shaping = false;
    bool ended = false;  // at a line break, not cut off by the limit
    qsizetype i = start;
    for (; i < stop; ++i) {
        const char16_t c = chars[i].unicode();
        if (c == u'\n') {
            ended = true;
            break;
        }
        if (c < 0xAD || shaping) continue;
        const CodePoint point = codePointAt(chars, text.size(), i);
        i += point.units - 1;
        shaping = needsShaping(point.code);
    }
    const bool whole = ended || (i == text.size() && i - start <= kShapedParagraphLimit);
    if (plainEnd != nullptr && whole && !shaping) *plainEnd = i;
    return shaping && whole ? i : -1;
}

// Whether the paragraph starting at `start` reads right to left: its first
// strong character is of a right-to-left script, as Qt decides a paragraph's
// direction.
bool readsRightToLeft(const QString& text, qsizetype start) {
    const QChar* chars = text.constData();
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (c == u'\n') return false;
        if (c < 0x80) {
            if ((c | 0x20) >= u'a' && (c | 0x20) <= u'z') return false;
            continue;
        }
        const CodePoint point = codePointAt(chars, text.size(), i);
        i += point.units - 1;
        switch (QChar::direction(point.code)) {
            case QChar::DirL:
                return false;
            case QChar::DirR:
            case QChar::DirAL:
                return true;
            default:
                break;
        }
    }
    return false;
}

// The first grapheme cluster boundary at or after `position`.
qsizetype clusterBoundaryFrom(const QString& text, qsizetype position) {
    if (position <= 0 || position >= text.size()) return std::clamp<qsizetype>(position, 0, text.size());
    return nextGrapheme(text, previousGrapheme(text, position));
}

// Where the piece of a long paragraph that starts at `start` ends: at its
// paragraph's end, or at the last line break opportunity within about
// kPieceLength characters. A stretch without one grows until it meets one,
// up to kLongestPiece characters (then it is cut, outside a surrogate pair).
qsizetype pieceEnd(const QString& text, qsizetype start) {
    qsizetype searched = start;  // no opportunity in (start, searched]
    for (;;) {
        const qsizetype end = paragraphEnd(text, searched, kPieceLength);
        if (end >= 0) return end;
        const qsizetype limit = clusterBoundaryFrom(text, searched + kPieceLength);
        if (limit - start > kLongestPiece) {
            qsizetype cut = start + kLongestPiece;
            if (insidePair(text, cut)) --cut;
            return cut;
        }
        const qsizetype at = lastBreakOpportunity(text, searched, limit);
        if (at > searched) return at;
        searched = limit;
    }
}

}  // namespace

LineLayout::LineLayout(const QFont& font) : font_(font), widths_(font) { setFont(font); }

LineLayout::~LineLayout() = default;

void LineLayout::setFont(const QFont& font) {
    font_ = font;
    widths_ = CharWidths(font);
    const QFontMetricsF metrics(font);
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
    reset();
}

void LineLayout::setWidth(qreal width, bool wrap) {
    if (width == width_ && wrap == wrap_) return;
    width_ = width;
    wrap_ = wrap;
    reset();
}

void LineLayout::reset() {
    lines_.clear();
    frontier_ = 0;
    complete_ = false;
    hints_.clear();
    nextHint_ = 0;
    widest_ = 0;
    widestKnown_ = true;
    shapedCache_.clear();
    plainFrom_ = plainUntil_ = 0;
}

void LineLayout::edited(const QString& text, qsizetype position, qsizetype removed, qsizetype inserted) {
    shapedCache_.clear();
    plainFrom_ = plainUntil_ = 0;
    widestKnown_ = false;
    const qsizetype delta = inserted - removed;
    const qsizetype editEnd = position + removed;  // in the old text
    const auto firstAfterEdit = [&](const Lines& lines, std::size_t from) {
        return std::lower_bound(lines.cbegin() + static_cast<std::ptrdiff_t>(from), lines.cend(), editEnd,
                                [](const VisualLine& line, qsizetype at) { return line.start < at; });
    };
    // The hints are kept in the same vector from edit to edit, so that a
    // keystroke in a long text reuses its memory rather than asking for more.
    const auto shiftHints = [&] {
        for (VisualLine& line : hints_) line.start += delta;
    };

    // The lines after the edit, as hints. Those laid out before are the
    // better ones; when the edit lies past them, earlier hints may serve.
    if (!lines_.empty() && (complete_ || position < frontier_)) {
        hints_.assign(firstAfterEdit(lines_, 0), lines_.cend());
        shiftHints();
        hintsFrontier_ = frontier_ + delta;
        hintsComplete_ = complete_;
    } else if (nextHint_ < hints_.size() && hintsFrontier_ >= editEnd) {
        hints_.erase(hints_.cbegin(), firstAfterEdit(hints_, nextHint_));
        shiftHints();
        hintsFrontier_ += delta;
    } else {
        hints_.clear();
    }
    nextHint_ = 0;
    hintsFrom_ = position + inserted + kHintContext;

    if (lines_.empty()) return;
    // Lay out again from the edited line, or from the one before it: an
    // edit may let the first word of its line move up. A paragraph that
    // QTextLayout lays out, or now needs to, is laid out whole again.
    const auto byStart = [](qsizetype at, const VisualLine& line) { return at < line.start; };
    const auto lineAt = [&](qsizetype at) {
        return static_cast<qsizetype>(std::upper_bound(lines_.cbegin(), lines_.cend(), at, byStart) - lines_.cbegin()) -
               1;
    };
    qsizetype first = lineAt(position);
    if (first > 0 && !startsParagraph(text, line(first).start)) --first;
    // Lines of a long paragraph are laid out again from any line's start.
    while (first > 0 && line(first).shaped && !line(first).alone && !startsParagraph(text, line(first).start)) --first;
    const qsizetype paragraph = paragraphStart(text, position, kShapedParagraphLimit);
    if (paragraph >= 0 && paragraph < line(first).start &&
        (shapedParagraphEnd(text, paragraph) >= 0 ||
         (wrap_ && readsRightToLeft(text, paragraph) != line(first).rightToLeft))) {
        first = lineAt(paragraph);  // shaped whole, or its direction changed
    }
    frontier_ = line(first).start;
    lines_.resize(static_cast<std::size_t>(first));
    complete_ = false;
}

void LineLayout::layoutPast(const QString& text, qsizetype position) {
    while (!complete_ && frontier_ <= position) advance(text);
}

void LineLayout::layoutLines(const QString& text, qsizetype count) {
    while (!complete_ && knownLines() < count) advance(text);
}

bool LineLayout::layoutSome(const QString& text, qsizetype budget) {
    const qsizetype until = work_ + budget;
    while (!complete_ && work_ < until) advance(text);
    return complete_;
}

qsizetype LineLayout::estimatedLines(qsizetype textSize) const {
    if (complete_) return knownLines();
    const qsizetype known = knownLines();
    const qreal perLine = known > 0 && frontier_ > 0 ? qreal(frontier_) / qreal(known)
                          : wrap_
                              ? std::max<qreal>(1, width_ / std::max<qreal>(1, QFontMetricsF(font_).averageCharWidth()))
                              : 80;
    return known + std::max<qsizetype>(1, static_cast<qsizetype>(std::ceil(qreal(textSize - frontier_) / perLine)));
}

qreal LineLayout::widest() const {
    if (!widestKnown_) {
        widest_ = 0;
        for (const VisualLine& line : lines_) widest_ = std::max(widest_, line.width);
        widestKnown_ = true;
    }
    return widest_;
}

void LineLayout::makeRoom(const QString& text) {
    // Once the lines so far tell how long a line is, the vector grows to hold
    // as many as the rest of the text promises (up to eight times what it
    // holds), rather than doubling: each growth copies every line and
    // touches new memory, which for a million lines costs more than laying
    // them out.
    constexpr std::size_t kKnownEnough = 4096;
    const std::size_t known = lines_.size();
    if (known < kKnownEnough || known < lines_.capacity() || frontier_ <= 0 || frontier_ >= text.size()) return;
    const double perLine = double(frontier_) / double(known);
    const auto promised = static_cast<std::size_t>(double(text.size() - frontier_) / perLine * 1.125) + 64;
    lines_.reserve(known + std::clamp(promised, known, 8 * known));
}

void LineLayout::advance(const QString& text) {
    if (complete_) return;
    makeRoom(text);
    const qsizetype size = text.size();
    if (frontier_ >= size) {  // the empty line after a final line break, or of an empty text
        lines_.push_back({.start = size});
        complete_ = true;
        return;
    }
    const qsizetype start = frontier_;
    bool rightToLeft = false;
    if (startsParagraph(text, start)) {
        qsizetype plainEnd = -1;
        const qsizetype end = shapedParagraphEnd(text, start, &plainEnd);
        if (end >= 0) {
            layoutShaped(text, start, end);
            frontier_ = end < size ? end + 1 : size;
            complete_ = end == size;
            adoptHints(text);
            return;
        }
        if (plainEnd >= 0) {  // nothing in it to shape, so nothing right to left
            plainFrom_ = start;
            plainUntil_ = plainEnd;
        } else {
            rightToLeft = wrap_ && readsRightToLeft(text, start);
        }
    } else {
        rightToLeft = lines_.back().rightToLeft;
    }
    // A long paragraph: a piece that needs shaping, or a line from advances.
    if (wrap_ && (rightToLeft || !nothingToShapeAhead(text, start))) {
        layoutPiece(text, start, rightToLeft);
        adoptHints(text);
        return;
    }
    // One line from advances: as many characters as fit, then back to the
    // last place where the line may break, or (in a token) where it is.
    const QChar* chars = text.constData();
    qreal x = 0;
    qsizetype i = start;
    qsizetype next = size;
    bool token = true;   // ASCII letters and digits only so far: no place to break
    bool ended = false;  // the line is complete
    // A long paragraph is checked for characters to shape a stretch at a
    // time: the line stops at the stretch's end for the next check.
    qsizetype bound = wrap_ && plainUntil_ > i ? std::min(size, plainUntil_) : size;
    const CharWidths::Alphanumerics* alphanumerics = widths_.alphanumerics();
    for (;;) {
        // A token, or a run of letters and digits that starts a line: summed
        // in whole 64ths of a pixel while it lasts.
        if (token && alphanumerics != nullptr && x * 64 == std::floor(x * 64) && std::abs(x) < (1 << 30)) {
            bool full = false;
            i = fitAlphanumerics(chars, i, bound, start, width_, wrap_, *alphanumerics, x, full);
            if (full) {
                next = i;
                ended = true;
                break;
            }
        }
        while (i < bound) {
            const char16_t c = chars[i].unicode();
            if (c == u'\n') {
                next = i + 1;
                ended = true;
                break;
            }
            qreal w = widths_.at(text, i);
            if (c == u'\t') [[unlikely]]
                w = tabAdvance(x, w);
            if (wrap_ && x + w > width_ && i > start && !isSpaceOrTab(c)) {
                const qsizetype at = token && isAsciiAlnum(c) ? -1 : lastBreakOpportunity(text, start, i);
                next = at > start ? at : i;
                if (next < i) {
                    x = 0;
                    for (qsizetype j = start; j < next; ++j) x += advanceAt(text, j, x);
                }
                ended = true;
                break;
            }
            x += w;
            token = token && isAsciiAlnum(c);
            i += unitsAt(c, chars, size, i);
        }
        if (ended || i >= size) break;
        if (!nothingToShapeAhead(text, i)) {
            // A line this long, yet something to shape ahead: shaped from its start instead.
            layoutPiece(text, start, false);
            adoptHints(text);
            return;
        }
        bound = plainUntil_ > i ? std::min(size, plainUntil_) : size;
    }
    pushLine({.start = start, .width = x});
    work_ += next - start;
    frontier_ = next;
    complete_ = next == size && !startsParagraph(text, size);
    adoptHints(text);
}

void LineLayout::adoptHints(const QString& text) {
    if (hints_.empty()) return;
    while (nextHint_ < hints_.size() && hints_[nextHint_].start < frontier_) ++nextHint_;
    if (nextHint_ == hints_.size() || complete_) {
        hints_.clear();
        nextHint_ = 0;
        return;
    }
    const VisualLine& hint = hints_[nextHint_];
    if (hint.start != frontier_ || frontier_ < hintsFrom_) return;
    // A line of a paragraph shaped whole is only laid out with its paragraph;
    // within a paragraph, the lines taken over read in its direction.
    if (!startsParagraph(text, frontier_) &&
        ((hint.shaped && !hint.alone) || hint.rightToLeft != lines_.back().rightToLeft)) {
        return;
    }
    lines_.insert(lines_.end(), hints_.begin() + static_cast<std::ptrdiff_t>(nextHint_), hints_.end());
    frontier_ = hintsFrontier_;
    complete_ = hintsComplete_;
    widestKnown_ = false;
    hints_.clear();
    nextHint_ = 0;
}

void LineLayout::pushShapedLines(const QTextLayout& layout, int count, qsizetype start, bool alone, bool rightToLeft) {
    for (int k = 0; k < count; ++k) {
        const QTextLine line = layout.lineAt(k);
        pushLine({.start = start + line.textStart(),
                  .shaped = true,
                  .alone = alone,
                  .rightToLeft = rightToLeft,
                  .width = line.naturalTextWidth()});
    }
}

std::unique_ptr<QTextLayout> LineLayout::shape(const QString& text, qsizetype start, qsizetype end,
                                               bool rightToLeft) const {
    auto layout = std::make_unique<QTextLayout>(text.mid(start, end - start), font_);
    // Every paragraph starts at the left edge, one that reads right to left
    // too, as in Qt's plain text editor.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(wrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (int k = 0;; ++k) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max<qreal>(1, width_));
        // Every line as high as the box's lines, on the box's baseline.
        line.setPosition(QPointF(0, k * lineHeight_ + ascent_ - line.ascent()));
    }
    layout->endLayout();
    return layout;
}

void LineLayout::layoutShaped(const QString& text, qsizetype start, qsizetype end) {
    const bool rightToLeft = readsRightToLeft(text, start);
    auto layout = shape(text, start, end, rightToLeft);
    pushShapedLines(*layout, layout->lineCount(), start, false, rightToLeft);
    work_ += end - start;
    if (shapedCache_.size() == kShapedCacheSize) shapedCache_.erase(shapedCache_.begin());
    shapedCache_.push_back({start, start, false, std::move(layout)});
}

void LineLayout::layoutPiece(const QString& text, qsizetype start, bool rightToLeft) {
    const qsizetype size = text.size();
    const qsizetype end = pieceEnd(text, start);
    const bool paragraphEnds = endsParagraph(text, end);
    const auto layout = shape(text, start, end, rightToLeft);
    const int count = layout->lineCount();
    // The last line may have been cut short by the piece's end: the next
    // piece starts with it, unless it is all the piece holds.
    const int kept = paragraphEnds || count < 2 ? count : count - 1;
    pushShapedLines(*layout, kept, start, true, rightToLeft);
    // An empty piece: cannot happen.
    if (kept == 0) pushLine({.start = start, .shaped = true, .alone = true, .rightToLeft = rightToLeft});
    work_ += end - start;
    if (kept < count) {
        frontier_ = start + layout->lineAt(kept).textStart();
    } else if (paragraphEnds) {
        frontier_ = end < size ? end + 1 : size;
        complete_ = end == size;
    } else {
        frontier_ = end;
    }
}

bool LineLayout::nothingToShapeAhead(const QString& text, qsizetype start) {
    const bool known = plainFrom_ <= start && plainUntil_ > start;
    // Checked far enough, or up to the paragraph's end: a paragraph of a few
    // lines is looked at once, not again for each of its lines.
    if (known && (plainUntil_ >= std::min(text.size(), start + kPieceLength) || endsParagraph(text, plainUntil_)))
        return true;
    if (endsParagraph(text, start)) return true;
    // Checks on twice as far, so that the lines that follow find it checked.
    const qsizetype stop = std::min(text.size(), start + 2 * kPieceLength);
    const QChar* chars = text.constData();
    qsizetype i = known ? plainUntil_ : start;
    constexpr qsizetype kBlock = 64;
    bool ended = false;  // at the paragraph's line break: nothing more to check
    while (i < stop && !ended) {
        // A block of ASCII characters without a line break is passed over
        // without branching: vector instructions on 16-bit lanes, the
        // characters' bits and their compares with '\n' OR-ed together.
        if (i + kBlock <= stop) {
            char16_t bits = 0;
            char16_t lineBreaks = 0;
            for (qsizetype k = 0; k < kBlock; ++k) {
                const char16_t c = chars[i + k].unicode();
                bits |= c;
                lineBreaks |= char16_t(c == u'\n');
            }
            if ((bits & 0xFF80) == 0 && lineBreaks == 0) {
                i += kBlock;
                continue;
            }
        }
        for (const qsizetype blockEnd = std::min(stop, i + kBlock); i < blockEnd; ++i) {
            const char16_t c = chars[i].unicode();
            if (c == u'\n') {
                ended = true;
                break;
            }
            if (c < 0xAD) continue;
            const CodePoint point = codePointAt(chars, text.size(), i);
            if (needsShaping(point.code)) return false;
            i += point.units - 1;
        }
    }
    if (!known) plainFrom_ = start;
    plainUntil_ = std::min(i, text.size());  // the stop, or the paragraph's line break
    return true;
}

QTextLayout& LineLayout::shapedParagraph(const QString& text, qsizetype line, qsizetype* paragraphStart) {
    const VisualLine visual = this->line(line);
    qsizetype start = visual.start;
    if (!visual.alone) {
        while (!startsParagraph(text, start)) --start;
    }
    const auto found = std::find_if(shapedCache_.begin(), shapedCache_.end(),
                                    [&](const Shaped& s) { return s.start == start && s.alone == visual.alone; });
    if (found != shapedCache_.end()) {
        std::rotate(found, found + 1, shapedCache_.end());  // now the newest
        *paragraphStart = shapedCache_.back().offset;
        return *shapedCache_.back().layout;
    }
    if (shapedCache_.size() == kShapedCacheSize) shapedCache_.erase(shapedCache_.begin());
    if (!visual.alone) {
        const qsizetype end = paragraphEnd(text, start);
        shapedCache_.push_back({start, start, false, shape(text, start, end, visual.rightToLeft)});
        *paragraphStart = start;
        return *shapedCache_.back().layout;
    }
    // A line of a long paragraph: shaped with the lines before and after it
    // in its paragraph, for the context that joining and bidi look at
    // (unless one is a cluster of thousands of marks, costly to shape again).
    layoutLines(text, line + 3);
    const auto inParagraph = [&](qsizetype k) {
        return k < knownLines() && this->line(k).alone && !startsParagraph(text, this->line(k).start) &&
               lineEnd(text, k - 1) - this->line(k - 1).start <= kPieceLength / 4 &&
               lineEnd(text, k) - this->line(k).start <= kPieceLength / 4;
    };
    const qsizetype from = inParagraph(line) ? this->line(line - 1).start : start;
    const qsizetype to = lineEnd(text, inParagraph(line + 1) ? line + 1 : line);
    auto layout = shape(text, from, to, visual.rightToLeft);
    qsizetype offset = from;
    const QTextLine shaped = layout->lineForTextPosition(static_cast<int>(start - from));
    if (!shaped.isValid() || shaped.textStart() != start - from) {
        offset = start;  // the neighbours broke otherwise: the line alone
        layout = shape(text, start, lineEnd(text, line), visual.rightToLeft);
    }
    shapedCache_.push_back({start, offset, true, std::move(layout)});
    *paragraphStart = offset;
    return *shapedCache_.back().layout;
}

}  // namespace qorvane::app

#include "app/text_box.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qorvane::app {

namespace {

constexpr qreal kMargin = 2;  // between the frame and the text

// Line breaks of any kind (CR LF, CR, LF, U+2028, U+2029) become '\n', in one
// pass and in place; a text with nothing to change is passed on untouched.
QString normalised(QString text) {
    const auto other = [](QChar c) { return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator; };
    const qsizetype firstToChange = std::find_if(text.cbegin(), text.cend(), other) - text.cbegin();
    if (firstToChange == text.size()) return text;
    QChar* out = text.data() + firstToChange;  // data() makes the text this function's own
    const QChar* in = out;
    const QChar* end = text.constData() + text.size();
    while (in != end) {
        const QChar c = *in++;
        if (c == u'\r' && in != end && *in == u'\n') continue;  // the LF that follows stands for both
        *out++ = other(c) ? QChar(u'\n') : c;
    }
    text.truncate(out - text.constData());
    return text;
}

bool isWordCharacter(QChar c) { return !c.isSpace() && !c.isPunct(); }

}  // namespace

TextBox::TextBox(QWidget* parent) : QAbstractScrollArea(parent), widths_(font()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    changeEvent(nullptr);
}

void TextBox::setText(const QString& text) {
    text_ = normalised(text);
    cursor_ = anchor_ = 0;
    undoText_.clear();
    canUndo_ = false;
    typing_ = false;
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TextBox::appendText(const QString& text) {
    moveCursor(text_.size(), false);
    ensureCursorVisible();
    replaceSelection(text);
    canUndo_ = false;  // like setText, a change made by the program is not undone
    undoText_.clear();
}

void TextBox::setWrapping(bool wrap) {
    wrap_ = wrap;
    relayout();
}

QString TextBox::selectedText() const { return text_.mid(selectionStart(), selectionEnd() - selectionStart()); }

void TextBox::selectAll() {
    anchor_ = 0;
    cursor_ = text_.size();
    typing_ = false;
    viewport()->update();
}

void TextBox::replaceSelection(const QString& with, bool typing) {
    if (!typing || !typing_) {  // a new undo step
        undoText_ = text_;      // shared until the text changes
        undoCursor_ = cursor_;
        canUndo_ = true;
    }
    typing_ = typing;
    const QString inserted = normalised(with);
    const qsizetype start = selectionStart();
    if (start == 0 && selectionEnd() == text_.size()) {
        text_ = inserted;  // shares the new text instead of copying it
    } else {
        text_.replace(start, selectionEnd() - start, inserted);
    }
    cursor_ = anchor_ = start + inserted.size();
    wantedX_ = -1;
    relayout();
    ensureCursorVisible();
    viewport()->update();
}

void TextBox::relayout() {
    const qreal width = wrap_ ? std::max<qreal>(1, viewport()->width() - 2 * kMargin - 1) : 0;
    layout_ = layoutLines(text_, widths_, width);
    const int shown = visibleLines();
    verticalScrollBar()->setRange(0, std::max<int>(0, static_cast<int>(layout_.starts.size()) - shown));
    verticalScrollBar()->setPageStep(std::max(1, shown));
    verticalScrollBar()->setSingleStep(1);
    const int overflow = static_cast<int>(std::ceil(layout_.widest + 2 * kMargin + 1)) - viewport()->width();
    horizontalScrollBar()->setRange(0, wrap_ ? 0 : std::max(0, overflow));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, lineHeight_));
}

int TextBox::visibleLines() const { return std::max(1, viewport()->height() / lineHeight_); }

qsizetype TextBox::lineOf(qsizetype position) const {
    const auto& starts = layout_.starts;
    return std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1;
}

qsizetype TextBox::lineEnd(qsizetype line) const {
    const auto& starts = layout_.starts;
    if (line + 1 >= static_cast<qsizetype>(starts.size())) return text_.size();
    const qsizetype next = starts[static_cast<std::size_t>(line + 1)];
    return text_.at(next - 1) == u'\n' ? next - 1 : next;
}

qreal TextBox::xOf(qsizetype position) const {
    qreal x = 0;
    for (qsizetype i = layout_.starts[static_cast<std::size_t>(lineOf(position))]; i < position; ++i) {
        x += widths_.at(text_, i);
    }
    return x;
}

qsizetype TextBox::positionInLine(qsizetype line, qreal x) const {
    const qsizetype end = lineEnd(line);
    qreal at = 0;
    for (qsizetype i = layout_.starts[static_cast<std::size_t>(line)]; i < end; ++i) {
        const qreal w = widths_.at(text_, i);
        if (w > 0 && x < at + w / 2) return i;
        at += w;
    }
    return end;
}

qsizetype TextBox::positionAt(QPointF point) const {
    const qsizetype line = std::clamp<qsizetype>(verticalScrollBar()->value() + static_cast<qsizetype>(point.y()) / lineHeight_,
                                                 0, static_cast<qsizetype>(layout_.starts.size()) - 1);
    return positionInLine(line, point.x() - kMargin + horizontalScrollBar()->value());
}

qsizetype TextBox::nextPosition(qsizetype position) const {
    if (position >= text_.size()) return text_.size();
    return position + (text_.at(position).isHighSurrogate() && position + 1 < text_.size() ? 2 : 1);
}

qsizetype TextBox::previousPosition(qsizetype position) const {
    if (position <= 0) return 0;
    return position - (text_.at(position - 1).isLowSurrogate() && position >= 2 ? 2 : 1);
}

void TextBox::moveCursor(qsizetype to, bool select) {
    cursor_ = std::clamp<qsizetype>(to, 0, text_.size());
    if (!select) anchor_ = cursor_;
    typing_ = false;
    ensureCursorVisible();
    viewport()->update();
}

void TextBox::ensureCursorVisible() {
    const int line = static_cast<int>(lineOf(cursor_));
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value()) vertical->setValue(line);
    if (line >= vertical->value() + visibleLines()) vertical->setValue(line - visibleLines() + 1);
    if (!wrap_) {
        QScrollBar* horizontal = horizontalScrollBar();
        const int x = static_cast<int>(xOf(cursor_));
        const int room = viewport()->width() - 2 * static_cast<int>(kMargin) - 1;
        if (x < horizontal->value()) horizontal->setValue(x);
        if (x > horizontal->value() + room) horizontal->setValue(x - room);
    }
}

QRectF TextBox::caretRect() const {
    const qreal x = kMargin + xOf(cursor_) - horizontalScrollBar()->value();
    const qreal y = (lineOf(cursor_) - verticalScrollBar()->value()) * lineHeight_;
    return QRectF(x, y, 1, lineHeight_);
}

void TextBox::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const qreal right = viewport()->width();
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype last = std::min<qsizetype>(first + visibleLines() + 1, static_cast<qsizetype>(layout_.starts.size()));
    // The selection shows only while the box has the focus.
    const bool showSelection = hasFocus() && cursor_ != anchor_;
    for (qsizetype line = first; line < last; ++line) {
        const qreal y = (line - first) * lineHeight_;
        qreal x = kMargin - horizontalScrollBar()->value();
        const qsizetype end = lineEnd(line);
        for (qsizetype i = layout_.starts[static_cast<std::size_t>(line)]; i < end && x < right; ++i) {
            const qreal w = widths_.at(text_, i);
            if (x + w > 0 && w > 0) {
                const bool selected = showSelection && i >= selectionStart() && i < selectionEnd();
                if (selected) painter.fillRect(QRectF(x, y, w, lineHeight_), colours.brush(QPalette::Highlight));
                painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
                const qsizetype units = text_.at(i).isHighSurrogate() && i + 1 < end ? 2 : 1;
                const QChar c = text_.at(i);
                if (c != u'\t' && c != u' ') painter.drawText(QPointF(x, y + ascent_), text_.mid(i, units));
            }
            x += w;
        }
    }
    if (hasFocus()) {
        const QRectF caret = caretRect();
        if (!preedit_.isEmpty()) {
            QFont underlined = font();
            underlined.setUnderline(true);
            painter.setFont(underlined);
            painter.setPen(colours.color(QPalette::Text));
            painter.drawText(QPointF(caret.x(), caret.y() + ascent_), preedit_);
        } else {
            painter.fillRect(caret, colours.color(QPalette::Text));
        }
    }
}

void TextBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TextBox::changeEvent(QEvent* event) {
    if (event != nullptr) QAbstractScrollArea::changeEvent(event);
    if (event == nullptr || event->type() == QEvent::FontChange) {
        const QFontMetricsF metrics(font());
        lineHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
        ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
        widths_ = CharWidths(font());
        relayout();
    }
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    const auto lineMove = [&](qsizetype lines, bool select) {
        if (wantedX_ < 0) wantedX_ = xOf(cursor_);
        const qsizetype line = std::clamp<qsizetype>(lineOf(cursor_) + lines, 0, static_cast<qsizetype>(layout_.starts.size()) - 1);
        const qreal keep = wantedX_;
        moveCursor(positionInLine(line, keep), select);
        wantedX_ = keep;
    };
    const qsizetype line = lineOf(cursor_);
    const bool selecting = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::Undo)) return undo();
    if (event->matches(QKeySequence::MoveToPreviousChar) || event->matches(QKeySequence::SelectPreviousChar)) {
        return moveCursor(cursor_ != anchor_ && !selecting ? selectionStart() : previousPosition(cursor_), selecting);
    }
    if (event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::SelectNextChar)) {
        return moveCursor(cursor_ != anchor_ && !selecting ? selectionEnd() : nextPosition(cursor_), selecting);
    }
    if (event->matches(QKeySequence::MoveToPreviousLine) || event->matches(QKeySequence::SelectPreviousLine)) return lineMove(-1, selecting);
    if (event->matches(QKeySequence::MoveToNextLine) || event->matches(QKeySequence::SelectNextLine)) return lineMove(1, selecting);
    if (event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::SelectPreviousPage)) return lineMove(-visibleLines(), selecting);
    if (event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::SelectNextPage)) return lineMove(visibleLines(), selecting);
    if (event->matches(QKeySequence::MoveToStartOfLine) || event->matches(QKeySequence::SelectStartOfLine)) {
        return moveCursor(layout_.starts[static_cast<std::size_t>(line)], selecting);
    }
    if (event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::SelectEndOfLine)) return moveCursor(lineEnd(line), selecting);
    if (event->matches(QKeySequence::MoveToStartOfDocument) || event->matches(QKeySequence::SelectStartOfDocument)) return moveCursor(0, selecting);
    if (event->matches(QKeySequence::MoveToEndOfDocument) || event->matches(QKeySequence::SelectEndOfDocument)) return moveCursor(text_.size(), selecting);

    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return replaceSelection(QStringLiteral("\n"));
        case Qt::Key_Backspace:
            if (cursor_ == anchor_) anchor_ = previousPosition(cursor_);
            return replaceSelection(QString());
        case Qt::Key_Delete:
            if (cursor_ == anchor_) anchor_ = nextPosition(cursor_);
            return replaceSelection(QString());
        default:
            break;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && std::none_of(typed.begin(), typed.end(), [](QChar c) {
        return c.category() == QChar::Other_Control && c != u'\t';
    });
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return replaceSelection(typed, /*typing=*/true);
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TextBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    moveCursor(positionAt(event->position()), event->modifiers() & Qt::ShiftModifier);
    wantedX_ = -1;
}

void TextBox::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) moveCursor(positionAt(event->position()), true);
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    qsizetype start = positionAt(event->position());
    qsizetype end = start;
    while (start > 0 && isWordCharacter(text_.at(start - 1))) --start;
    while (end < text_.size() && isWordCharacter(text_.at(end))) ++end;
    anchor_ = start;
    moveCursor(end, true);
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const bool selection = cursor_ != anchor_;
    menu.addAction(tr("Undo"), this, &TextBox::undo)->setEnabled(canUndo_);
    menu.addSeparator();
    menu.addAction(tr("Cut"), this, &TextBox::cut)->setEnabled(selection);
    menu.addAction(tr("Copy"), this, &TextBox::copy)->setEnabled(selection);
    menu.addAction(tr("Paste"), this, &TextBox::paste);
    menu.addAction(tr("Delete"), this, [this] { replaceSelection(QString()); })->setEnabled(selection);
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &TextBox::selectAll);
    menu.exec(event->globalPos());
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            anchor_ = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.size());
            cursor_ = std::clamp<qsizetype>(anchor_ + event->replacementLength(), 0, text_.size());
        }
        replaceSelection(event->commitString(), /*typing=*/true);
    }
    preedit_ = event->preeditString();
    viewport()->update();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method sees the caret's line, or a stretch of it around the
    // caret when the line is a token of megabytes.
    constexpr qsizetype kReach = 512;
    const qsizetype lineStart =
        std::max(cursor_ == 0 ? 0 : text_.lastIndexOf(u'\n', cursor_ - 1) + 1, cursor_ - kReach);
    qsizetype lineStop = text_.indexOf(u'\n', cursor_);
    if (lineStop < 0) lineStop = text_.size();
    lineStop = std::min(lineStop, cursor_ + kReach);
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine);
        case Qt::ImFont:
            return font();
        case Qt::ImCursorRectangle:
            return caretRect().translated(viewport()->pos()).toRect();
        case Qt::ImSurroundingText:
            return text_.mid(lineStart, lineStop - lineStart);
        case Qt::ImCursorPosition:
            return static_cast<int>(cursor_ - lineStart);
        case Qt::ImAnchorPosition:
            return static_cast<int>(std::clamp(anchor_, lineStart, lineStop) - lineStart);
        case Qt::ImCurrentSelection:
            return selectedText();
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TextBox::scrollContentsBy(int, int) { viewport()->update(); }

void TextBox::copy() const {
    if (cursor_ != anchor_) QApplication::clipboard()->setText(selectedText());
}

void TextBox::cut() {
    if (cursor_ == anchor_) return;
    copy();
    replaceSelection(QString());
}

void TextBox::paste() { replaceSelection(QApplication::clipboard()->text()); }

void TextBox::undo() {
    if (!canUndo_) return;
    std::swap(text_, undoText_);
    const qsizetype restored = undoCursor_;
    undoCursor_ = cursor_;
    cursor_ = anchor_ = std::min(restored, text_.size());
    typing_ = false;
    relayout();
    ensureCursorVisible();
    viewport()->update();
}

}  // namespace qorvane::app

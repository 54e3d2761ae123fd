/*
 * A multi-line plain-text box drawn on a scroll area. doc_ holds the text, caret, selection and
 * undo, and text appended but not yet joined; layout_ splits the text that doc_.absorbPending()
 * returns into visual lines, lazily. Every change to doc_ comes back through onChange to
 * changed(), and appended text through onAbsorb to absorbed(); these update the layout, the
 * primary selection, scroll bars and accessibility events. Layout runs on demand for painting and
 * hit tests, and ahead in short slices on a zero-interval timer while the box is visible. Caret
 * moves end in showCaret() and caretChanged(), which restart the blink, repaint, move the input
 * method's window and report the move.
 */
#include "app/text_box.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "app/boundaries.h"
#include "app/pixels.h"
#include "app/text_box_accessible.h"

namespace qorvane::app {

namespace {

constexpr qreal kMargin = 2;          // between the frame and the text
constexpr qint64 kLayoutSliceMs = 8;  // of laying out ahead, between events

// Assistive technology hears of a box's changes while someone listens and
// the box can be seen: the log, outside its window, tells nothing.
bool heard(const QWidget& box) { return accessibilityListening() && !box.visibleRegion().isEmpty(); }

// A change is told with its text only up to this many characters: an event
// goes over the accessibility bus whole, and a screen reader has no use for
// a token of megabytes. A longer one is not told as text; what a click made
// is announced in a few words (see the window).
constexpr qsizetype kToldText = 1 << 16;

// The X11 primary selection: what is selected in the box, handed over when
// another program asks for it. A small selection is copied at once; a big
// one is read from the box when asked for, so that widening a selection of
// megabytes by a character costs a character. The box tells it of each
// change to its text: an edit before it moves it, and one that reaches into
// it (typing over it, undoing) has it copied as it was before.
class SelectionData final : public QMimeData {
public:
    // Up to 65536 characters are copied now. A bigger selection keeps only its range and the box,
    // and is read when another program asks for it.
    SelectionData(const TextBox* box, qsizetype start, qsizetype end) : box_(box), start_(start), end_(end) {
        constexpr qsizetype kCopiedAtOnce = 1 << 16;
        if (end - start <= kCopiedAtOnce) copy_ = box->text().mid(start, end - start);
    }
    // Plain text is the only format; retrieveData answers a QByteArray request with UTF-8 and any
    // other with a QString.
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

    // `change` was made; `now` is the box's text after it.
    void textChanged(const TextChange& change, QStringView now) {
        // A copy no longer depends on the box, and a change at or after the end leaves the range
        // as it was.
        if (copy_ || change.start >= end_) return;
        const qsizetype removed = change.removed.size();
        const qsizetype inserted = change.inserted.size();
        // A change wholly before the range shifts both ends by its net length: range 10..20, with
        // 3 removed and 5 inserted at 2, becomes 12..22.
        if (!change.whole && change.start + removed <= start_) {
            start_ += inserted - removed;
            end_ += inserted - removed;
            return;
        }
        // The text as it was: `now` before the change, what went, `now` after it.
        QString before;
        before.reserve(end_ - start_);
        // Example: range 10..20, 4 removed at 15, 2 inserted. Old 10..15 is now.mid(10, 5), old
        // 15..19 is removed.mid(0, 4), and old 19..20 is now.mid(17, 1): ten characters.
        const qsizetype at = change.start;
        if (start_ < at) before += now.mid(start_, std::min(end_, at) - start_);
        const qsizetype wentFrom = std::max(start_, at);
        const qsizetype wentTo = std::min(end_, at + removed);
        if (wentFrom < wentTo) before += change.removed.mid(wentFrom - at, wentTo - wentFrom);
        const qsizetype afterFrom = std::max(start_, at + removed);
        if (afterFrom < end_) before += now.mid(afterFrom - removed + inserted, end_ - afterFrom);
        copy_ = std::move(before);
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!hasFormat(mimeType)) return {};
        QString text;
        if (copy_) {
            text = *copy_;
        } else if (box_) {
            text = box_->text().mid(start_, end_ - start_);
        }
        if (type.id() == QMetaType::QByteArray) return text.toUtf8();
        return text;
    }

private:
    QPointer<const TextBox> box_;
    qsizetype start_;
    qsizetype end_;
    std::optional<QString> copy_;
};

}  // namespace

// layout_ starts with the widget's font. The callbacks are set last, so no change is reported
// before the box is built.
TextBox::TextBox(QWidget* parent) : QAbstractScrollArea(parent), layout_(font()) {
    installTextBoxAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setAcceptDrops(true);
    layout_.setWidth(availableWidth(), wrap_);
    doc_.onChange = [this](const TextChange& change) { changed(change); };
    doc_.onAbsorb = [this](qsizetype at, qsizetype count) { absorbed(at, count); };
}

TextBox::~TextBox() = default;

QString TextBox::text() const { return doc_.text(); }

qsizetype TextBox::length() const { return doc_.length(); }

qsizetype TextBox::storageBytes() const { return doc_.storageBytes(); }

void TextBox::setText(QString text) {
    doc_.setText(std::move(text));
    showNewText();
}

void TextBox::setLatin1(QByteArrayView text) {
    doc_.setLatin1(text);
    showNewText();
}

// A new text starts unscrolled at the top, with upstream_ off and wantedX_ cleared to -1, as
// showCaret also clears it.
void TextBox::showNewText() {
    upstream_ = false;
    wantedX_ = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    caretChanged();
}

// Appended text is not laid out here; absorbed() does that once doc_ reports it joined.
void TextBox::appendText(const QString& text) { doc_.append(text); }

void TextBox::appendLatin1(QByteArray text) { doc_.appendLatin1(std::move(text)); }

// Accessibility hears a change only if the box is heard and neither part exceeds kToldText, so a
// megabyte paste sends nothing.
void TextBox::changed(const TextChange& change) {
    const bool tell = heard(*this) && change.removed.size() <= kToldText && change.inserted.size() <= kToldText;
    if (change.appended) {
        // Laid out when it joins the text (absorbed()).
        if (tell) {
            QAccessibleTextInsertEvent inserted(this, accessibleOffset(change.start), change.inserted.toString());
            tellAccessibility(inserted);
        }
        viewport()->update();
        return;
    }
    // primary_ is set only by publishSelection, always to a SelectionData, so the cast holds. It
    // is told the change before the layout moves on.
    if (primary_) static_cast<SelectionData*>(primary_.data())->textChanged(change, doc_.absorbPending());
    // A whole replacement drops all layout and reports one update from offset 0, with the old and
    // the new text.
    if (change.whole) {
        unit_ = Unit::Character;
        layout_.reset();
        if (tell) {
            QAccessibleTextUpdateEvent replaced(this, 0, change.removed.toString(), change.inserted.toString());
            tellAccessibility(replaced);
        }
        return;
    }
    // The layout is given the new text with the edit's start, removed length and inserted length,
    // and it redoes the lines from there.
    layout_.edited(doc_.absorbPending(), change.start, change.removed.size(), change.inserted.size());
    unit_ = Unit::Character;  // the word or line a double or triple click chose may be gone
    if (tell) tellEdit(change);
    updateScrollBars();
    scheduleLayout();
    viewport()->update();
}

// Both parts non-empty make a replace event, only removed text a remove event, and anything else
// an insert event.
void TextBox::tellEdit(const TextChange& change) {
    const int at = accessibleOffset(change.start);
    const QString removed = change.removed.toString();
    const QString inserted = change.inserted.toString();
    if (!removed.isEmpty() && !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent replaced(this, at, removed, inserted);
        tellAccessibility(replaced);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent gone(this, at, removed);
        tellAccessibility(gone);
    } else {
        QAccessibleTextInsertEvent came(this, at, inserted);
        tellAccessibility(came);
    }
}

// Text joined by doc_ counts as an insertion of `count` characters at `at`, with nothing removed.
// The caret is kept in view.
void TextBox::absorbed(qsizetype at, qsizetype count) {
    layout_.edited(doc_.absorbPending(), at, 0, count);
    upstream_ = false;
    ensureCursorVisible();
    caretChanged();
}

// The width is reapplied because it depends on wrap_; updateScrollBars turns the horizontal range
// off when wrapping.
void TextBox::setWrapping(bool wrap) {
    wrap_ = wrap;
    layout_.setWidth(availableWidth(), wrap_);
    updateScrollBars();
}

QString TextBox::selectedText() const { return doc_.selectedText(); }

// absorbPending is called first so that positions past appended text are valid.
void TextBox::setSelection(qsizetype anchor, qsizetype cursor) {
    doc_.absorbPending();
    selectRange(anchor, cursor);
}

void TextBox::selectAll() {
    // The view stays where it is: scrolling to the end would lay out all of a long text.
    doc_.setCaret(0, doc_.absorbPending().size());
    upstream_ = false;
    doc_.endRun();
    caretChanged();
}

// endRun comes before setCaret, and showCaret then scrolls to the new caret and reports it.
void TextBox::selectRange(qsizetype anchor, qsizetype cursor) {
    doc_.endRun();
    doc_.setCaret(anchor, cursor);
    showCaret();
}

void TextBox::showCaret(bool upstream) {
    upstream_ = upstream;
    wantedX_ = -1;
    ensureCursorVisible();
    caretChanged();
}

// Out-of-range ends are clamped: on a 10-character text, (12, 3) becomes (10, 10), an insertion at
// the end.
void TextBox::replaceRange(qsizetype start, qsizetype end, const QString& with) {
    const qsizetype size = doc_.absorbPending().size();
    start = std::clamp<qsizetype>(start, 0, size);
    end = std::clamp<qsizetype>(end, start, size);
    edit(start, end, with, EditKind::Other);
}

// showCaret runs only when doc_.edit returns true.
void TextBox::edit(qsizetype start, qsizetype end, const QString& with, EditKind kind, bool joinPrevious) {
    if (doc_.edit(start, end, with, kind, joinPrevious)) showCaret();
}

void TextBox::undo() {
    if (doc_.undo()) showCaret();
}

void TextBox::redo() {
    if (doc_.redo()) showCaret();
}

// It copies only when there is a selection and doc_ has nothing pending.
void TextBox::copy() const {
    if (doc_.hasSelection() && !doc_.hasPending()) QApplication::clipboard()->setText(selectedText());
}

void TextBox::cut() {
    if (!hasSelection()) return;
    copy();
    edit(selectionStart(), selectionEnd(), QString(), EditKind::Other);
}

void TextBox::paste(QClipboard::Mode mode) {
    // An image or nothing on the clipboard: there is nothing to paste, and
    // the selection stays.
    const QMimeData* data = QApplication::clipboard()->mimeData(mode);
    if (data == nullptr || !data->hasText()) return;
    const QString pasted = data->text();
    if (pasted.isEmpty()) return;
    // The pasted text replaces the selection, or is inserted at the caret when start equals end.
    edit(selectionStart(), selectionEnd(), pasted, EditKind::Other);
}

// Each item's enabled state is read once, when the menu is built; the menu is a child of the box.
QMenu* TextBox::createContextMenu() {
    auto* menu = new QMenu(this);
    const auto add = [&](const char16_t* caption, QKeySequence::StandardKey key, bool enabled, auto slot) {
        // The key in the item's text, as Qt's own menus show it, without
        // making it a shortcut of the menu.
        const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(QString::fromUtf16(caption) + u'\t' + keys, this, slot);
        action->setEnabled(enabled);
    };
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    add(u"撤消(&U)", QKeySequence::Undo, canUndo(), [this] { undo(); });
    menu->addSeparator();
    add(u"剪切(&T)", QKeySequence::Cut, hasSelection(), [this] { cut(); });
    add(u"复制(&C)", QKeySequence::Copy, hasSelection(), [this] { copy(); });
    add(u"粘贴(&P)", QKeySequence::Paste, clipboard != nullptr && clipboard->hasText(), [this] { paste(); });
    add(u"删除(&D)", QKeySequence::Delete, hasSelection(),
        [this] { edit(selectionStart(), selectionEnd(), QString(), EditKind::Other); });
    menu->addSeparator();
    // Select All is disabled on an empty text and on one already wholly selected.
    const bool allSelected = selectionStart() == 0 && selectionEnd() == doc_.absorbPending().size();
    // This item, unlike the Select All key, also offers the selection as the primary selection.
    add(u"全选(&A)", QKeySequence::SelectAll, !doc_.absorbPending().isEmpty() && !allSelected, [this] {
        selectAll();
        publishSelection();
    });
    return menu;
}

// exec blocks until the menu closes, and the unique_ptr then deletes it.
void TextBox::openContextMenu(QPoint globalPosition) {
    const std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(globalPosition);
}

// With `select` the anchor stays, so the selection grows or shrinks; without it, anchor and cursor
// both become `to`.
void TextBox::moveCursor(qsizetype to, bool select, bool upstream) {
    doc_.setCaret(select ? doc_.anchor() : to, to);
    doc_.endRun();
    showCaret(upstream);
}

// lastCursorSent_ and lastAnchorSent_ are updated even when nobody listens, so events describe
// only changes since the previous call.
void TextBox::caretChanged() {
    restartBlink();
    viewport()->update();
    updateMicroFocus();  // an input method places its candidate window at the caret
    if (heard(*this) && (doc_.cursor() != lastCursorSent_ || doc_.anchor() != lastAnchorSent_)) {
        // A selection event goes out while there is a selection, and once more when it goes away.
        // Collapsing 3..7 to 7 sends a selection event for 7..7 and no cursor event, since the
        // cursor did not move.
        if (hasSelection() || lastCursorSent_ != lastAnchorSent_) {
            QAccessibleTextSelectionEvent selection(this, accessibleOffset(selectionStart()),
                                                    accessibleOffset(selectionEnd()));
            selection.setCursorPosition(accessibleOffset(doc_.cursor()));
            tellAccessibility(selection);
        }
        if (doc_.cursor() != lastCursorSent_) {
            QAccessibleTextCursorEvent moved(this, accessibleOffset(doc_.cursor()));
            tellAccessibility(moved);
        }
    }
    lastCursorSent_ = doc_.cursor();
    lastAnchorSent_ = doc_.anchor();
}

// Where the platform has a selection clipboard, the clipboard gets the data and primaryKept_ lets
// go of the previous one. Elsewhere the box keeps the data in primaryKept_, and primarySelection()
// returns it.
void TextBox::publishSelection() {
    if (!hasSelection()) return;
    auto* data = new SelectionData(this, selectionStart(), selectionEnd());
    primary_ = data;
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection()) {
        primaryKept_.reset();
        clipboard->setMimeData(data, QClipboard::Selection);
    } else {
        primaryKept_.reset(data);
    }
}

const QMimeData* TextBox::primarySelection() const { return primary_; }

// Both margins and one pixel for a caret after the last character are taken off, with a floor of
// 1: a 100-pixel viewport leaves 95.
qreal TextBox::availableWidth() const { return std::max<qreal>(1, viewport()->width() - 2 * kMargin - 1); }

// Only whole lines count, with at least 1: a 40-pixel viewport with 16-pixel lines shows 2.
int TextBox::visibleLines() const { return std::max(1, viewport()->height() / layout_.lineHeight()); }

// A zero-interval timer fires once the event queue is empty, so laying out ahead runs between
// events.
void TextBox::scheduleLayout() {
    // Only a box that can be seen lays out ahead; the log never does.
    if (!layout_.complete() && !layoutTimer_.isActive() && isVisible() && !visibleRegion().isEmpty()) {
        layoutTimer_.start(0, this);
    }
}

// The vertical bar counts lines, from an estimate that covers text not yet laid out: 100 lines
// with 3 shown gives 0..97. The horizontal bar counts pixels.
void TextBox::updateScrollBars() {
    const int shown = visibleLines();
    const qsizetype lines = layout_.estimatedLines(doc_.absorbPending().size());
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, static_cast<int>(std::clamp<qsizetype>(lines - shown, 0, INT_MAX)));
    vertical->setPageStep(shown);
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    // A box that wraps never overflows: its lines' widths are not looked at.
    const int overflow = wrap_ ? 0 : toPixels(std::ceil(layout_.widest() + 2 * kMargin + 1)) - width;
    horizontal->setRange(0, std::max(0, overflow));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(layout_.lineHeight());
}

// At a wrap, the same position ends one line and starts the next. With upstream_ set, and the
// position not starting a paragraph, the caret belongs to the earlier line.
qsizetype TextBox::caretLine() {
    const qsizetype line = layout_.lineOf(doc_.absorbPending(), doc_.cursor());
    if (upstream_ && line > 0 && layout_.lineStart(line) == doc_.cursor() &&
        !startsParagraph(doc_.absorbPending(), doc_.cursor()))
        return line - 1;
    return line;
}

// Returns the caret position for a click past the line's end, and whether that position is drawn
// upstream.
std::pair<qsizetype, bool> TextBox::endOfLine(qsizetype line) {
    const qsizetype end = layout_.lineEnd(doc_.absorbPending(), line);
    const bool wraps = !endsParagraph(doc_.absorbPending(), end);
    if (!wraps) return {end, false};
    // The line wrapped after a space: the caret goes before it, as in Qt's
    // editors; otherwise it stays at this line's end ("upstream").
    if (end > layout_.lineStart(line) && isSpaceOrTab(doc_.absorbPending().at(end - 1))) return {end - 1, false};
    return {end, true};
}

std::pair<qsizetype, bool> TextBox::hit(QPointF point) {
    const qsizetype top = verticalScrollBar()->value();
    qsizetype line = top + static_cast<qsizetype>(std::floor(std::clamp<qreal>(point.y(), -kPixelLimit, kPixelLimit) /
                                                             layout_.lineHeight()));
    line = std::max<qsizetype>(line, 0);
    layout_.layoutLines(doc_.absorbPending(), line + 1);
    line = std::min(line, layout_.knownLines() - 1);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    const qsizetype position = layout_.positionAt(doc_.absorbPending(), line, x);
    // A hit at the line's end uses endOfLine, so a click beyond a wrapped line places the caret
    // before its trailing space, or upstream.
    if (position == layout_.lineEnd(doc_.absorbPending(), line)) return endOfLine(line);
    return {position, false};
}

// Unlike hit, this gives -1 for a point above or below the text instead of clamping it.
qsizetype TextBox::characterUnder(QPointF point) {
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype line = top + static_cast<qsizetype>(std::floor(
                                     std::clamp<qreal>(point.y(), -kPixelLimit, kPixelLimit) / layout_.lineHeight()));
    if (line < 0) return -1;
    layout_.layoutLines(doc_.absorbPending(), line + 1);
    if (line >= layout_.knownLines()) return -1;
    return layout_.characterAt(doc_.absorbPending(), line, point.x() - kMargin + horizontalScrollBar()->value());
}

qreal TextBox::xOf(qsizetype position, qsizetype line) { return layout_.xOf(doc_.absorbPending(), line, position); }

// The rectangle is in viewport coordinates, one pixel wide and one line high.
QRectF TextBox::caretRectAt(qsizetype position, qsizetype line) {
    const qreal x = kMargin + xOf(position, line) - horizontalScrollBar()->value();
    const qreal y = qreal(line - verticalScrollBar()->value()) * layout_.lineHeight();
    return QRectF(x, y, 1, layout_.lineHeight());
}

QRectF TextBox::caretRect() { return caretRectAt(doc_.cursor(), caretLine()); }

void TextBox::ensureCursorVisible() {
    const qsizetype line = caretLine();
    updateScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    const qsizetype top = vertical->value();
    if (line < top) vertical->setValue(static_cast<int>(std::min<qsizetype>(line, INT_MAX)));
    if (line >= top + visibleLines())
        vertical->setValue(static_cast<int>(std::min<qsizetype>(line - visibleLines() + 1, INT_MAX)));
    // Only a box that does not wrap scrolls sideways.
    if (!wrap_) {
        QScrollBar* horizontal = horizontalScrollBar();
        const int x = toPixels(xOf(doc_.cursor(), line));
        const int room = viewport()->width() - 2 * static_cast<int>(kMargin) - 1;
        if (x < horizontal->value()) horizontal->setValue(x);
        if (x > horizontal->value() + room) horizontal->setValue(x - room);
    }
}

// The flash time is a whole period, so the caret toggles every half of it. A period under 2 (0
// means no blinking) leaves it shown steadily.
void TextBox::restartBlink() {
    caretShown_ = true;
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && period >= 2) {
        blinkTimer_.start(period / 2, this);
    } else {
        blinkTimer_.stop();
    }
}

void TextBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        // Only the caret's rectangle, widened by a pixel on each side, is repainted.
        viewport()->update(toPixels(caretRect()).adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == layoutTimer_.timerId()) {
        QElapsedTimer clock;
        clock.start();
        // Chunks of 16384 are laid out until layoutSome returns true or 8 ms pass, and the timer
        // stops once the layout is complete.
        while (!layout_.layoutSome(doc_.absorbPending(), 1 << 14) && clock.elapsed() < kLayoutSliceMs) {
        }
        updateScrollBars();
        if (layout_.complete()) layoutTimer_.stop();
    } else if (event->timerId() == scrollTimer_.timerId()) {
        autoScroll();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        tripleClickTimer_.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// Lines are laid out only down to just past the view; count includes one more line for the partly
// shown one at the bottom.
void TextBox::paintEvent(QPaintEvent*) {
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype count = visibleLines() + 1;
    layout_.layoutLines(doc_.absorbPending(), first + count + 1);
    updateScrollBars();
    QPainter painter(viewport());
    const QPalette& colours = palette();
    // The selection shows only while the box has the focus.
    const bool showSelection = hasFocus() && hasSelection();
    const qsizetype from = showSelection ? selectionStart() : 0;
    const qsizetype to = showSelection ? selectionEnd() : 0;
    const qreal left = kMargin - horizontalScrollBar()->value();
    const qsizetype last = std::min(first + count, layout_.knownLines());
    for (qsizetype line = first; line < last; ++line) {
        const QPointF origin(left, qreal(line - first) * layout_.lineHeight());
        layout_.draw(painter, doc_.absorbPending(), line, origin, from, to, colours, viewport()->width());
    }
    if (hasFocus()) {
        const QRectF caret = caretRect();
        // Text being composed by an input method is drawn underlined at the caret, in place of the
        // caret.
        if (!preedit_.isEmpty()) {
            QFont underlined = font();
            underlined.setUnderline(true);
            painter.setFont(underlined);
            painter.setPen(colours.color(QPalette::Text));
            painter.drawText(QPointF(caret.x(), caret.y() + layout_.ascent()), preedit_);
        } else if (caretShown_) {
            painter.fillRect(caret, colours.color(QPalette::Text));
        }
    }
    // dropCaret_ marks where a drag would drop, when it is 0 or more, and is drawn even without
    // focus.
    if (dropCaret_ >= 0)
        painter.fillRect(caretRectAt(dropCaret_, layout_.lineOf(doc_.absorbPending(), dropCaret_)),
                         colours.color(QPalette::Text));
    // Scheduling layout after painting keeps the layout ahead of scrolling.
    scheduleLayout();
}

void TextBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The line at the top stays at the top.
    const qsizetype top = verticalScrollBar()->value();
    // The top line's first position is read before the rewrap; after it, the top is set to the
    // line now holding that position.
    const qsizetype topPosition = top < layout_.knownLines() ? layout_.lineStart(top) : 0;
    layout_.setWidth(availableWidth(), wrap_);
    if (topPosition > 0)
        verticalScrollBar()->setValue(static_cast<int>(layout_.lineOf(doc_.absorbPending(), topPosition)));
    updateScrollBars();
}

void TextBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font changes line heights and widths, so the layout is remeasured.
    if (event->type() == QEvent::FontChange) {
        layout_.setFont(font());
        updateScrollBars();
        viewport()->update();
    }
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    viewport()->update();
}

// Painting works from the scroll bar values, so a scroll repaints the viewport instead of moving
// its pixels.
void TextBox::scrollContentsBy(int, int) { viewport()->update(); }

// The rectangle spans one grapheme, cut at the line's end, and is at least 1 pixel wide.
QRect TextBox::characterRect(qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, doc_.absorbPending().size());
    const qsizetype line = layout_.lineOf(doc_.absorbPending(), position);
    QRectF rect = caretRectAt(position, line);
    const qsizetype next =
        std::min(nextGrapheme(doc_.absorbPending(), position), layout_.lineEnd(doc_.absorbPending(), line));
    const auto [left, right] = layout_.characterEdges(doc_.absorbPending(), line, position, next);
    rect.moveLeft(kMargin + left - horizontalScrollBar()->value());
    rect.setWidth(std::max<qreal>(1, right - left));
    return toPixels(rect);
}

// The upstream flag from hit is dropped; only the position is returned.
qsizetype TextBox::positionAt(QPoint viewportPoint) { return hit(viewportPoint).first; }

// A line already in view stays put; any other line is scrolled to the top.
void TextBox::scrollToPosition(qsizetype position) {
    const qsizetype line =
        layout_.lineOf(doc_.absorbPending(), std::clamp<qsizetype>(position, 0, doc_.absorbPending().size()));
    updateScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value() || line >= vertical->value() + visibleLines()) {
        vertical->setValue(static_cast<int>(std::min<qsizetype>(line, INT_MAX)));
    }
}

std::pair<qsizetype, qsizetype> TextBox::visualLineAround(qsizetype position) {
    const qsizetype line =
        layout_.lineOf(doc_.absorbPending(), std::clamp<qsizetype>(position, 0, doc_.absorbPending().size()));
    return {layout_.lineStart(line), layout_.lineEnd(doc_.absorbPending(), line)};
}

// This lays out the whole text, so its cost grows with the text's length.
qsizetype TextBox::visualLineCount() {
    layout_.layoutPast(doc_.absorbPending(), doc_.absorbPending().size());
    return layout_.knownLines();
}

}  // namespace qorvane::app

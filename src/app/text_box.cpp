#include "app/text_box.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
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
constexpr int kAutoScrollMs = 50;     // while a drag-selection is held past the edge
constexpr qint64 kLayoutSliceMs = 8;  // of laying out ahead, between events

// CR, U+2028 or U+2029, without a branch.
unsigned isOtherLineBreak(char16_t c) { return unsigned(c == u'\r') | unsigned((c | 1) == 0x2029); }

// The first character that normalised() changes, or the text's size. Looks
// at a block at a time without branching, which the compiler turns into
// vector compares: a token of 30 million characters takes milliseconds.
qsizetype firstOtherLineBreak(QStringView text) {
    constexpr qsizetype kBlock = 64;
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        unsigned found = 0;
        for (qsizetype k = 0; k < kBlock; ++k) found |= isOtherLineBreak(chars[i + k]);
        if (found != 0) break;
    }
    for (; i < size; ++i) {
        if (isOtherLineBreak(chars[i])) return i;
    }
    return size;
}

// Line breaks of any kind (CR LF, CR, LF, U+2028, U+2029) become '\n', in one
// pass and in place; a text with nothing to change is passed on untouched.
QString normalised(QString text) {
    const qsizetype first = firstOtherLineBreak(text);
    if (first == text.size()) return text;
    QChar* out = text.data() + first;  // data() makes the text this function's own
    const QChar* in = out;
    const QChar* end = text.constData() + text.size();
    while (in != end) {
        const QChar c = *in++;
        if (c == u'\r' && in != end && *in == u'\n') continue;  // the LF that follows stands for both
        *out++ = isOtherLineBreak(c.unicode()) ? QChar(u'\n') : c;
    }
    text.truncate(out - text.constData());
    return text;
}

// Line breaks in a Latin-1 text (CR LF, CR, LF) become '\n' in one pass and
// in place; a text with no CR is passed on untouched.
QByteArray normalisedLatin1(QByteArray text) {
    const qsizetype first = text.indexOf('\r');
    if (first < 0) return text;
    char* out = text.data() + first;
    const char* in = out;
    const char* end = text.constData() + text.size();
    while (in != end) {
        const char c = *in++;
        if (c == '\r' && in != end && *in == '\n') continue;
        *out++ = c == '\r' ? '\n' : c;
    }
    text.truncate(out - text.constData());
    return text;
}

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
// one is read from the box when asked for, as long as its text has not
// changed since, so that widening a selection of megabytes by a character
// costs a character.
class SelectionData final : public QMimeData {
public:
    SelectionData(const TextBox* box, qsizetype start, qsizetype end)
        : box_(box), start_(start), end_(end), revision_(box->revision()) {
        constexpr qsizetype kCopiedAtOnce = 1 << 16;
        if (end - start <= kCopiedAtOnce) copy_ = box->text().mid(start, end - start);
    }
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!hasFormat(mimeType)) return {};
        QString text;
        if (copy_) {
            text = *copy_;
        } else if (box_ && box_->revision() == revision_) {
            text = box_->text().mid(start_, end_ - start_);
        }
        if (type.id() == QMetaType::QByteArray) return text.toUtf8();
        return text;
    }

private:
    QPointer<const TextBox> box_;
    qsizetype start_;
    qsizetype end_;
    qsizetype revision_;
    std::optional<QString> copy_;
};

}  // namespace

TextBox::TextBox(QWidget* parent) : QAbstractScrollArea(parent), layout_(font()) {
    installTextBoxAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setAcceptDrops(true);
    layout_.setWidth(availableWidth(), wrap_);
}

TextBox::~TextBox() = default;

QString TextBox::text() const {
    if (pending_.isEmpty()) return text_;
    QString all = text_;
    all.reserve(length());
    for (const Piece& piece : pending_) {
        all += piece.wide;
        all += QLatin1StringView(piece.latin1);
    }
    return all;
}

qsizetype TextBox::length() const { return text_.size() + pendingLength_; }

qsizetype TextBox::storageBytes() const {
    qsizetype bytes = text_.size() * qsizetype(sizeof(QChar));
    for (const Piece& piece : pending_) bytes += piece.wide.size() * qsizetype(sizeof(QChar)) + piece.latin1.size();
    return bytes;
}

void TextBox::setText(QString text) {
    pending_.clear();
    pendingLength_ = 0;
    const QString old = std::exchange(text_, normalised(std::move(text)));
    cursor_ = anchor_ = 0;
    upstream_ = false;
    wantedX_ = -1;
    history_.clear();
    layout_.reset();
    ++revision_;
    if (heard(*this) && old.size() <= kToldText && text_.size() <= kToldText) {
        QAccessibleTextUpdateEvent changed(this, 0, old, text_);
        tellAccessibility(changed);
    }
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    caretChanged();
}

void TextBox::appendText(const QString& text) {
    if (text.isEmpty()) return;
    // Its line breaks made '\n' once, here (a piece that has none is not
    // copied); the length is kept, not counted anew each time.
    QString piece = normalised(text);
    if (heard(*this) && piece.size() <= kToldText) {
        QAccessibleTextInsertEvent inserted(this, accessibleOffset(length()), piece);
        tellAccessibility(inserted);
    }
    pendingLength_ += piece.size();
    pending_.append(Piece{std::move(piece), {}});
    ++revision_;
    viewport()->update();
}

void TextBox::appendLatin1(QByteArray text) {
    if (text.isEmpty()) return;
    QByteArray piece = normalisedLatin1(std::move(text));
    if (heard(*this) && piece.size() <= kToldText) {
        QAccessibleTextInsertEvent inserted(this, accessibleOffset(length()), QString::fromLatin1(piece));
        tellAccessibility(inserted);
    }
    pendingLength_ += piece.size();
    pending_.append(Piece{{}, std::move(piece)});
    ++revision_;
    viewport()->update();
}

void TextBox::absorbPending() {
    if (pending_.isEmpty()) return;
    const qsizetype at = text_.size();
    const qsizetype added = pendingLength_;
    text_.reserve(at + added);
    for (const Piece& piece : std::as_const(pending_)) {
        text_ += piece.wide;
        text_ += QLatin1StringView(piece.latin1);
    }
    pending_.clear();
    pendingLength_ = 0;
    copied_ += added;
    layout_.edited(text_, at, 0, added);
    history_.clear();  // like setText, a change made by the program is not undone
    cursor_ = anchor_ = text_.size();
    upstream_ = false;
    ensureCursorVisible();
    caretChanged();
}

void TextBox::setWrapping(bool wrap) {
    wrap_ = wrap;
    layout_.setWidth(availableWidth(), wrap_);
    updateScrollBars();
}

QString TextBox::selectedText() const {
    if (!pending_.isEmpty()) return QString();  // appending put the caret at the end
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void TextBox::setSelection(qsizetype anchor, qsizetype cursor) {
    absorbPending();
    selectRange(std::clamp<qsizetype>(anchor, 0, text_.size()), std::clamp<qsizetype>(cursor, 0, text_.size()));
}

void TextBox::selectAll() {
    absorbPending();
    // The view stays where it is: scrolling to the end would lay out all of a long text.
    anchor_ = 0;
    cursor_ = text_.size();
    upstream_ = false;
    history_.endRun();
    caretChanged();
}

void TextBox::selectRange(qsizetype anchor, qsizetype cursor) {
    history_.endRun();
    placeCaret(anchor, cursor);
}

void TextBox::placeCaret(qsizetype anchor, qsizetype cursor) {
    anchor_ = anchor;
    cursor_ = cursor;
    upstream_ = false;
    wantedX_ = -1;
    ensureCursorVisible();
    caretChanged();
}

void TextBox::replaceRange(qsizetype start, qsizetype end, const QString& with) {
    absorbPending();
    start = std::clamp<qsizetype>(start, 0, text_.size());
    end = std::clamp<qsizetype>(end, start, text_.size());
    edit(start, end, with, EditKind::Other);
}

void TextBox::replaceText(qsizetype start, qsizetype count, const QString& with) {
    const bool tell = heard(*this) && count <= kToldText && with.size() <= kToldText;
    const QString removed = tell ? text_.mid(start, count) : QString();
    if (start == 0 && count == text_.size()) {
        text_ = with;  // shares the new text instead of copying it
    } else {
        text_.replace(start, count, with);
    }
    layout_.edited(text_, start, count, with.size());
    ++revision_;
    if (tell) {
        if (count > 0 && !with.isEmpty()) {
            QAccessibleTextUpdateEvent changed(this, accessibleOffset(start), removed, with);
            tellAccessibility(changed);
        } else if (count > 0) {
            QAccessibleTextRemoveEvent gone(this, accessibleOffset(start), removed);
            tellAccessibility(gone);
        } else {
            QAccessibleTextInsertEvent came(this, accessibleOffset(start), with);
            tellAccessibility(came);
        }
    }
    updateScrollBars();
    scheduleLayout();
    viewport()->update();
}

void TextBox::edit(qsizetype start, qsizetype end, const QString& with, EditKind kind, bool joinPrevious) {
    const QString inserted = normalised(with);
    if (start == end && inserted.isEmpty()) return;
    Edit made{start, text_.mid(start, end - start), inserted, cursor_, anchor_};
    replaceText(start, end - start, inserted);
    history_.record(std::move(made), kind, joinPrevious);
    placeCaret(start + inserted.size(), start + inserted.size());
}

void TextBox::undo() {
    absorbPending();
    if (!history_.canUndo()) return;
    const std::vector<Edit>& step = history_.undo();
    for (auto it = step.rbegin(); it != step.rend(); ++it) replaceText(it->position, it->inserted.size(), it->removed);
    placeCaret(std::min(step.front().anchorBefore, text_.size()), std::min(step.front().cursorBefore, text_.size()));
}

void TextBox::redo() {
    absorbPending();
    if (!history_.canRedo()) return;
    const std::vector<Edit>& step = history_.redo();
    for (const Edit& made : step) replaceText(made.position, made.removed.size(), made.inserted);
    const qsizetype end = step.back().position + step.back().inserted.size();
    placeCaret(end, end);
}

void TextBox::copy() const {
    if (hasSelection() && pending_.isEmpty()) QApplication::clipboard()->setText(selectedText());
}

void TextBox::cut() {
    absorbPending();
    if (!hasSelection()) return;
    copy();
    edit(selectionStart(), selectionEnd(), QString(), EditKind::Other);
}

void TextBox::paste(QClipboard::Mode mode) {
    absorbPending();
    // An image or nothing on the clipboard: there is nothing to paste, and
    // the selection stays.
    const QMimeData* data = QApplication::clipboard()->mimeData(mode);
    if (data == nullptr || !data->hasText()) return;
    const QString pasted = data->text();
    if (pasted.isEmpty()) return;
    edit(selectionStart(), selectionEnd(), pasted, EditKind::Other);
}

QMenu* TextBox::createContextMenu() {
    absorbPending();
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
    const bool allSelected = selectionStart() == 0 && selectionEnd() == text_.size();
    add(u"全选(&A)", QKeySequence::SelectAll, !text_.isEmpty() && !allSelected, [this] {
        selectAll();
        publishSelection();
    });
    return menu;
}

void TextBox::openContextMenu(QPoint globalPosition) {
    const std::unique_ptr<QMenu> menu(createContextMenu());
    menu->exec(globalPosition);
}

void TextBox::moveCursor(qsizetype to, bool select, bool upstream) {
    cursor_ = std::clamp<qsizetype>(to, 0, text_.size());
    if (!select) anchor_ = cursor_;
    upstream_ = upstream;
    wantedX_ = -1;
    history_.endRun();
    ensureCursorVisible();
    caretChanged();
}

void TextBox::caretChanged() {
    restartBlink();
    viewport()->update();
    updateMicroFocus();  // an input method places its candidate window at the caret
    if (heard(*this) && (cursor_ != lastCursorSent_ || anchor_ != lastAnchorSent_)) {
        if (hasSelection() || lastCursorSent_ != lastAnchorSent_) {
            QAccessibleTextSelectionEvent selection(this, accessibleOffset(selectionStart()),
                                                    accessibleOffset(selectionEnd()));
            selection.setCursorPosition(accessibleOffset(cursor_));
            tellAccessibility(selection);
        }
        if (cursor_ != lastCursorSent_) {
            QAccessibleTextCursorEvent moved(this, accessibleOffset(cursor_));
            tellAccessibility(moved);
        }
    }
    lastCursorSent_ = cursor_;
    lastAnchorSent_ = anchor_;
}

void TextBox::publishSelection() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!hasSelection() || !clipboard->supportsSelection()) return;
    clipboard->setMimeData(new SelectionData(this, selectionStart(), selectionEnd()), QClipboard::Selection);
}

qreal TextBox::availableWidth() const { return std::max<qreal>(1, viewport()->width() - 2 * kMargin - 1); }

int TextBox::visibleLines() const { return std::max(1, viewport()->height() / layout_.lineHeight()); }

void TextBox::scheduleLayout() {
    // Only a box that can be seen lays out ahead; the log never does.
    if (!layout_.complete() && !layoutTimer_.isActive() && isVisible() && !visibleRegion().isEmpty()) {
        layoutTimer_.start(0, this);
    }
}

void TextBox::updateScrollBars() {
    const int shown = visibleLines();
    const qsizetype lines = layout_.estimatedLines(text_.size());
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

qsizetype TextBox::caretLine() {
    const qsizetype line = layout_.lineOf(text_, cursor_);
    if (upstream_ && line > 0 && layout_.lineStart(line) == cursor_ && text_.at(cursor_ - 1) != u'\n') return line - 1;
    return line;
}

std::pair<qsizetype, bool> TextBox::endOfLine(qsizetype line) {
    const qsizetype end = layout_.lineEnd(text_, line);
    const bool wraps = end < text_.size() && text_.at(end) != u'\n';
    if (!wraps) return {end, false};
    // The line wrapped after a space: the caret goes before it, as in Qt's
    // editors; otherwise it stays at this line's end ("upstream").
    if (end > layout_.lineStart(line) && (text_.at(end - 1) == u' ' || text_.at(end - 1) == u'\t'))
        return {end - 1, false};
    return {end, true};
}

std::pair<qsizetype, bool> TextBox::hit(QPointF point) {
    const qsizetype top = verticalScrollBar()->value();
    qsizetype line = top + static_cast<qsizetype>(std::floor(std::clamp<qreal>(point.y(), -kPixelLimit, kPixelLimit) /
                                                             layout_.lineHeight()));
    line = std::max<qsizetype>(line, 0);
    layout_.layoutLines(text_, line + 1);
    line = std::min(line, layout_.knownLines() - 1);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    const qsizetype position = layout_.positionAt(text_, line, x);
    if (position == layout_.lineEnd(text_, line)) return endOfLine(line);
    return {position, false};
}

qsizetype TextBox::characterUnder(QPointF point) {
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype line = top + static_cast<qsizetype>(std::floor(
                                     std::clamp<qreal>(point.y(), -kPixelLimit, kPixelLimit) / layout_.lineHeight()));
    if (line < 0) return -1;
    layout_.layoutLines(text_, line + 1);
    if (line >= layout_.knownLines()) return -1;
    return layout_.characterAt(text_, line, point.x() - kMargin + horizontalScrollBar()->value());
}

qreal TextBox::xOf(qsizetype position, qsizetype line) { return layout_.xOf(text_, line, position); }

QRectF TextBox::caretRectAt(qsizetype position, qsizetype line) {
    const qreal x = kMargin + xOf(position, line) - horizontalScrollBar()->value();
    const qreal y = qreal(line - verticalScrollBar()->value()) * layout_.lineHeight();
    return QRectF(x, y, 1, layout_.lineHeight());
}

QRectF TextBox::caretRect() { return caretRectAt(cursor_, caretLine()); }

void TextBox::ensureCursorVisible() {
    const qsizetype line = caretLine();
    updateScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    const qsizetype top = vertical->value();
    if (line < top) vertical->setValue(static_cast<int>(std::min<qsizetype>(line, INT_MAX)));
    if (line >= top + visibleLines())
        vertical->setValue(static_cast<int>(std::min<qsizetype>(line - visibleLines() + 1, INT_MAX)));
    if (!wrap_) {
        QScrollBar* horizontal = horizontalScrollBar();
        const int x = toPixels(xOf(cursor_, line));
        const int room = viewport()->width() - 2 * static_cast<int>(kMargin) - 1;
        if (x < horizontal->value()) horizontal->setValue(x);
        if (x > horizontal->value() + room) horizontal->setValue(x - room);
    }
}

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
        viewport()->update(toPixels(caretRect()).adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == layoutTimer_.timerId()) {
        absorbPending();
        QElapsedTimer clock;
        clock.start();
        while (!layout_.layoutSome(text_, 1 << 14) && clock.elapsed() < kLayoutSliceMs) {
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

void TextBox::paintEvent(QPaintEvent*) {
    absorbPending();
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype count = visibleLines() + 1;
    layout_.layoutLines(text_, first + count + 1);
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
        layout_.draw(painter, text_, line, origin, from, to, colours, viewport()->width());
    }
    if (hasFocus()) {
        const QRectF caret = caretRect();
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
    if (dropCaret_ >= 0)
        painter.fillRect(caretRectAt(dropCaret_, layout_.lineOf(text_, dropCaret_)), colours.color(QPalette::Text));
    scheduleLayout();
}

void TextBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The line at the top stays at the top.
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype topPosition = top < layout_.knownLines() ? layout_.lineStart(top) : 0;
    layout_.setWidth(availableWidth(), wrap_);
    if (topPosition > 0) verticalScrollBar()->setValue(static_cast<int>(layout_.lineOf(text_, topPosition)));
    updateScrollBars();
}

void TextBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout_.setFont(font());
        updateScrollBars();
        viewport()->update();
    }
}

bool TextBox::handlesKey(const QKeyEvent* event) const {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl+E and Ctrl+D belong to the window's buttons, though X11's key
    // bindings also read them as End and Delete.
    if ((modifiers & Qt::ControlModifier) && (event->key() == Qt::Key_E || event->key() == Qt::Key_D)) return false;
    static constexpr QKeySequence::StandardKey kKeys[] = {
        QKeySequence::SelectAll,
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::MoveToNextChar,
        QKeySequence::SelectNextChar,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::MoveToNextWord,
        QKeySequence::SelectNextWord,
        QKeySequence::MoveToPreviousLine,
        QKeySequence::SelectPreviousLine,
        QKeySequence::MoveToNextLine,
        QKeySequence::SelectNextLine,
        QKeySequence::MoveToPreviousPage,
        QKeySequence::SelectPreviousPage,
        QKeySequence::MoveToNextPage,
        QKeySequence::SelectNextPage,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::SelectStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectEndOfDocument,
    };
    if (std::any_of(std::begin(kKeys), std::end(kKeys), [&](auto key) { return event->matches(key); })) return true;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Menu:
            return true;
        default:
            break;
    }
    // The menu, and redo as both Windows and Linux know it, whatever the
    // platform's key bindings say.
    if (modifiers == Qt::ShiftModifier && event->key() == Qt::Key_F10) return true;
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_Y) return true;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_Z) return true;
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && std::none_of(typed.begin(), typed.end(), [](QChar c) {
        return c.category() == QChar::Other_Control && c != u'\t';
    });
    return printable && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool TextBox::event(QEvent* event) {
    // Keys the box uses are not taken by the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && handlesKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    if (!handlesKey(event)) return QAbstractScrollArea::keyPressEvent(event);
    absorbPending();
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const auto moveTo = [&](qsizetype to, bool upstream = false) {
        moveCursor(to, select, upstream);
        if (select) publishSelection();
    };
    const auto moveLines = [&](qsizetype lines) {
        if (wantedX_ < 0) wantedX_ = xOf(cursor_, caretLine());
        const qreal keep = wantedX_;
        const qsizetype target = std::max<qsizetype>(0, caretLine() + lines);
        layout_.layoutLines(text_, target + 1);
        const qsizetype line = std::min(target, layout_.knownLines() - 1);
        qsizetype position = layout_.positionAt(text_, line, keep);
        bool upstream = false;
        if (position == layout_.lineEnd(text_, line)) std::tie(position, upstream) = endOfLine(line);
        moveTo(position, upstream);
        wantedX_ = keep;
    };
    const auto remove = [&](qsizetype from, qsizetype to, EditKind kind) {
        if (hasSelection()) return edit(selectionStart(), selectionEnd(), QString(), EditKind::Other);
        edit(std::min(from, to), std::max(from, to), QString(), kind);
    };
    const bool ctrl = event->modifiers() & Qt::ControlModifier;

    if (is(QKeySequence::SelectAll)) {
        selectAll();
        publishSelection();
    } else if (is(QKeySequence::Copy)) {
        copy();
    } else if (is(QKeySequence::Cut)) {
        cut();
    } else if (is(QKeySequence::Paste)) {
        paste();
    } else if (is(QKeySequence::Undo)) {
        undo();
    } else if (is(QKeySequence::Redo) || (ctrl && (event->key() == Qt::Key_Y || event->key() == Qt::Key_Z))) {
        redo();
    } else if (is(QKeySequence::DeleteStartOfWord)) {
        remove(previousWordStart(text_, cursor_), cursor_, EditKind::Other);
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        remove(cursor_, nextWordStart(text_, cursor_), EditKind::Other);
    } else if (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar) ||
               is(QKeySequence::MoveToNextChar) || is(QKeySequence::SelectNextChar)) {
        // Left and Right go back and on in the text, the other way round in
        // a paragraph that reads right to left, as in Qt's editors.
        const bool back = (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar)) !=
                          layout_.rightToLeft(caretLine());
        if (hasSelection() && !select) {
            moveTo(back ? selectionStart() : selectionEnd());
        } else {
            moveTo(back ? previousGrapheme(text_, cursor_) : nextGrapheme(text_, cursor_));
        }
    } else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord) ||
               is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord)) {
        const bool back = (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord)) !=
                          layout_.rightToLeft(caretLine());
        moveTo(back ? previousWordStart(text_, cursor_) : nextWordStart(text_, cursor_));
    } else if (is(QKeySequence::MoveToPreviousLine) || is(QKeySequence::SelectPreviousLine)) {
        moveLines(-1);
    } else if (is(QKeySequence::MoveToNextLine) || is(QKeySequence::SelectNextLine)) {
        moveLines(1);
    } else if (is(QKeySequence::MoveToPreviousPage) || is(QKeySequence::SelectPreviousPage)) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - visibleLines());
        moveLines(-visibleLines());
    } else if (is(QKeySequence::MoveToNextPage) || is(QKeySequence::SelectNextPage)) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + visibleLines());
        moveLines(visibleLines());
    } else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::SelectStartOfLine)) {
        moveTo(layout_.lineStart(caretLine()));
    } else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::SelectEndOfLine)) {
        const auto [end, upstream] = endOfLine(caretLine());
        moveTo(end, upstream);
    } else if (is(QKeySequence::MoveToStartOfDocument) || is(QKeySequence::SelectStartOfDocument)) {
        moveTo(0);
    } else if (is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectEndOfDocument)) {
        moveTo(text_.size());
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        edit(selectionStart(), selectionEnd(), QStringLiteral("\n"), EditKind::Other);
    } else if (event->key() == Qt::Key_Backspace) {
        remove(backspaceStop(text_, cursor_), cursor_, EditKind::Backspace);
    } else if (event->key() == Qt::Key_Delete) {
        remove(cursor_, nextGrapheme(text_, cursor_), EditKind::Delete);
    } else if (event->key() == Qt::Key_Menu || event->key() == Qt::Key_F10) {
        const QRectF caret = caretRect();
        openContextMenu(viewport()->mapToGlobal(toPixels(caret).bottomLeft()));
    } else {
        edit(selectionStart(), selectionEnd(), event->text(), EditKind::Typing);
    }
}

void TextBox::mousePressEvent(QMouseEvent* event) {
    absorbPending();
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        // X11: the middle button pastes the primary selection where it points.
        const auto [position, upstream] = hit(event->position());
        moveCursor(position, false, upstream);
        paste(QClipboard::Selection);
        return;
    }
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const auto [position, upstream] = hit(event->position());
    if (tripleClickTimer_.isActive() &&
        (event->position().toPoint() - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClickTimer_.stop();
        std::tie(unitStart_, unitEnd_) = paragraphAround(text_, position);
        unit_ = Unit::Line;
        selecting_ = true;
        selectRange(unitStart_, unitEnd_);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (!extend && hasSelection() && position >= selectionStart() && position < selectionEnd()) {
        mayDrag_ = true;  // a drag of the selection, or a click that ends it
        pressPoint_ = event->position().toPoint();
        return;
    }
    unit_ = Unit::Character;
    selecting_ = true;
    moveCursor(position, extend, upstream);
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    absorbPending();
    // The word under the pointer, whichever half of a character it is on.
    const qsizetype character = characterUnder(event->position());
    std::tie(unitStart_, unitEnd_) =
        character >= 0 ? wordAt(text_, character) : wordAround(text_, hit(event->position()).first);
    unit_ = Unit::Word;
    selecting_ = true;
    mayDrag_ = false;
    selectRange(unitStart_, unitEnd_);
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    tripleClickPoint_ = event->position().toPoint();
}

void TextBox::mouseMoveEvent(QMouseEvent* event) {
    if (mayDrag_) {
        if ((event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance())
            startDrag();
        return;
    }
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    mousePoint_ = event->position();
    extendSelectionTo(mousePoint_);
    if (viewport()->rect().contains(event->position().toPoint())) {
        scrollTimer_.stop();
    } else if (!scrollTimer_.isActive()) {
        scrollTimer_.start(kAutoScrollMs, this);
    }
}

void TextBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    scrollTimer_.stop();
    if (mayDrag_) {  // pressed in the selection and let go without dragging
        mayDrag_ = false;
        const auto [position, upstream] = hit(event->position());
        moveCursor(position, false, upstream);
    }
    if (selecting_) {
        selecting_ = false;
        publishSelection();
    }
}

void TextBox::extendSelectionTo(QPointF point) {
    const auto [position, upstream] = hit(point);
    if (unit_ == Unit::Character) {
        cursor_ = position;
        upstream_ = upstream;
    } else if (position >= unitStart_ && position < unitEnd_) {
        // Still within the first word or line: no search through the text.
        anchor_ = unitStart_;
        cursor_ = unitEnd_;
        upstream_ = false;
    } else {
        // By whole words or lines, keeping the first one selected.
        const auto [start, end] = unit_ == Unit::Word ? wordAround(text_, position) : paragraphAround(text_, position);
        if (position < unitStart_) {
            anchor_ = unitEnd_;
            cursor_ = start;
        } else {
            anchor_ = unitStart_;
            cursor_ = std::max(end, unitEnd_);
        }
        upstream_ = false;
    }
    wantedX_ = -1;
    history_.endRun();
    ensureCursorVisible();
    caretChanged();
}

void TextBox::autoScroll() {
    // Scrolls towards the pointer, faster the farther past the edge it is.
    const QRect area = viewport()->rect();
    const int lineHeight = layout_.lineHeight();
    const auto step = [](qreal past, int unit) { return static_cast<int>(1 + std::min<qreal>(past, 1000) / unit); };
    QScrollBar* vertical = verticalScrollBar();
    if (mousePoint_.y() < area.top())
        vertical->setValue(vertical->value() - step(area.top() - mousePoint_.y(), lineHeight));
    if (mousePoint_.y() > area.bottom())
        vertical->setValue(vertical->value() + step(mousePoint_.y() - area.bottom(), lineHeight));
    QScrollBar* horizontal = horizontalScrollBar();
    if (mousePoint_.x() < area.left())
        horizontal->setValue(horizontal->value() - lineHeight * step(area.left() - mousePoint_.x(), lineHeight));
    if (mousePoint_.x() > area.right())
        horizontal->setValue(horizontal->value() + lineHeight * step(mousePoint_.x() - area.right(), lineHeight));
    const QPointF inside(std::clamp<qreal>(mousePoint_.x(), area.left(), area.right()),
                         std::clamp<qreal>(mousePoint_.y(), area.top(), area.bottom()));
    extendSelectionTo(inside);
}

void TextBox::startDrag() {
    mayDrag_ = false;
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    auto* data = new QMimeData;
    data->setText(selectedText());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved into another program: it leaves this box. (A move within the
    // box was made by dropEvent, which reports it as a copy.)
    if (done == Qt::MoveAction && selectionStart() == start && selectionEnd() == end) {
        edit(start, end, QString(), EditKind::Other);
    }
}

void TextBox::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasText()) return event->ignore();
    event->acceptProposedAction();
}

void TextBox::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) return event->ignore();
    absorbPending();
    event->acceptProposedAction();
    dropCaret_ = hit(event->position()).first;
    viewport()->update();
}

void TextBox::dragLeaveEvent(QDragLeaveEvent*) {
    dropCaret_ = -1;
    viewport()->update();
}

void TextBox::dropEvent(QDropEvent* event) {
    dropCaret_ = -1;
    if (!event->mimeData()->hasText()) return event->ignore();
    absorbPending();
    const qsizetype position = hit(event->position()).first;
    if (event->source() == this && event->dropAction() == Qt::MoveAction) {
        event->setDropAction(Qt::CopyAction);  // the drag's end must not take the text away again
        event->accept();
        moveSelectionTo(position);
    } else {
        event->acceptProposedAction();
        insertDropped(event->mimeData()->text(), position);
    }
}

void TextBox::moveSelectionTo(qsizetype position) {
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    if (position >= start && position <= end) return;  // onto itself
    const QString moved = selectedText();
    edit(start, end, QString(), EditKind::Other);
    const qsizetype at = position > end ? position - (end - start) : position;
    cursor_ = anchor_ = at;
    edit(at, at, moved, EditKind::Other, /*joinPrevious=*/true);  // one step to undo
    selectRange(at, cursor_);
}

void TextBox::insertDropped(const QString& dropped, qsizetype position) {
    cursor_ = anchor_ = position;
    edit(position, position, dropped, EditKind::Other);
    selectRange(position, cursor_);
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

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    absorbPending();
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(toPixels(caretRect()).bottomLeft())
                          : event->globalPos();
    openContextMenu(at);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    absorbPending();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            anchor_ = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.size());
            cursor_ = std::clamp<qsizetype>(anchor_ + event->replacementLength(), 0, text_.size());
        }
        edit(selectionStart(), selectionEnd(), event->commitString(), EditKind::Typing);
    }
    preedit_ = event->preeditString();
    viewport()->update();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method sees the caret's line, or a stretch of it around the
    // caret when the line is a token of megabytes.
    constexpr qsizetype kReach = 512;
    const QStringView before =
        QStringView(text_).mid(std::max<qsizetype>(0, cursor_ - kReach), std::min(cursor_, kReach));
    const qsizetype lineStart = cursor_ - before.size() + before.lastIndexOf(u'\n') + 1;
    const QStringView after = QStringView(text_).mid(cursor_, kReach);
    const qsizetype newline = after.indexOf(u'\n');
    const qsizetype lineStop = cursor_ + (newline < 0 ? after.size() : newline);
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine);
        case Qt::ImFont:
            return font();
        case Qt::ImCursorRectangle:
            // Finding the caret may lay out more of the text; the box itself does not change.
            return toPixels(const_cast<TextBox*>(this)->caretRect()).translated(viewport()->pos());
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

QRect TextBox::characterRect(qsizetype position) {
    absorbPending();
    position = std::clamp<qsizetype>(position, 0, text_.size());
    const qsizetype line = layout_.lineOf(text_, position);
    QRectF rect = caretRectAt(position, line);
    const qsizetype next = std::min(nextGrapheme(text_, position), layout_.lineEnd(text_, line));
    rect.setWidth(std::max<qreal>(1, xOf(next, line) - xOf(position, line)));
    return toPixels(rect);
}

qsizetype TextBox::positionAt(QPoint viewportPoint) {
    absorbPending();
    return hit(viewportPoint).first;
}

void TextBox::scrollToPosition(qsizetype position) {
    absorbPending();
    const qsizetype line = layout_.lineOf(text_, std::clamp<qsizetype>(position, 0, text_.size()));
    updateScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value() || line >= vertical->value() + visibleLines()) {
        vertical->setValue(static_cast<int>(std::min<qsizetype>(line, INT_MAX)));
    }
}

std::pair<qsizetype, qsizetype> TextBox::visualLineAround(qsizetype position) {
    absorbPending();
    const qsizetype line = layout_.lineOf(text_, std::clamp<qsizetype>(position, 0, text_.size()));
    return {layout_.lineStart(line), layout_.lineEnd(text_, line)};
}

qsizetype TextBox::visualLineCount() {
    absorbPending();
    layout_.layoutPast(text_, text_.size());
    return layout_.knownLines();
}

}  // namespace qorvane::app

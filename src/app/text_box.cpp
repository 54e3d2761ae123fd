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
    doc_.onChange = [this](const TextChange& change) { changed(change); };
    doc_.onAbsorb = [this](qsizetype at, qsizetype count) { absorbed(at, count); };
}

TextBox::~TextBox() = default;

QString TextBox::text() const { return doc_.contents(); }

qsizetype TextBox::length() const { return doc_.length(); }

qsizetype TextBox::storageBytes() const { return doc_.storageBytes(); }

void TextBox::setText(QString text) {
    doc_.setText(std::move(text));
    upstream_ = false;
    wantedX_ = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    caretChanged();
}

void TextBox::appendText(const QString& text) { doc_.append(text); }

void TextBox::appendLatin1(QByteArray text) { doc_.appendLatin1(std::move(text)); }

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
    if (change.whole) {
        layout_.reset();
        if (tell) {
            QAccessibleTextUpdateEvent replaced(this, 0, change.removed.toString(), change.inserted.toString());
            tellAccessibility(replaced);
        }
        return;
    }
    layout_.edited(doc_.text(), change.start, change.removed.size(), change.inserted.size());
    if (tell) tellEdit(change);
    updateScrollBars();
    scheduleLayout();
    viewport()->update();
}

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

void TextBox::absorbed(qsizetype at, qsizetype count) {
    layout_.edited(doc_.text(), at, 0, count);
    upstream_ = false;
    ensureCursorVisible();
    caretChanged();
}

void TextBox::setWrapping(bool wrap) {
    wrap_ = wrap;
    layout_.setWidth(availableWidth(), wrap_);
    updateScrollBars();
}

QString TextBox::selectedText() const { return doc_.selectedText(); }

void TextBox::setSelection(qsizetype anchor, qsizetype cursor) {
    doc_.text();
    selectRange(anchor, cursor);
}

void TextBox::selectAll() {
    // The view stays where it is: scrolling to the end would lay out all of a long text.
    doc_.setCaret(0, doc_.text().size());
    upstream_ = false;
    doc_.endRun();
    caretChanged();
}

void TextBox::selectRange(qsizetype anchor, qsizetype cursor) {
    doc_.endRun();
    doc_.setCaret(anchor, cursor);
    showCaret();
}

void TextBox::showCaret() {
    upstream_ = false;
    wantedX_ = -1;
    ensureCursorVisible();
    caretChanged();
}

void TextBox::replaceRange(qsizetype start, qsizetype end, const QString& with) {
    const qsizetype size = doc_.text().size();
    start = std::clamp<qsizetype>(start, 0, size);
    end = std::clamp<qsizetype>(end, start, size);
    edit(start, end, with, EditKind::Other);
}

void TextBox::edit(qsizetype start, qsizetype end, const QString& with, EditKind kind, bool joinPrevious) {
    if (doc_.edit(start, end, with, kind, joinPrevious)) showCaret();
}

void TextBox::undo() {
    if (doc_.undo()) showCaret();
}

void TextBox::redo() {
    if (doc_.redo()) showCaret();
}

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
    edit(selectionStart(), selectionEnd(), pasted, EditKind::Other);
}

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
    const bool allSelected = selectionStart() == 0 && selectionEnd() == doc_.text().size();
    add(u"全选(&A)", QKeySequence::SelectAll, !doc_.text().isEmpty() && !allSelected, [this] {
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
    doc_.setCaret(select ? doc_.anchor() : to, to);
    upstream_ = upstream;
    wantedX_ = -1;
    doc_.endRun();
    ensureCursorVisible();
    caretChanged();
}

void TextBox::caretChanged() {
    restartBlink();
    viewport()->update();
    updateMicroFocus();  // an input method places its candidate window at the caret
    if (heard(*this) && (doc_.cursor() != lastCursorSent_ || doc_.anchor() != lastAnchorSent_)) {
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
    const qsizetype lines = layout_.estimatedLines(doc_.text().size());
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
    const qsizetype line = layout_.lineOf(doc_.text(), doc_.cursor());
    if (upstream_ && line > 0 && layout_.lineStart(line) == doc_.cursor() &&
        !startsParagraph(doc_.text(), doc_.cursor()))
        return line - 1;
    return line;
}

std::pair<qsizetype, bool> TextBox::endOfLine(qsizetype line) {
    const qsizetype end = layout_.lineEnd(doc_.text(), line);
    const bool wraps = end < doc_.text().size() && doc_.text().at(end) != u'\n';
    if (!wraps) return {end, false};
    // The line wrapped after a space: the caret goes before it, as in Qt's
    // editors; otherwise it stays at this line's end ("upstream").
    if (end > layout_.lineStart(line) && isSpaceOrTab(doc_.text().at(end - 1))) return {end - 1, false};
    return {end, true};
}

std::pair<qsizetype, bool> TextBox::hit(QPointF point) {
    const qsizetype top = verticalScrollBar()->value();
    qsizetype line = top + static_cast<qsizetype>(std::floor(std::clamp<qreal>(point.y(), -kPixelLimit, kPixelLimit) /
                                                             layout_.lineHeight()));
    line = std::max<qsizetype>(line, 0);
    layout_.layoutLines(doc_.text(), line + 1);
    line = std::min(line, layout_.knownLines() - 1);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    const qsizetype position = layout_.positionAt(doc_.text(), line, x);
    if (position == layout_.lineEnd(doc_.text(), line)) return endOfLine(line);
    return {position, false};
}

qsizetype TextBox::characterUnder(QPointF point) {
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype line = top + static_cast<qsizetype>(std::floor(
                                     std::clamp<qreal>(point.y(), -kPixelLimit, kPixelLimit) / layout_.lineHeight()));
    if (line < 0) return -1;
    layout_.layoutLines(doc_.text(), line + 1);
    if (line >= layout_.knownLines()) return -1;
    return layout_.characterAt(doc_.text(), line, point.x() - kMargin + horizontalScrollBar()->value());
}

qreal TextBox::xOf(qsizetype position, qsizetype line) { return layout_.xOf(doc_.text(), line, position); }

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
    if (!wrap_) {
        QScrollBar* horizontal = horizontalScrollBar();
        const int x = toPixels(xOf(doc_.cursor(), line));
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
        QElapsedTimer clock;
        clock.start();
        while (!layout_.layoutSome(doc_.text(), 1 << 14) && clock.elapsed() < kLayoutSliceMs) {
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
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype count = visibleLines() + 1;
    layout_.layoutLines(doc_.text(), first + count + 1);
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
        layout_.draw(painter, doc_.text(), line, origin, from, to, colours, viewport()->width());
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
        painter.fillRect(caretRectAt(dropCaret_, layout_.lineOf(doc_.text(), dropCaret_)),
                         colours.color(QPalette::Text));
    scheduleLayout();
}

void TextBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The line at the top stays at the top.
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype topPosition = top < layout_.knownLines() ? layout_.lineStart(top) : 0;
    layout_.setWidth(availableWidth(), wrap_);
    if (topPosition > 0) verticalScrollBar()->setValue(static_cast<int>(layout_.lineOf(doc_.text(), topPosition)));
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
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const auto moveTo = [&](qsizetype to, bool upstream = false) {
        moveCursor(to, select, upstream);
        if (select) publishSelection();
    };
    const auto moveLines = [&](qsizetype lines) {
        if (wantedX_ < 0) wantedX_ = xOf(doc_.cursor(), caretLine());
        const qreal keep = wantedX_;
        const qsizetype target = std::max<qsizetype>(0, caretLine() + lines);
        layout_.layoutLines(doc_.text(), target + 1);
        const qsizetype line = std::min(target, layout_.knownLines() - 1);
        qsizetype position = layout_.positionAt(doc_.text(), line, keep);
        bool upstream = false;
        if (position == layout_.lineEnd(doc_.text(), line)) std::tie(position, upstream) = endOfLine(line);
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
        remove(previousWordStart(doc_.text(), doc_.cursor()), doc_.cursor(), EditKind::Other);
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        remove(doc_.cursor(), nextWordStart(doc_.text(), doc_.cursor()), EditKind::Other);
    } else if (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar) ||
               is(QKeySequence::MoveToNextChar) || is(QKeySequence::SelectNextChar)) {
        // Left and Right go back and on in the text, the other way round in
        // a paragraph that reads right to left, as in Qt's editors.
        const bool back = (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar)) !=
                          layout_.rightToLeft(caretLine());
        if (hasSelection() && !select) {
            moveTo(back ? selectionStart() : selectionEnd());
        } else {
            moveTo(back ? previousGrapheme(doc_.text(), doc_.cursor()) : nextGrapheme(doc_.text(), doc_.cursor()));
        }
    } else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord) ||
               is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord)) {
        const bool back = (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord)) !=
                          layout_.rightToLeft(caretLine());
        moveTo(back ? previousWordStart(doc_.text(), doc_.cursor()) : nextWordStart(doc_.text(), doc_.cursor()));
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
        moveTo(doc_.text().size());
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        edit(selectionStart(), selectionEnd(), QStringLiteral("\n"), EditKind::Other);
    } else if (event->key() == Qt::Key_Backspace) {
        remove(backspaceStop(doc_.text(), doc_.cursor()), doc_.cursor(), EditKind::Backspace);
    } else if (event->key() == Qt::Key_Delete) {
        remove(doc_.cursor(), nextGrapheme(doc_.text(), doc_.cursor()), EditKind::Delete);
    } else if (event->key() == Qt::Key_Menu || event->key() == Qt::Key_F10) {
        const QRectF caret = caretRect();
        openContextMenu(viewport()->mapToGlobal(toPixels(caret).bottomLeft()));
    } else {
        edit(selectionStart(), selectionEnd(), event->text(), EditKind::Typing);
    }
}

void TextBox::mousePressEvent(QMouseEvent* event) {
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
        std::tie(unitStart_, unitEnd_) = paragraphAround(doc_.text(), position);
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
    // The word under the pointer, whichever half of a character it is on.
    const qsizetype character = characterUnder(event->position());
    std::tie(unitStart_, unitEnd_) =
        character >= 0 ? wordAt(doc_.text(), character) : wordAround(doc_.text(), hit(event->position()).first);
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
        doc_.setCaret(doc_.anchor(), position);
        upstream_ = upstream;
    } else if (position >= unitStart_ && position < unitEnd_) {
        // Still within the first word or line: no search through the text.
        doc_.setCaret(unitStart_, unitEnd_);
        upstream_ = false;
    } else {
        // By whole words or lines, keeping the first one selected.
        const auto [start, end] =
            unit_ == Unit::Word ? wordAround(doc_.text(), position) : paragraphAround(doc_.text(), position);
        if (position < unitStart_) {
            doc_.setCaret(unitEnd_, start);
        } else {
            doc_.setCaret(unitStart_, std::max(end, unitEnd_));
        }
        upstream_ = false;
    }
    wantedX_ = -1;
    doc_.endRun();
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
    doc_.setCaret(at, at);
    edit(at, at, moved, EditKind::Other, /*joinPrevious=*/true);  // one step to undo
    selectRange(at, doc_.cursor());
}

void TextBox::insertDropped(const QString& dropped, qsizetype position) {
    doc_.setCaret(position, position);
    edit(position, position, dropped, EditKind::Other);
    selectRange(position, doc_.cursor());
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
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(toPixels(caretRect()).bottomLeft())
                          : event->globalPos();
    openContextMenu(at);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            const qsizetype start = std::clamp<qsizetype>(doc_.cursor() + event->replacementStart(), 0, doc_.length());
            doc_.setCaret(start, start + event->replacementLength());
        }
        edit(selectionStart(), selectionEnd(), event->commitString(), EditKind::Typing);
    }
    preedit_ = event->preeditString();
    viewport()->update();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Appended text joins the document, and finding the caret may lay out
    // more of the text; the box does not change as anyone sees it.
    auto* self = const_cast<TextBox*>(this);
    const QString& text = self->doc_.text();
    const qsizetype cursor = doc_.cursor();
    // The input method sees the caret's line, or a stretch of it around the
    // caret when the line is a token of megabytes.
    constexpr qsizetype kReach = 512;
    qsizetype lineStart = paragraphStart(text, cursor, kReach);
    if (lineStart < 0) lineStart = cursor - kReach;
    qsizetype lineStop = paragraphEnd(text, cursor, kReach);
    if (lineStop < 0) lineStop = cursor + kReach;
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine);
        case Qt::ImFont:
            return font();
        case Qt::ImCursorRectangle:
            // Finding the caret may lay out more of the text; the box itself does not change.
            return toPixels(self->caretRect()).translated(viewport()->pos());
        case Qt::ImSurroundingText:
            return text.mid(lineStart, lineStop - lineStart);
        case Qt::ImCursorPosition:
            return static_cast<int>(cursor - lineStart);
        case Qt::ImAnchorPosition:
            return static_cast<int>(std::clamp(doc_.anchor(), lineStart, lineStop) - lineStart);
        case Qt::ImCurrentSelection:
            return selectedText();
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TextBox::scrollContentsBy(int, int) { viewport()->update(); }

QRect TextBox::characterRect(qsizetype position) {
    position = std::clamp<qsizetype>(position, 0, doc_.text().size());
    const qsizetype line = layout_.lineOf(doc_.text(), position);
    QRectF rect = caretRectAt(position, line);
    const qsizetype next = std::min(nextGrapheme(doc_.text(), position), layout_.lineEnd(doc_.text(), line));
    rect.setWidth(std::max<qreal>(1, xOf(next, line) - xOf(position, line)));
    return toPixels(rect);
}

qsizetype TextBox::positionAt(QPoint viewportPoint) { return hit(viewportPoint).first; }

void TextBox::scrollToPosition(qsizetype position) {
    const qsizetype line = layout_.lineOf(doc_.text(), std::clamp<qsizetype>(position, 0, doc_.text().size()));
    updateScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    if (line < vertical->value() || line >= vertical->value() + visibleLines()) {
        vertical->setValue(static_cast<int>(std::min<qsizetype>(line, INT_MAX)));
    }
}

std::pair<qsizetype, qsizetype> TextBox::visualLineAround(qsizetype position) {
    const qsizetype line = layout_.lineOf(doc_.text(), std::clamp<qsizetype>(position, 0, doc_.text().size()));
    return {layout_.lineStart(line), layout_.lineEnd(doc_.text(), line)};
}

qsizetype TextBox::visualLineCount() {
    layout_.layoutPast(doc_.text(), doc_.text().size());
    return layout_.knownLines();
}

}  // namespace qorvane::app

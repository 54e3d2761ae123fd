// The text box's pointer: clicks, drag-selection, drag and drop, the context
// menu.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/boundaries.h"
#include "app/pixels.h"
#include "app/text_box.h"

namespace qorvane::app {

namespace {

constexpr int kAutoScrollMs = 50;  // while a drag-selection is held past the edge

}  // namespace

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
        std::tie(unitStart_, unitEnd_) = paragraphAround(doc_.absorbPending(), position);
        unit_ = Unit::Line;
        selecting_ = true;
        selectRange(unitStart_, unitEnd_);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    if (extend && unit_ != Unit::Character) {
        // After a double or triple click: by whole words or lines, keeping
        // the one first selected, as in Qt's editors.
        selecting_ = true;
        extendSelectionTo(event->position());
        return;
    }
    if (!extend && hasSelection() && position >= selectionStart() && position < selectionEnd()) {
        mayDrag_ = true;  // a drag of the selection, or a click that ends it
        unit_ = Unit::Character;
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
    std::tie(unitStart_, unitEnd_) = character >= 0 ? wordAt(doc_.absorbPending(), character)
                                                    : wordAround(doc_.absorbPending(), hit(event->position()).first);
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
    } else if (position >= unitStart_ && position < unitEnd_) {
        // Still within the first word or line: no search through the text.
        doc_.setCaret(unitStart_, unitEnd_);
    } else {
        // By whole words or lines, keeping the first one selected.
        const auto [start, end] = unit_ == Unit::Word ? wordAround(doc_.absorbPending(), position)
                                                      : paragraphAround(doc_.absorbPending(), position);
        if (position < unitStart_) {
            doc_.setCaret(unitEnd_, start);
        } else {
            doc_.setCaret(unitStart_, std::max(end, unitEnd_));
        }
    }
    doc_.endRun();
    showCaret(unit_ == Unit::Character && upstream);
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

void TextBox::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(toPixels(caretRect()).bottomLeft())
                          : event->globalPos();
    openContextMenu(at);
}

}  // namespace qorvane::app

// The window's text box: several lines, Enter inserts a line break, Tab
// moves on. Built for multi-megabyte single lines (a token): lines are laid
// out as far as they are seen (see line_layout.h), an edit costs what it
// changes, and appended text is only kept until someone looks at it. Qt's
// own editor lays out a whole paragraph at once, which on such a line costs
// seconds a keystroke: README.md in this folder gives the figures.
//
// The text, caret and history are the document's (text_document.h); this is
// the view: it draws, takes keys (text_box_keys.cpp) and the pointer
// (text_box_mouse.cpp), and passes each change of the document on to the
// layout and to assistive technology.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayView>
#include <QClipboard>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/line_layout.h"
#include "app/text_document.h"

class QMenu;
class QMimeData;

namespace qorvane::app {

class TextBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent = nullptr);
    ~TextBox() override;

    // The text, lines separated by '\n'.
    QString text() const;
    qsizetype length() const;
    // Replaces the whole text; the caret goes to the start; nothing to undo.
    // A text handed over whole (a temporary) has its line breaks made '\n'
    // in place, without a copy.
    void setText(QString text);
    // The same for a text of characters below U+0100 (a token), taken from
    // its bytes in one pass.
    void setLatin1(QByteArrayView text);
    // Puts the caret after the last character, scrolls it into view and
    // inserts the text there, leaving the earlier text as it was. The text is
    // kept aside, neither copied nor laid out, until the box is looked at.
    void appendText(const QString& text);
    // The same for a text of characters below U+0100 (a token), which is
    // kept at one byte a character until the box is looked at.
    void appendLatin1(QByteArray text);

    // Long lines wrap at the right edge, or the box scrolls sideways.
    void setWrapping(bool wrap);
    bool wrapping() const { return wrap_; }

    // The caret, and the other end of the selection.
    qsizetype cursorPosition() const { return doc_.cursor(); }
    qsizetype anchorPosition() const { return doc_.anchor(); }
    void setSelection(qsizetype anchor, qsizetype cursor);
    QString selectedText() const;
    void selectAll();

    // Edits as the user makes them: they can be undone.
    void replaceRange(qsizetype start, qsizetype end, const QString& with);
    bool canUndo() const { return doc_.canUndo(); }
    bool canRedo() const { return doc_.canRedo(); }
    void undo();
    void redo();
    void copy() const;
    void cut();
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);
    // The context menu in the window's language; the caller owns it.
    QMenu* createContextMenu();

    // Geometry, for the input method and for assistive technology: the
    // rectangle of the character at a position, in viewport coordinates,
    // and the position nearest to a point.
    QRect characterRect(qsizetype position);
    qsizetype positionAt(QPoint viewportPoint);
    void scrollToPosition(qsizetype position);
    // The visual line a position lies on, and where that line starts and
    // ends (before its line break).
    std::pair<qsizetype, qsizetype> visualLineAround(qsizetype position);

    // Changes whenever the text does.
    qsizetype revision() const { return doc_.revision(); }
    // What the box offers as the X11 primary selection: the last selection
    // made with the mouse or the keyboard, or null once another program has
    // taken the primary selection. (Where the platform has none, the box
    // keeps it.)
    const QMimeData* primarySelection() const;

    // Lays out the whole text and counts its visual lines.
    qsizetype visualLineCount();
    // Bytes the text takes in memory.
    qsizetype storageBytes() const;

    // For tests only, read by nothing in the program: characters laid out or
    // copied into the text so far, to see that a click's cost does not grow
    // with the log.
    qsizetype work() const { return layout_.work() + doc_.copied(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Unit { Character, Word, Line };  // what a drag selects by

    // The whole text was replaced: the caret at the start, the view at the top.
    void showNewText();
    // The document changed: the layout and assistive technology hear of it.
    void changed(const TextChange& change);
    void tellEdit(const TextChange& change);
    // Appended text joined the document, the caret after it.
    void absorbed(qsizetype at, qsizetype count);
    // An edit the user made: recorded for undo; the caret goes after it.
    void edit(qsizetype start, qsizetype end, const QString& with, EditKind kind, bool joinPrevious = false);
    void moveCursor(qsizetype to, bool select, bool upstream = false);
    // The caret and the selection's anchor, moved: scrolled into view and
    // told of. `upstream`: see caretLine().
    void showCaret(bool upstream = false);
    void caretChanged();
    void selectRange(qsizetype anchor, qsizetype cursor);
    void extendSelectionTo(QPointF point);
    void publishSelection();
    void startDrag();
    void moveSelectionTo(qsizetype position);
    void insertDropped(const QString& dropped, qsizetype position);
    void openContextMenu(QPoint globalPosition);
    void autoScroll();
    void scheduleLayout();
    void updateScrollBars();
    void ensureCursorVisible();
    void restartBlink();

    qreal availableWidth() const;
    int visibleLines() const;
    // Scrolls the view a page down or up and says by how many lines the
    // caret follows.
    qsizetype pageLines(bool down);
    // The caret's line: a caret after a line's last character, where a long
    // line wraps, is drawn at that line's end rather than the next's start.
    qsizetype caretLine();
    // The caret stop at the end of a visual line, and whether it is drawn
    // there ("upstream") rather than at the start of the next line.
    std::pair<qsizetype, bool> endOfLine(qsizetype line);
    std::pair<qsizetype, bool> hit(QPointF viewportPoint);
    // The character under a point, or -1 where there is none.
    qsizetype characterUnder(QPointF viewportPoint);
    qreal xOf(qsizetype position, qsizetype line);
    QRectF caretRectAt(qsizetype position, qsizetype line);
    QRectF caretRect();
    qsizetype selectionStart() const { return doc_.selectionStart(); }
    qsizetype selectionEnd() const { return doc_.selectionEnd(); }
    bool hasSelection() const { return doc_.hasSelection(); }

    TextDocument doc_;
    bool upstream_ = false;      // see caretLine()
    qreal wantedX_ = -1;         // kept while moving up and down
    int pageY_ = -1;             // the caret's height in the view when a run of page moves began
    qsizetype pageCursor_ = -1;  // where the last page move left the caret
    bool wrap_ = true;
    QString preedit_;  // text an input method is composing
    LineLayout layout_;

    bool caretShown_ = true;
    QBasicTimer blinkTimer_;
    QBasicTimer layoutTimer_;
    QBasicTimer scrollTimer_;
    QBasicTimer tripleClickTimer_;
    QPoint tripleClickPoint_;
    QPointF mousePoint_;  // where the pointer was last seen while selecting
    Unit unit_ = Unit::Character;
    qsizetype unitStart_ = 0;  // the word or line first selected by a drag
    qsizetype unitEnd_ = 0;
    bool selecting_ = false;  // the left button is down for a selection
    bool mayDrag_ = false;    // pressed inside the selection: a drag may start
    QPoint pressPoint_;
    qsizetype dropCaret_ = -1;  // where a dragged text would go
    qsizetype lastCursorSent_ = -1;
    qsizetype lastAnchorSent_ = -1;
    QPointer<QMimeData> primary_;             // see primarySelection()
    std::unique_ptr<QMimeData> primaryKept_;  // where the platform has no primary selection
};

}  // namespace qorvane::app

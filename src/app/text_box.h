// The window's text box: several lines, Enter inserts a line break, Tab
// moves on. Built for multi-megabyte single lines (a token): lines are laid
// out from character widths in one pass, and only the lines in view are drawn.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include "app/line_layout.h"

namespace qorvane::app {

class TextBox : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TextBox(QWidget* parent = nullptr);

    // The text, lines separated by '\n'.
    const QString& text() const { return text_; }
    // Replaces the whole text; the caret goes to the start.
    void setText(const QString& text);
    // Puts the caret after the last character, scrolls it into view and
    // inserts the text there, leaving the earlier text as it was.
    void appendText(const QString& text);

    // Long lines wrap at the right edge, or the box scrolls sideways.
    void setWrapping(bool wrap);
    bool wrapping() const { return wrap_; }

    qsizetype visualLineCount() const { return static_cast<qsizetype>(layout_.starts.size()); }
    qsizetype cursorPosition() const { return cursor_; }
    QString selectedText() const;
    void selectAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The one way the text changes: the selection is replaced by `with`.
    void replaceSelection(const QString& with, bool typing = false);
    void relayout();
    void moveCursor(qsizetype to, bool select);
    void ensureCursorVisible();
    void copy() const;
    void cut();
    void paste();
    void undo();

    qsizetype lineOf(qsizetype position) const;
    qsizetype lineEnd(qsizetype line) const;  // before its '\n', if any
    qreal xOf(qsizetype position) const;      // from the start of its line
    qsizetype positionInLine(qsizetype line, qreal x) const;
    qsizetype positionAt(QPointF viewportPoint) const;
    qsizetype nextPosition(qsizetype position) const;
    qsizetype previousPosition(qsizetype position) const;
    qsizetype selectionStart() const { return std::min(cursor_, anchor_); }
    qsizetype selectionEnd() const { return std::max(cursor_, anchor_); }
    int visibleLines() const;
    QRectF caretRect() const;  // in viewport coordinates

    QString text_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    qreal wantedX_ = -1;  // kept while moving up and down
    bool wrap_ = true;
    QString preedit_;     // text an input method is composing

    // One level of undo, like a classic edit control; a run of typing is one step.
    QString undoText_;
    qsizetype undoCursor_ = 0;
    bool canUndo_ = false;
    bool typing_ = false;

    mutable CharWidths widths_;
    LineLayout layout_;
    int lineHeight_ = 1;
    int ascent_ = 0;
};

}  // namespace qorvane::app

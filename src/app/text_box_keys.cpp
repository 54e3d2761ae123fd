// The text box's keys and input method: which keys the box takes, from two
// tables (the platform's bindings, and keys taken whatever they say), and
// what each does, the editing commands from a third.
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <optional>

#include "app/boundaries.h"
#include "app/pixels.h"
#include "app/text_box.h"

namespace qorvane::app {

namespace {

enum class KeyAction {
    SelectAll,
    Copy,
    Cut,
    Paste,
    Undo,
    Redo,
    DeleteWordBack,
    DeleteWordOn,
    CharacterBack,
    CharacterOn,
    WordBack,
    WordOn,
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
    NewLine,
    Backspace,
    Delete,
    Menu,
    Type,
};

// The platform's key bindings the box takes, in the order they are tried; a
// move with Shift held (Select...) extends the selection.
struct StandardBinding {
    QKeySequence::StandardKey key;
    KeyAction action;
};
constexpr StandardBinding kStandardKeys[] = {
    {QKeySequence::SelectAll, KeyAction::SelectAll},
    {QKeySequence::Copy, KeyAction::Copy},
    {QKeySequence::Cut, KeyAction::Cut},
    {QKeySequence::Paste, KeyAction::Paste},
    {QKeySequence::Undo, KeyAction::Undo},
    {QKeySequence::Redo, KeyAction::Redo},
    {QKeySequence::DeleteStartOfWord, KeyAction::DeleteWordBack},
    {QKeySequence::DeleteEndOfWord, KeyAction::DeleteWordOn},
    {QKeySequence::MoveToPreviousChar, KeyAction::CharacterBack},
    {QKeySequence::SelectPreviousChar, KeyAction::CharacterBack},
    {QKeySequence::MoveToNextChar, KeyAction::CharacterOn},
    {QKeySequence::SelectNextChar, KeyAction::CharacterOn},
    {QKeySequence::MoveToPreviousWord, KeyAction::WordBack},
    {QKeySequence::SelectPreviousWord, KeyAction::WordBack},
    {QKeySequence::MoveToNextWord, KeyAction::WordOn},
    {QKeySequence::SelectNextWord, KeyAction::WordOn},
    {QKeySequence::MoveToPreviousLine, KeyAction::LineUp},
    {QKeySequence::SelectPreviousLine, KeyAction::LineUp},
    {QKeySequence::MoveToNextLine, KeyAction::LineDown},
    {QKeySequence::SelectNextLine, KeyAction::LineDown},
    {QKeySequence::MoveToPreviousPage, KeyAction::PageUp},
    {QKeySequence::SelectPreviousPage, KeyAction::PageUp},
    {QKeySequence::MoveToNextPage, KeyAction::PageDown},
    {QKeySequence::SelectNextPage, KeyAction::PageDown},
    {QKeySequence::MoveToStartOfLine, KeyAction::LineStart},
    {QKeySequence::SelectStartOfLine, KeyAction::LineStart},
    {QKeySequence::MoveToEndOfLine, KeyAction::LineEnd},
    {QKeySequence::SelectEndOfLine, KeyAction::LineEnd},
    {QKeySequence::MoveToStartOfDocument, KeyAction::TextStart},
    {QKeySequence::SelectStartOfDocument, KeyAction::TextStart},
    {QKeySequence::MoveToEndOfDocument, KeyAction::TextEnd},
    {QKeySequence::SelectEndOfDocument, KeyAction::TextEnd},
};

// Keys taken whatever the bindings say: with any modifiers, or with exactly
// the ones given. The menu, and redo as both Windows and Linux know it.
struct PlainBinding {
    Qt::Key key;
    bool anyModifiers;
    Qt::KeyboardModifiers modifiers;
    KeyAction action;
};
constexpr PlainBinding kPlainKeys[] = {
    {Qt::Key_Return, true, {}, KeyAction::NewLine},
    {Qt::Key_Enter, true, {}, KeyAction::NewLine},
    {Qt::Key_Backspace, true, {}, KeyAction::Backspace},
    {Qt::Key_Delete, true, {}, KeyAction::Delete},
    {Qt::Key_Menu, true, {}, KeyAction::Menu},
    {Qt::Key_F10, false, Qt::ShiftModifier, KeyAction::Menu},
    {Qt::Key_Y, false, Qt::ControlModifier, KeyAction::Redo},
    {Qt::Key_Z, false, Qt::ControlModifier | Qt::ShiftModifier, KeyAction::Redo},
};

// The editing commands among the actions.
struct Command {
    KeyAction action;
    void (*run)(TextBox& box);
};
constexpr Command kCommands[] = {
    {KeyAction::Copy, [](TextBox& box) { box.copy(); }},   {KeyAction::Cut, [](TextBox& box) { box.cut(); }},
    {KeyAction::Paste, [](TextBox& box) { box.paste(); }}, {KeyAction::Undo, [](TextBox& box) { box.undo(); }},
    {KeyAction::Redo, [](TextBox& box) { box.redo(); }},
};

// What the box does with a key, or nothing when the key is not the box's.
std::optional<KeyAction> actionOf(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl+E and Ctrl+D belong to the window's buttons, though X11's key
    // bindings also read them as End and Delete.
    if ((modifiers & Qt::ControlModifier) && (event->key() == Qt::Key_E || event->key() == Qt::Key_D)) return {};
    for (const StandardBinding& binding : kStandardKeys) {
        if (event->matches(binding.key)) return binding.action;
    }
    for (const PlainBinding& binding : kPlainKeys) {
        if (event->key() == binding.key && (binding.anyModifiers || modifiers == binding.modifiers))
            return binding.action;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && std::none_of(typed.begin(), typed.end(), [](QChar c) {
        return c.category() == QChar::Other_Control && c != u'\t';
    });
    if (printable && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return KeyAction::Type;
    return {};
}

// Where a word move (Ctrl+Left, Ctrl+Right, and the word deletions) stops:
// at the next or previous word start within the paragraph, else at the
// paragraph's end or start; from there, across its line break. As in Qt's
// editors, a word move never passes a line break and something else at once.
qsizetype wordStopOn(QStringView text, qsizetype position) {
    if (position < text.size() && text[position] == u'\n') return position + 1;
    const qsizetype next = nextWordStart(text, position);
    const qsizetype lineBreak = text.mid(position, next - position).indexOf(u'\n');
    return lineBreak < 0 ? next : position + lineBreak;
}

qsizetype wordStopBack(QStringView text, qsizetype position) {
    if (position > 0 && text[position - 1] == u'\n') return position - 1;
    const qsizetype previous = previousWordStart(text, position);
    const qsizetype lineBreak = text.mid(previous, position - previous).lastIndexOf(u'\n');
    return lineBreak < 0 ? previous : previous + lineBreak + 1;
}

}  // namespace

bool TextBox::event(QEvent* event) {
    // Keys the box uses are not taken by the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && actionOf(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    const std::optional<KeyAction> action = actionOf(event);
    if (!action) return QAbstractScrollArea::keyPressEvent(event);
    const QString& text = doc_.absorbPending();
    const qsizetype cursor = doc_.cursor();
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const auto moveTo = [&](qsizetype to, bool upstream = false) {
        moveCursor(to, select, upstream);
        if (select) publishSelection();
    };
    const auto moveLines = [&](qsizetype lines) {
        if (wantedX_ < 0) wantedX_ = xOf(cursor, caretLine());
        const qreal keep = wantedX_;
        const qsizetype from = caretLine();
        const qsizetype target = std::max<qsizetype>(0, from + lines);
        layout_.layoutLines(text, target + 1);
        const qsizetype line = std::min(target, layout_.knownLines() - 1);
        // Up on the first line or Down on the last: nothing moves, the
        // selection stays; with Shift it reaches the line's start or end. As
        // in Qt's editor.
        if (line == from) {
            if (select) moveTo(lines < 0 ? layout_.lineStart(line) : endOfLine(line).first);
            return;
        }
        qsizetype position = layout_.positionAt(text, line, keep);
        bool upstream = false;
        if (position == layout_.lineEnd(text, line)) std::tie(position, upstream) = endOfLine(line);
        moveTo(position, upstream);
        wantedX_ = keep;
    };
    const auto remove = [&](qsizetype from, qsizetype to, EditKind kind) {
        if (hasSelection()) return edit(selectionStart(), selectionEnd(), QString(), EditKind::Other);
        edit(std::min(from, to), std::max(from, to), QString(), kind);
    };
    // Left and Right go back and on in the text, the other way round in a
    // paragraph that reads right to left, as in Qt's editors.
    const auto goesBack = [&](bool back) { return back != layout_.rightToLeft(caretLine()); };

    switch (*action) {
        case KeyAction::SelectAll:
            selectAll();
            publishSelection();
            break;
        case KeyAction::Copy:
        case KeyAction::Cut:
        case KeyAction::Paste:
        case KeyAction::Undo:
        case KeyAction::Redo:
            for (const Command& known : kCommands) {
                if (known.action == *action) known.run(*this);
            }
            break;
        case KeyAction::DeleteWordBack:
        case KeyAction::DeleteWordOn:
            if (*action == KeyAction::DeleteWordBack)
                return remove(wordStopBack(text, cursor), cursor, EditKind::Other);
            return remove(cursor, wordStopOn(text, cursor), EditKind::Other);
        case KeyAction::CharacterBack:
        case KeyAction::CharacterOn: {
            const bool back = goesBack(*action == KeyAction::CharacterBack);
            if (hasSelection() && !select) {
                moveTo(back ? selectionStart() : selectionEnd());
            } else {
                moveTo(back ? previousGrapheme(text, cursor) : nextGrapheme(text, cursor));
            }
            break;
        }
        case KeyAction::WordBack:
        case KeyAction::WordOn:
            moveTo(goesBack(*action == KeyAction::WordBack) ? wordStopBack(text, cursor) : wordStopOn(text, cursor));
            break;
        case KeyAction::LineUp:
        case KeyAction::LineDown:
            moveLines(*action == KeyAction::LineUp ? -1 : 1);
            break;
        case KeyAction::PageUp:
        case KeyAction::PageDown: {
            const qsizetype lines = pageLines(*action == KeyAction::PageDown);
            if (lines != 0) moveLines(lines);
            pageCursor_ = doc_.cursor();
            break;
        }
        case KeyAction::LineStart:
            moveTo(layout_.lineStart(caretLine()));
            break;
        case KeyAction::LineEnd: {
            const auto [end, upstream] = endOfLine(caretLine());
            moveTo(end, upstream);
            break;
        }
        case KeyAction::TextStart:
        case KeyAction::TextEnd:
            moveTo(*action == KeyAction::TextStart ? 0 : text.size());
            break;
        case KeyAction::NewLine:
            edit(selectionStart(), selectionEnd(), QStringLiteral("\n"), EditKind::Other);
            break;
        case KeyAction::Backspace:
            remove(backspaceStop(text, cursor), cursor, EditKind::Backspace);
            break;
        case KeyAction::Delete:
            remove(cursor, nextGrapheme(text, cursor), EditKind::Delete);
            break;
        case KeyAction::Menu:
            openContextMenu(viewport()->mapToGlobal(toPixels(caretRect()).bottomLeft()));
            break;
        case KeyAction::Type:
            edit(selectionStart(), selectionEnd(), event->text(), EditKind::Typing);
            break;
    }
}

qsizetype TextBox::pageLines(bool down) {
    // As Qt's editor pages: the view scrolls by the lines it shows whole, and
    // the caret keeps its height in the view, taken when a run of page moves
    // began; with the text's end (or start) already in view, the caret goes
    // to the last (or first) line. Qt's editor keeps a margin of
    // kQtDocumentMargin above the first line, so its caret stands that much
    // lower while the view is at the text's start; the heights here reckon
    // with it, so that each page lands on the line Qt's editor lands on.
    constexpr int kQtDocumentMargin = 4;
    ensureCursorVisible();
    const QString& text = doc_.absorbPending();
    const int height = viewport()->height();
    const int lineHeight = layout_.lineHeight();
    QScrollBar* vertical = verticalScrollBar();
    const auto topOf = [&](qsizetype line) {
        const qsizetype top = vertical->value();
        return (line - top) * lineHeight + (top == 0 ? kQtDocumentMargin : 0);
    };
    const qsizetype from = caretLine();
    if (pageY_ < 0 || doc_.cursor() != pageCursor_) pageY_ = static_cast<int>(topOf(from));
    qsizetype keep = pageY_;
    const qsizetype top = vertical->value();
    const int margin = top == 0 ? kQtDocumentMargin : 0;
    if (down) {
        layout_.layoutLines(text, top + height / lineHeight + 2);
        const qsizetype last = layout_.knownLines() - 1;
        if (topOf(last) + lineHeight <= height) {
            keep = height;
        } else {
            vertical->setValue(static_cast<int>(
                std::min<qsizetype>(top + std::max(1, (height - margin) / lineHeight), vertical->maximum())));
        }
        qsizetype line = from;
        do {
            layout_.layoutLines(text, line + 2);
            if (line + 1 >= layout_.knownLines()) break;
            ++line;
        } while (topOf(line) < keep);
        return line - from;
    }
    if (top == 0) {
        keep = 0;
    } else {
        vertical->setValue(static_cast<int>(std::max<qsizetype>(0, top - std::max(1, height / lineHeight))));
    }
    qsizetype line = from;
    do {
        if (line == 0) break;
        --line;
    } while (topOf(line) > keep);
    return line - from;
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
    // Answering takes appended pieces into the text and may lay out more of
    // it, as drawing the box would: work done ahead, which changes nothing
    // anyone sees of the box (Qt asks through a const function).
    auto* self = const_cast<TextBox*>(this);
    const QString& text = self->doc_.absorbPending();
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

}  // namespace qorvane::app

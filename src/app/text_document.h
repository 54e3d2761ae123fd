// A text box's text, without the box: the characters, the pieces appended
// and not yet looked at, the caret and the selection's anchor, and the edit
// history. Everything that draws or takes input is the view's (TextBox);
// this has no widget and no font, so that editing, undo and lazy appending
// can be tested on their own.
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <functional>

#include "app/edit_history.h"

namespace qorvane::app {

// One change to the text: at `start`, `removed` gave way to `inserted`. The
// views are valid only while the change is being reported.
struct TextChange {
    qsizetype start = 0;
    QStringView removed;
    QAnyStringView inserted;  // UTF-16, or Latin-1 for an appended token
    bool whole = false;       // the whole text was replaced (setText)
    bool appended = false;    // kept aside until absorbPending() takes it in
};

class TextDocument {
public:
    // Hears of each change once, as it is made.
    std::function<void(const TextChange&)> onChange;
    // Hears when appended pieces, `count` characters at `at`, join the text
    // (absorbPending()); the caret is then at the end.
    std::function<void(qsizetype at, qsizetype count)> onAbsorb;

    // The whole text, lines separated by '\n', appended pieces included. A
    // plain read: the pieces stay aside, so this copies them when any wait.
    QString text() const;
    // Appended pieces, if any wait, join the text (onAbsorb hears of it):
    // the caret goes after them and the history is forgotten. Returns the
    // text, now whole, without a copy: the way to the characters for a view
    // that lays them out and edits them.
    const QString& absorbPending() {
        if (!pending_.isEmpty()) absorbPieces();
        return text_;
    }
    qsizetype length() const { return text_.size() + pendingLength_; }
    bool hasPending() const { return !pending_.isEmpty(); }
    // Bytes the text takes in memory.
    qsizetype storageBytes() const;
    // Changes whenever the text does.
    qsizetype revision() const { return revision_; }

    // Replaces the whole text; the caret goes to the start; nothing to undo.
    // Line breaks of any kind become '\n' (in place, for a temporary).
    void setText(QString text);
    // The same for a text of characters below U+0100 (a token), widened to
    // UTF-16 and its line breaks made '\n' in one pass.
    void setLatin1(QByteArrayView text);
    // Keeps the text aside, neither copied nor looked at, until
    // absorbPending(); then it joins the end, the caret goes after it and the
    // history is forgotten (a change the program made is not undone).
    void append(const QString& text);
    // The same for a text of characters below U+0100, kept at one byte a
    // character until then.
    void appendLatin1(QByteArray text);

    // The caret, and the other end of the selection. While pieces wait, the
    // caret is at the end, where they will put it.
    qsizetype cursor() const { return pending_.isEmpty() ? cursor_ : length(); }
    qsizetype anchor() const { return pending_.isEmpty() ? anchor_ : length(); }
    qsizetype selectionStart() const { return std::min(cursor(), anchor()); }
    qsizetype selectionEnd() const { return std::max(cursor(), anchor()); }
    bool hasSelection() const { return cursor() != anchor(); }
    QString selectedText() const;
    // Moves the caret and the anchor (both clamped to the text).
    void setCaret(qsizetype anchor, qsizetype cursor);

    // An edit the user made: `start` to `end` become `with` (its line breaks
    // made '\n'), recorded for undo, the caret after it. Returns whether
    // anything changed. With `joinPrevious` it is one step with the edit
    // before.
    bool edit(qsizetype start, qsizetype end, const QString& with, EditKind kind, bool joinPrevious = false);
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // Undoes or redoes a step; the caret goes where it was before the step,
    // or after it. Returns whether there was one.
    bool undo();
    bool redo();
    // The caret moved on its own: the next edit starts a new undo step.
    void endRun() { history_.endRun(); }

    // For tests only (through TextBox::work()): characters copied into the
    // text from appended pieces so far, to see that a cost does not grow with
    // the text.
    qsizetype copied() const { return copied_; }

private:
    // Appended text as it came: UTF-16, or Latin-1 at one byte a character.
    struct Piece {
        QString wide;
        QByteArray latin1;
    };

    void absorbPieces();
    void appendPiecesTo(QString& text) const;
    // The whole text replaced by one whose line breaks are '\n' already.
    void setWhole(QString text);
    void appendPiece(Piece piece, qsizetype size);
    // The one way the text changes: `count` characters at `start`, which are
    // `removed`, become `with`.
    void replace(qsizetype start, qsizetype count, const QString& removed, const QString& with);

    QString text_;
    QList<Piece> pending_;         // appended, not yet in text_
    qsizetype pendingLength_ = 0;  // their length once line breaks are made '\n'
    qsizetype revision_ = 0;
    qsizetype copied_ = 0;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    EditHistory history_;
};

// Line breaks (CR LF, CR, LF, U+2029) become '\n', in one pass and in place;
// a text with nothing to change is passed on untouched. U+2028, the line
// separator, stays: it breaks a line within a paragraph, as in Qt's editor.
QString normalised(QString text);
// Line breaks in a Latin-1 text (CR LF, CR, LF) become '\n', the same way.
QByteArray normalisedLatin1(QByteArray text);
// A Latin-1 text in UTF-16, its line breaks made '\n' as normalisedLatin1
// makes them, in one pass.
QString widenedLatin1(QByteArrayView text);

}  // namespace qorvane::app

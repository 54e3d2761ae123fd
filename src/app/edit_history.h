// Undo and redo for a text box, any number of steps. Each step keeps the
// edits that made it (where, what went, what came), never a copy of the
// whole text, so that a keystroke in a text of 50 MB costs the keystroke.
#pragma once

#include <QString>
#include <vector>

namespace qorvane::app {

// The characters at `position` that were `removed` gave way to `inserted`.
struct Edit {
    qsizetype position = 0;
    QString removed;
    QString inserted;
    qsizetype cursorBefore = 0;  // the caret and the selection's anchor before
    qsizetype anchorBefore = 0;
};

// How an edit was made, which decides whether it joins the step before:
// a run of typed characters is one step, so is a run of Backspace or of Delete.
enum class EditKind { Typing, Backspace, Delete, Other };

class EditHistory {
public:
    // Records an edit made after the last undo or redo; the steps that could
    // have been redone are dropped. With `joinPrevious` the edit belongs to
    // the step recorded just before (a text dragged elsewhere: cut, then put).
    void record(Edit edit, EditKind kind, bool joinPrevious = false);
    // The caret moved on its own: the next edit starts a new step.
    void endRun() { open_ = false; }
    void clear();

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    // The edits of the step to undo, in the order they were made (undo them
    // last first), or of the step to redo; the history moves past it.
    const std::vector<Edit>& undo();
    const std::vector<Edit>& redo();

private:
    std::vector<std::vector<Edit>> steps_;
    std::size_t done_ = 0;  // steps_[0, done_) are done; the rest can be redone
    EditKind lastKind_ = EditKind::Other;
    bool open_ = false;  // the last step may take the next edit of its kind
};

}  // namespace qorvane::app

#include "app/edit_history.h"

namespace qorvane::app {

namespace {

// Whether `next` continues the run that `last` is part of: typing goes on
// where it stopped, Backspace where the last one removed, Delete where it is.
// A line break taken by Backspace or Delete is a step of its own, as in Qt's
// editor.
bool continues(const Edit& last, const Edit& next, EditKind kind) {
    if (last.removed.contains(u'\n') || next.removed.contains(u'\n')) return false;
    switch (kind) {
        case EditKind::Typing:
            return next.removed.isEmpty() && next.position == last.position + last.inserted.size();
        case EditKind::Backspace:
            return last.inserted.isEmpty() && next.inserted.isEmpty() &&
                   next.position + next.removed.size() == last.position;
        case EditKind::Delete:
            return last.inserted.isEmpty() && next.inserted.isEmpty() && next.position == last.position;
        case EditKind::Other:
            break;
    }
    return false;
}

}  // namespace

void EditHistory::record(Edit edit, EditKind kind, bool joinPrevious) {
    steps_.resize(done_);
    if (joinPrevious && !steps_.empty()) {
        steps_.back().push_back(std::move(edit));
    } else if (open_ && kind == lastKind_ && !steps_.empty() && steps_.back().size() == 1 &&
               continues(steps_.back().back(), edit, kind)) {
        Edit& last = steps_.back().back();
        switch (kind) {
            case EditKind::Typing:
                last.inserted += edit.inserted;
                break;
            case EditKind::Backspace:
                last.removed.prepend(edit.removed);
                last.position = edit.position;
                break;
            default:
                last.removed += edit.removed;
                break;
        }
    } else {
        steps_.push_back({std::move(edit)});
    }
    done_ = steps_.size();
    lastKind_ = kind;
    open_ = kind != EditKind::Other;
}

void EditHistory::clear() {
    steps_.clear();
    done_ = 0;
    open_ = false;
}

const std::vector<Edit>& EditHistory::undo() {
    open_ = false;
    return steps_[--done_];
}

const std::vector<Edit>& EditHistory::redo() {
    open_ = false;
    return steps_[done_++];
}

}  // namespace qorvane::app

// The wait cursor over the whole application while a long piece of work runs
// on the window's thread, where no event can change the cursor meanwhile.
#pragma once

#include <QGuiApplication>

namespace qorvane::app {

class BusyCursor {
public:
    // Shows the wait cursor when `busy`; a short piece of work shows nothing,
    // rather than a flicker.
    explicit BusyCursor(bool busy) : busy_(busy) {
        if (busy_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() {
        if (busy_) QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool busy_;
};

}  // namespace qorvane::app

// What the window's tests share: text written in the source as UTF-8, and the
// main window, shown headless, with its children found by their names.
#pragma once

#include <QString>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "app/main_window.h"
#include "app/text_box.h"

namespace qorvane::test {

inline QString u8(const char* text) { return QString::fromUtf8(text); }

// A test class derives from this and calls openWindow() in its init() and
// closeWindow() in its cleanup().
class WindowFixture {
protected:
    void openWindow() {
        window_ = app::createMainWindow();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void closeWindow() { window_.reset(); }

    // A child of the window by its name, or null.
    template <typename Widget = app::TextBox>
    Widget* child(const QString& name) const {
        return window_->findChild<Widget*>(name);
    }

    std::unique_ptr<QWidget> window_;
};

}  // namespace qorvane::test

// Qorvane: the window.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"

namespace {

// Qt's own message for a missing display names a plugin, not the problem.
bool hasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    if (!hasDisplay()) {
        std::fputs("qorvane: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Run it in a desktop session, or under Xvfb: xvfb-run build/bin/qorvane\n"
                   "For the command line, use qorvane-cli.\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qorvane"));
    QApplication::setDesktopFileName(QStringLiteral("qorvane"));
    const auto window = qorvane::app::createMainWindow();
    window->show();
    qorvane::app::centreOnScreen(*window);
    return QApplication::exec();
}

// Qorvane: the window. Qt chooses the platform as it always does (-platform,
// QT_QPA_PLATFORM, then the desktop session's own); when none can open a
// display, the program says so in one line and exits with status 1.
#include <QApplication>
#include <QList>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "platform/cpu.h"

namespace {

// Qt's messages while it starts its platform, held back: when the platform
// fails, they name plugins rather than the problem, and Qt aborts.
struct Held {
    QtMsgType type;
    QString text;
};
QList<Held> held;
QtMessageHandler qtHandler = nullptr;

void holdWhileStarting(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        held.append({type, text});
        return;
    }
    const QString reason = (held.isEmpty() ? text : held.first().text).simplified();
    std::fprintf(stderr,
                 "qorvane: no display could be opened (%s); run it in a desktop session, under xvfb-run, "
                 "or with -platform offscreen\n",
                 qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qorvane::cpu::settingUnderstood()) return 2;
    qtHandler = qInstallMessageHandler(holdWhileStarting);
    QApplication application(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const Held& message : std::as_const(held)) qtHandler(message.type, QMessageLogContext(), message.text);
    held.clear();

    QApplication::setApplicationName(QStringLiteral("Qorvane"));
    QApplication::setDesktopFileName(QStringLiteral("qorvane"));
    const auto window = qorvane::app::createMainWindow();
    window->show();
    qorvane::app::centreOnScreen(*window);
    return QApplication::exec();
}

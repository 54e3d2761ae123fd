// The window program started as a user starts it: Qt chooses the platform,
// and without a display the program says so in one line.
#include <QProcess>
#include <QtTest>

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void platformsAsQtChoosesThem_data() {
        QTest::addColumn<QStringList>("environment");  // NAME=value, added to one without a display
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("said");  // in the one line said when it does not start
        QTest::newRow("no display") << QStringList() << QStringList() << false << "no display could be opened";
        QTest::newRow("an X display that is not there")
            << QStringList{"DISPLAY=:9876"} << QStringList() << false << ":9876";
        QTest::newRow("-platform") << QStringList() << QStringList{"-platform", "offscreen"} << true << QString();
        QTest::newRow("QT_QPA_PLATFORM") << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList() << true
                                         << QString();
    }

    void platformsAsQtChoosesThem() {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        QFETCH(QString, said);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            variables.remove(name);
        for (const QString& variable : environment)
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QProcess window;
        window.setProcessEnvironment(variables);
        window.start(QStringLiteral(QORVANE_APP), arguments);
        QVERIFY(window.waitForStarted());
        if (starts) {
            // Running, its window open on the platform chosen: it stays until closed.
            QVERIFY(!window.waitForFinished(3000));
            window.kill();
            window.waitForFinished();
            return;
        }
        QVERIFY(window.waitForFinished(60000));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.exitCode(), 1);
        const QStringList lines = QString::fromUtf8(window.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("qorvane: ")) && lines.first().contains(said),
                 qPrintable(lines.first()));
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"

#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QtTest>

#include "app/line_layout.h"
#include "app/text_box.h"

using qorvane::app::CharWidths;
using qorvane::app::layoutLines;
using qorvane::app::TextBox;

namespace {

QStringList linesOf(const QString& text, const std::vector<qsizetype>& starts) {
    QStringList lines;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        lines << text.mid(starts[i], end - starts[i]);
    }
    return lines;
}

qreal widthOf(CharWidths& widths, const QString& text) {
    qreal w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) w += widths.at(text, i);
    return w;
}

bool hasColour(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

}  // namespace

class TextBoxTest : public QObject {
    Q_OBJECT

private slots:
    void linesBreakAtSpacesAnywhereInTokensAndAtLineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fits");  // what must just fit on one line
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("words") << "aaaa bbbb cccc" << "aaaa bbbb " << QStringList{"aaaa bbbb ", "cccc"};
        QTest::newRow("token") << "0123456789ABCDEF" << "0123456" << QStringList{"0123456", "789ABCD", "EF"};
        QTest::newRow("word longer than a line") << "ab 0123456789" << "01234" << QStringList{"ab ", "01234", "56789"};
        QTest::newRow("line breaks stay at line ends") << "ab\n\ncd" << "abcdef" << QStringList{"ab\n", "\n", "cd"};
        QTest::newRow("chinese breaks between characters") << QString::fromUtf8("你好世界和平") << QString::fromUtf8("你好世")
                                                          << QStringList{QString::fromUtf8("你好世"), QString::fromUtf8("界和平")};
        QTest::newRow("a surrogate pair stays whole") << QString::fromUtf8("😀😀😀") << QString::fromUtf8("😀😀")
                                                     << QStringList{QString::fromUtf8("😀😀"), QString::fromUtf8("😀")};
    }

    void linesBreakAtSpacesAnywhereInTokensAndAtLineBreaks() {
        QFETCH(QString, text);
        QFETCH(QString, fits);
        QFETCH(QStringList, lines);
        // Fixed pitch, so that every line of the token holds as many digits.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        CharWidths widths(font);
        const auto layout = layoutLines(text, widths, widthOf(widths, fits.trimmed()) + 0.5);
        QCOMPARE(linesOf(text, layout.starts), lines);
    }

    void withoutWrappingOnlyLineBreaksBreak() {
        QFont font;
        CharWidths widths(font);
        const QString token(100000, u'A');
        const auto layout = layoutLines(token + "\nB", widths, 0);
        QCOMPARE(layout.starts, (std::vector<qsizetype>{0, 100001}));
        QCOMPARE(layout.widest, widthOf(widths, token));
    }

    void typingEditingAndUndo() {
        TextBox box;
        box.resize(208, 48);
        box.show();
        box.setFocus();
        QTest::keyClicks(&box, QStringLiteral("ab"));
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClicks(&box, QStringLiteral("c"));
        QCOMPARE(box.text(), QStringLiteral("ab\nc"));
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.text(), QStringLiteral("ab\n"));
        QTest::keyClick(&box, Qt::Key_Up);
        QTest::keyClick(&box, Qt::Key_End, Qt::NoModifier);
        QTest::keyClick(&box, Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(box.selectedText(), QStringLiteral("ab"));
        QTest::keyClicks(&box, QStringLiteral("xyz"));  // replaces the selection
        QCOMPARE(box.text(), QStringLiteral("xyz\n"));
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box.text(), QStringLiteral("ab\n"));
    }

    void surrogatePairsMoveAndDeleteAsOneCharacter() {
        TextBox box;
        box.show();
        box.setFocus();
        box.setText(QString::fromUtf8("a😀b"));
        QTest::keyClick(&box, Qt::Key_End);
        QTest::keyClick(&box, Qt::Key_Left);
        QTest::keyClick(&box, Qt::Key_Left);
        QCOMPARE(box.cursorPosition(), 1);
        QTest::keyClick(&box, Qt::Key_Delete);
        QCOMPARE(box.text(), QStringLiteral("ab"));
        box.setText(QString::fromUtf8("x😀"));
        QTest::keyClick(&box, Qt::Key_End);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.text(), QStringLiteral("x"));
    }

    void pasteAndAppendTakeAnyLineBreaks() {
        TextBox box;
        box.show();
        box.setFocus();
        QApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\rthree"));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.text(), QStringLiteral("one\ntwo\nthree"));
        QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
        box.appendText(QStringLiteral("\r\nfour\r\n"));
        QCOMPARE(box.text(), QStringLiteral("one\ntwo\nthree\nfour\n"));
        QCOMPARE(box.cursorPosition(), box.text().size());
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box.selectedText(), box.text());
    }

    void clickingPutsTheCaretWhereClicked() {
        TextBox box;
        box.resize(208, 100);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setText(QStringLiteral("first line\nsecond"));
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(200, 3));
        QCOMPARE(box.cursorPosition(), 10);  // the end of the first line, before its break
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(1, box.fontMetrics().lineSpacing() + 3));
        QCOMPARE(box.cursorPosition(), 11);
    }

    void selectionShowsOnlyWhileFocused() {
        QWidget window;
        auto* box = new TextBox(&window);
        auto* other = new TextBox(&window);
        box->setGeometry(0, 0, 200, 60);
        other->setGeometry(0, 70, 200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setText(QStringLiteral("selected text"));
        box->setFocus();
        box->selectAll();
        const QColor highlight = box->palette().color(QPalette::Active, QPalette::Highlight);
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(hasColour(box->grab().toImage(), highlight));
        other->setFocus();
        QTRY_VERIFY(!box->hasFocus());
        QVERIFY(!hasColour(box->grab().toImage(), highlight));
        QCOMPARE(box->selectedText(), QStringLiteral("selected text"));
    }

    void aMultiMegabyteTokenIsLaidOutInFull() {
        TextBox box;
        box.resize(208, 48);
        box.show();
        const QString token(2 << 20, u'F');
        box.setText(token);
        const int perLine = static_cast<int>(box.viewport()->width() / QFontMetricsF(box.font()).horizontalAdvance(u'F'));
        QVERIFY(box.visualLineCount() >= token.size() / (perLine + 1));
        QVERIFY(box.visualLineCount() <= token.size() / (perLine - 2) + 1);
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(box.cursorPosition(), token.size());
    }
};

QTEST_MAIN(TextBoxTest)
#include "text_box_test.moc"

/*
 * Drives the application's main window through Qt Test: before each test function the fixture
 * opens the window, and after it the window is closed and the application palette put back.
 * Helpers find the boxes and buttons by object name, fill the input and password boxes, click the
 * encrypt or decrypt button, and read the result box or the log's lines. Each `_data` slot fills
 * rows that the slot of the same name reads with QFETCH. The tests cover layout, palette colours,
 * keyboard use, when shortcuts read the text, dropped presses, the log's cost and storage, the
 * wait cursor, how box text becomes cipher bytes and back, refusals of characters that cannot
 * travel, and tokens passed to and from the command-line program.
 */
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "app/handlers.h"
#include "app/main_window.h"
#include "app/text_box.h"
#include "app/text_bridge.h"
#include "cipher/decrypt.h"
#include "cipher/encrypt.h"
#include "text/whitespace.h"
#include "window_fixture.h"

using namespace qorvane;

namespace {

// The result box shows this text whenever decryption gives nothing; the decrypt rows expect it for
// a wrong password, an empty box, a damaged token and even the empty text's own token.
const QString kFailed = QString::fromUtf16(app::kDecryptFailed);

// Turns a UTF-16 literal into a QString; used for object names, captions and the log prefix, which
// are not ASCII.
QString name(const char16_t* n) { return QString::fromUtf16(n); }

// Scans every pixel row by row and stops at the first exact match; an empty image gives false.
bool hasColour(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

}  // namespace

// Each private slot is a test function that QTEST_MAIN runs in order, with init before it and
// cleanup after it; window_, openWindow, closeWindow and child come from the fixture.
class WindowTest : public QObject, test::WindowFixture {
    Q_OBJECT

private:
    // Taken when the object is built, before any test function runs, so cleanup can restore the
    // palette that coloursFollowThePalette replaces.
    const QPalette palette_ = QApplication::palette();

    // The four accessors below tie the object names to their roles: input, password, result and
    // log.
    app::TextBox* box(const char16_t* n) const { return child(name(n)); }
    app::TextBox* input() const { return box(u"编辑框1"); }
    app::TextBox* password() const { return box(u"编辑框3"); }
    app::TextBox* result() const { return box(u"编辑框4"); }
    app::TextBox* log() const { return box(u"编辑框2"); }
    // QVERIFY here returns only from this helper. A missing button records a failure, but the
    // calling test goes on and reads the unchanged result.
    void click(const char16_t* button) {
        auto* b = child<QPushButton>(name(button));
        QVERIFY(b != nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Returns whatever the result box holds after the click: a token, or a refusal message when
    // the text cannot be encrypted.
    QString encryptInWindow(const QString& text, const QString& pw) {
        input()->setText(text);
        password()->setText(pw);
        click(u"按钮1");
        return result()->text();
    }
    // The box text is read back after setText, so any change the box itself makes on setting does
    // not count as a change by the click. If the click alters the input box, a sentence that can
    // never match an expected result is returned instead, so the test's comparison fails.
    QString decryptInWindow(const QString& token, const QString& pw) {
        input()->setText(token);
        password()->setText(pw);
        const QString before = input()->text();
        click(u"按钮2");
        if (input()->text() != before) return QStringLiteral("the input box changed");
        return result()->text();
    }
    // SkipEmptyParts drops the empty piece after the log's last line break, so each entry is one
    // line of prefix plus token.
    QStringList logLines() const { return log()->text().split(u'\n', Qt::SkipEmptyParts); }

private slots:
    // Also called by hand in coloursFollowThePalette, to reopen the window after it was destroyed.
    void init() { openWindow(); }
    void cleanup() {
        closeWindow();
        QApplication::setPalette(palette_);  // as it was, after a test that changed it
    }

    // One row per widget: its object name, exact class name, geometry and caption. The text boxes
    // must start empty.
    void layout_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("标签2") << name(u"标签2") << "QLabel" << QRect(8, 8, 64, 24) << name(u"正文或密匙：");
        QTest::newRow("编辑框1") << name(u"编辑框1") << "qorvane::app::TextBox" << QRect(80, 8, 208, 48) << QString();
        QTest::newRow("标签4") << name(u"标签4") << "QLabel" << QRect(8, 64, 64, 24) << name(u"加密密码：");
        QTest::newRow("编辑框3") << name(u"编辑框3") << "qorvane::app::TextBox" << QRect(80, 64, 208, 24) << QString();
        QTest::newRow("标签3") << name(u"标签3") << "QLabel" << QRect(8, 112, 64, 24) << name(u"结果：");
        QTest::newRow("编辑框4") << name(u"编辑框4") << "qorvane::app::TextBox" << QRect(80, 104, 208, 48) << QString();
        QTest::newRow("按钮1") << name(u"按钮1") << "QPushButton" << QRect(32, 168, 104, 32) << name(u"加密");
        QTest::newRow("按钮2") << name(u"按钮2") << "QPushButton" << QRect(168, 168, 104, 32) << name(u"解密");
        QTest::newRow("编辑框2") << name(u"编辑框2") << "qorvane::app::TextBox" << QRect(576, 392, 728, 160)
                                 << QString();
    }

    // Geometry is compared exactly, so moving any widget by one pixel fails its row.
    void layout() {
        QFETCH(QString, object);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        auto* widget = window_->findChild<QWidget*>(object);
        QVERIFY(widget != nullptr);
        // className gives the namespaced name, which is why the TextBox rows expect
        // "qorvane::app::TextBox".
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(widget->geometry(), geometry);
        // At most one of the three casts succeeds, so each widget's text is checked against its
        // caption once.
        if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), caption);
        if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), caption);
        if (auto* edit = qobject_cast<app::TextBox*>(widget)) QCOMPARE(edit->text(), caption);
    }

    // The three captions share one type size, and each fits its label on one line.
    void captionsShareOneSizeAndFit() {
        QList<int> sizes;
        for (const char16_t* name : {u"标签2", u"标签4", u"标签3"}) {
            const auto* label = window_->findChild<QLabel*>(QString::fromUtf16(name));
            QVERIFY(label != nullptr);
            sizes << QFontInfo(label->font()).pixelSize();
            QVERIFY(!label->wordWrap());
            // The label's width must take the caption's full advance in its own font; the caption
            // is passed as the failure message.
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
        }
        // Comparing against three copies of the first size is the same as requiring all three
        // sizes to be equal.
        QCOMPARE(sizes, (QList<int>{sizes.first(), sizes.first(), sizes.first()}));
    }

    // The window keeps one size: minimum and maximum both equal to its size.
    void windowIsFixedWithoutMaximize() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("Qorvane"));
        QCOMPARE(window_->size(), QSize(301, 236));
        QCOMPARE(window_->minimumSize(), QSize(301, 236));
        QCOMPARE(window_->maximumSize(), QSize(301, 236));
        QVERIFY(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Asking for a 1024-pixel icon gives the largest size the icon has, which must be 256 by
        // 256.
        QCOMPARE(window_->windowIcon().actualSize(QSize(1024, 1024)), QSize(256, 256));
        // The log lies outside the window's area.
        QVERIFY(!window_->rect().intersects(log()->geometry()));
    }

    // The three visible boxes wrap and always show a vertical scroll bar. The log does not wrap,
    // so it always shows both scroll bars.
    void boxProperties() {
        for (auto* b : {input(), password(), result()}) {
            QVERIFY(b->wrapping());
            QCOMPARE(b->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(b->frameShadow(), QFrame::Sunken);
        }
        QVERIFY(!log()->wrapping());
        QCOMPARE(log()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(log()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // The boxes and the window take their colours from the palette, as Qt's
    // own editors do: a dark or high-contrast theme, chosen before the window
    // opens or while it is open, reaches them.
    void coloursFollowThePalette_data() {
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("palette set before the window opens") << false;
        QTest::newRow("palette changed while it is open") << true;
    }

    // Every role gets a distinct colour, so a widget that takes a wrong role, such as Window
    // instead of Button, shows a colour that fails the comparison.
    void coloursFollowThePalette() {
        QFETCH(bool, whileOpen);
        QPalette dark = QApplication::palette();
        dark.setColor(QPalette::Base, QColor(0x10, 0x18, 0x20));
        dark.setColor(QPalette::Text, QColor(0xF0, 0xE8, 0x00));
        dark.setColor(QPalette::Highlight, QColor(0x00, 0xC0, 0xFF));
        dark.setColor(QPalette::HighlightedText, QColor(0x20, 0x00, 0x00));
        dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x38));
        dark.setColor(QPalette::Window, QColor(0x40, 0x38, 0x30));
        dark.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
        dark.setColor(QPalette::ButtonText, QColor(0xFF, 0xFF, 0xFF));
        // For the "before" row the window is destroyed and reopened after the palette is set. For
        // the "while open" row the same window must take the change.
        if (!whileOpen) {
            window_.reset();
            QApplication::setPalette(dark);
            init();
        } else {
            QApplication::setPalette(dark);
            QCoreApplication::processEvents();  // the widgets hear of it through posted events
        }
        window_->activateWindow();
        // A grab is only compared once the window is active, since inactive palette colours can
        // differ.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        const QImage face = window_->grab().toImage();
        // The window's face, two pixels in from its corner, must show the Button colour, not the
        // Window colour.
        QCOMPARE(face.pixelColor(2, 2), dark.color(QPalette::Button));
        for (auto* b : {input(), password(), result()}) {
            for (const auto role : {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText})
                QCOMPARE(b->palette().color(role), dark.color(role));
            b->setText(QStringLiteral("selected text"));
            b->setFocus();
            QTRY_VERIFY(b->hasFocus());
            // Selects "selected", the first eight characters, so highlighted and plain parts both
            // appear in the grab.
            b->setSelection(0, 8);
            const QImage shown = b->viewport()->grab().toImage();
            // The bottom-right corner of the viewport lies past the short text, so it shows the
            // bare Base colour.
            QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), dark.color(QPalette::Base));
            QVERIFY(hasColour(shown, dark.color(QPalette::Highlight)));
        }
    }

    // Tab must go from input to password to result and back to input. The buttons and the hidden
    // log are never reached, and the fourth press checks the wrap-around again.
    void tabStopsAtTheThreeVisibleBoxesInOrder() {
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        input()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), input());
        const QList<QWidget*> expected{password(), result(), input(), password()};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void buttonsNameTheirShortcutsAndTakeNoTabStop_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("按钮1") << name(u"按钮1") << QString::fromUtf8("加密（Ctrl+E）");
        QTest::newRow("按钮2") << name(u"按钮2") << QString::fromUtf8("解密（Ctrl+D）");
    }

    void buttonsNameTheirShortcutsAndTakeNoTabStop() {
        QFETCH(QString, button);
        QFETCH(QString, tooltip);
        auto* b = window_->findChild<QPushButton*>(button);
        QCOMPARE(b->toolTip(), tooltip);
        QCOMPARE(b->focusPolicy(), Qt::ClickFocus);  // still no Tab stop
    }

    // Type, Tab, type, Ctrl+E; copy the token into the input with keys
    // alone; Ctrl+D.
    void theWindowWorksFromTheKeyboardAlone() {
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        input()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), input());
        // Both helpers send to whichever widget has focus at the moment of the call, so the Tab
        // presses decide where the keys land.
        const auto type = [](const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); };
        const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };
        type(QStringLiteral("secret text"));
        key(Qt::Key_Tab);
        type(QStringLiteral("pw"));
        key(Qt::Key_E, Qt::ControlModifier);
        // QTRY_VERIFY keeps processing events until the token appears or Qt Test's timeout passes.
        QTRY_VERIFY(!result()->text().isEmpty());
        const QString token = result()->text();
        QCOMPARE(logLines(), QStringList{name(app::kLogPrefix) + token});
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), result());
        // Ctrl+A and Ctrl+C in the result box put the token on the clipboard. In the input box,
        // Ctrl+A and Ctrl+V replace "secret text" with it.
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), input());
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(input()->text(), token);
        key(Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE(result()->text(), QStringLiteral("secret text"));
        QCOMPARE(input()->text(), token);  // Ctrl+D in the box deletes nothing
    }

    // Ctrl+E and Ctrl+D act on the text as it is when they are pressed: keys
    // typed right after them (xdotool key ctrl+e x y z) do not join it.
    void shortcutsActOnTheTextAsItIsWhenPressed_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("encrypts");
        QTest::newRow("Ctrl+E") << name(u"按钮1") << int(Qt::Key_E) << true;
        QTest::newRow("Ctrl+D") << name(u"按钮2") << int(Qt::Key_D) << false;
    }

    void shortcutsActOnTheTextAsItIsWhenPressed() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(bool, encrypts);
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        input()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), input());
        // The decrypt row starts from a token of "abc" under "pw", so both rows must end with
        // "abc" once opened.
        const QString text = encrypts ? QStringLiteral("abc") : QString::fromStdString(encryptText("abc", "pw"));
        input()->setText(text);
        // Puts the cursor at the end, so the typed "xyz" is appended rather than inserted.
        input()->setSelection(text.size(), text.size());
        password()->setText(QStringLiteral("pw"));
        QTest::keyClick(input(), Qt::Key(key), Qt::ControlModifier);
        QTest::keyClicks(input(), QStringLiteral("xyz"));
        // Read before any event processing: the shortcut's work must already be in the result box
        // when the key click returns.
        const QString atOnce = result()->text();
        // For encryption the shown token is opened again with "pw". For decryption the shown text
        // is compared as it stands.
        const auto opened = [encrypts](const QString& shown) {
            return encrypts ? QString::fromStdString(decryptToken(shown.toStdString(), "pw")) : shown;
        };
        QCOMPARE(opened(atOnce), QStringLiteral("abc"));
        // The typed keys did land in the input box; only the result ignored them.
        QCOMPARE(input()->text(), text + QStringLiteral("xyz"));
        // Whatever the button shows of the press ends without a second click.
        auto* pressed = window_->findChild<QPushButton*>(button);
        QTRY_VERIFY(!pressed->isDown());
        // Any queued rerun would run here, and must leave the result as it was.
        QCoreApplication::processEvents();
        QCOMPARE(result()->text(), atOnce);
        // Only encryption writes a log line, so the decrypt row expects none.
        QCOMPARE(logLines().size(), encrypts ? 1 : 0);
    }

    // A press of a button that comes while the window works on a click is
    // dropped, as a disabled button drops it: an impatient double click, or
    // a held Ctrl+E, costs one run. (The presses are queued before the click,
    // so that they are waiting while it is worked on.)
    void pressesWhileBusyAreDropped_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("clicks on 加密") << name(u"按钮1") << false;
        QTest::newRow("Ctrl+E") << name(u"按钮1") << true;
        QTest::newRow("clicks on 解密") << name(u"按钮2") << false;
        QTest::newRow("Ctrl+D") << name(u"按钮2") << true;
    }

    void pressesWhileBusyAreDropped() {
        QFETCH(QString, button);
        QFETCH(bool, shortcut);
        auto* queued = window_->findChild<QPushButton*>(button);
        input()->setText(QStringLiteral("abc"));
        password()->setText(QStringLiteral("pw"));
        const QPoint centre = queued->rect().center();
        // Five presses are posted: a shortcut event each, or a press and release pair each. They
        // wait in the queue until events are next processed.
        for (int k = 0; k < 5; ++k) {
            if (shortcut) {
                QCoreApplication::postEvent(queued, new QShortcutEvent(queued->shortcut(), 0));
                continue;
            }
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(
                    queued,
                    new QMouseEvent(type, centre, queued->mapToGlobal(centre), Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
            }
        }
        // The click itself is sent directly, so it runs at once while the posted presses are still
        // waiting.
        click(u"按钮1");
        QTest::qWait(200);  // all that was queued, and the buttons' pressed look, is over
        // Only the direct click logged. For the 解密 rows a taken press cannot add a log line, but a
        // decryption of "abc" would replace the token in the result box, and the check below would
        // then fail.
        QCOMPARE(logLines().size(), 1);
        const QString token = result()->text();
        QCOMPARE(QString::fromStdString(decryptToken(token.toStdString(), "pw")), QStringLiteral("abc"));
        // A press once the work is done is taken.
        click(u"按钮1");
        QCOMPARE(logLines().size(), 2);
    }

    // The log takes each line without copying or laying out what it holds:
    // the tenth click costs what the first did.
    void theTenthClickCostsWhatTheFirstDid() {
        input()->setText(QString(100000, u'a'));
        password()->setText(QStringLiteral("pw"));
        // Sums the work counters of all four boxes, so work moved from one box to another still
        // counts.
        const auto work = [this] { return input()->work() + password()->work() + result()->work() + log()->work(); };
        std::vector<qsizetype> costs;
        for (int i = 0; i < 10; ++i) {
            const qsizetype before = work();
            click(u"按钮1");
            // A forced repaint makes drawing part of each click's measured cost.
            window_->repaint();
            costs.push_back(work() - before);
            QCOMPARE(log()->work(), 0);
        }
        // The tenth click may cost at most a tenth more than the first. For example, a first cost
        // of 1000 allows up to 1100.
        QVERIFY2(costs.back() <= costs.front() + costs.front() / 10,
                 qPrintable(QStringLiteral("first %1, tenth %2").arg(costs.front()).arg(costs.back())));
        QCOMPARE(logLines().size(), 10);
        // Each line holds 3 prefix characters, the token and a line break. With 100000 characters
        // the token is 200020 long, so ten lines hold 2000240 characters.
        QCOMPARE(log()->length(), 10 * (3 + result()->text().size() + 1));
    }

    // The log keeps each token at one byte a character, as long as no one
    // looks at it: six clicks on a long text hold six tokens' length, not
    // twice that.
    void theLogKeepsTokensAtOneByteACharacter() {
        input()->setText(QString(100000, u'a'));
        password()->setText(QStringLiteral("pw"));
        constexpr int kClicks = 6;
        for (int i = 0; i < kClicks; ++i) click(u"按钮1");
        const qsizetype token = result()->length();
        // A token has two digits per text byte plus 20 more. A text of 100000 ASCII bytes gives
        // 200020.
        QCOMPARE(token, 2 * (100000 + 10));
        // 加密： and the line break around each token stay two bytes a character.
        QCOMPARE(log()->storageBytes(), kClicks * (token + 2 * (3 + 1)));
        // In characters, the six lines hold 6 × 200024 = 1200144.
        QCOMPARE(log()->length(), kClicks * (3 + token + 1));
        QCOMPARE(logLines().size(), kClicks);
        QCOMPARE(logLines().last(), name(app::kLogPrefix) + result()->text());
    }

    void aLongClickShowsTheWaitCursor_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("waits");
        // 524288 characters must show the wait cursor; 100 must not.
        QTest::newRow("long text") << (1 << 19) << true;
        QTest::newRow("short text") << 100 << false;
    }

    void aLongClickShowsTheWaitCursor() {
        QFETCH(int, length);
        QFETCH(bool, waits);
        input()->setText(QString(length, u'a'));
        password()->setText(QStringLiteral("pw"));
        // The result box sets its scroll range while the click runs.
        std::optional<bool> waiting;
        // Tying the connection to the window ends it when the window is destroyed, before the
        // captured local goes out of scope.
        QObject::connect(result()->verticalScrollBar(), &QScrollBar::rangeChanged, window_.get(), [&waiting] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waiting = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        });
        click(u"按钮1");
        QVERIFY(waiting.has_value());
        QCOMPARE(*waiting, waits);
        // Whatever cursor the click set must be gone once it returns.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void encryptPutsTheTokenInTheResultAndOneLineInTheLog() {
        const QString text = QString::fromUtf8("中文 text");
        const QString token = encryptInWindow(text, QStringLiteral("pw"));
        QCOMPARE(token.size(), 2 * (9 + 10));  // 中文 is four bytes in code page 936
        QCOMPARE(logLines(), QStringList{name(app::kLogPrefix) + token});
        QCOMPARE(input()->text(), text);
        QCOMPARE(password()->text(), QStringLiteral("pw"));
        // The opened text is the raw code page bytes, not UTF-8.
        QCOMPARE(decryptToken(token.toStdString(), "pw"), std::string("\xD6\xD0\xCE\xC4 text"));

        const QString second = encryptInWindow(text, QStringLiteral("pw"));
        QCOMPARE(logLines(), (QStringList{name(app::kLogPrefix) + token, name(app::kLogPrefix) + second}));
        // The decryption's output does not matter here; only the log's length does.
        decryptInWindow(second, QStringLiteral("pw"));
        QCOMPARE(logLines().size(), 2);  // decryption writes no log line
    }

    // A token in the input box goes to the cipher as its digits: white space
    // left out, anything else kept, in blocks of a long token and at their
    // edges alike; other characters go through the code page conversion.
    void tokensInTheBoxBecomeTheirBytes_data() {
        QTest::addColumn<QString>("boxText");
        // 150 bytes give a token of 320 digits, long enough for the splits below.
        const QString digits = QString::fromStdString(encryptText(std::string(150, 'x'), "pw"));
        QTest::newRow("long, no white space") << digits;
        QTest::newRow("lower case") << digits.toLower();
        // White space falls after digit 63, after digit 64 and after digit 128, so it sits on both
        // sides of 64-digit boundaries.
        QTest::newRow("spaces at a block's edges")
            << digits.left(63) + " " + digits.mid(63, 1) + "\n" + digits.mid(64, 64) + "\t" + digits.mid(128);
        QTest::newRow("ideographic space late") << digits.left(200) + QChar(0x3000) + digits.mid(200);
        // U+0001 and DEL are not white space: they stay in the token and reach the conversion.
        QTest::newRow("control character and DEL")
            << digits.left(70) + QChar(0x01) + digits.mid(70, 60) + QChar(0x7F) + digits.mid(130);
        QTest::newRow("a character beyond ASCII") << digits.left(100) + QString::fromUtf8("中") + digits.mid(100);
        QTest::newRow("U+0000") << digits.left(130) + QChar(0) + digits.mid(130);
        // Nothing remains once the spaces are removed, so both sides convert the empty string.
        QTest::newRow("only white space") << QString(200, u' ');
    }

    // The expected bytes are built separately: drop every character isTokenSpace accepts, then
    // convert the rest to the code page with line feeds as CR LF. Only whether a refusal exists is
    // compared, not its wording.
    void tokensInTheBoxBecomeTheirBytes() {
        QFETCH(QString, boxText);
        std::u16string digits;
        for (const QChar c : boxText) {
            if (!isTokenSpace(c.unicode())) digits.push_back(c.unicode());
        }
        const CodePageText expected = utf16ToCodePage(digits, /*lineFeedsAsCrLf=*/true);
        const CodePageText token = app::toCipherToken(boxText);
        QCOMPARE(token.refusal.has_value(), expected.refusal.has_value());
        QVERIFY(token.bytes == expected.bytes);
    }

    // The result box takes the token from its bytes: it shows, selects,
    // copies, edits and undoes it as any text, long or short.
    void theResultBoxHoldsTheTokenAsText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QString::fromUtf8("中文 text");
        // 3 × 2^20 = 3145728 characters, to show a long token still behaves as ordinary text.
        QTest::newRow("long") << QString(3 << 20, u'q');
    }

    void theResultBoxHoldsTheTokenAsText() {
        QFETCH(QString, text);
        const QString token = encryptInWindow(text, QStringLiteral("pw"));
        QCOMPARE(logLines(), QStringList{name(app::kLogPrefix) + token});
        const std::string bytes = app::toCipherText(text).bytes;
        QCOMPARE(token.size(), qsizetype(2 * (bytes.size() + 10)));
        QVERIFY(decryptToken(token.toStdString(), "pw") == bytes);
        // The token arrives with the cursor at its start and is not an undoable edit.
        QCOMPARE(result()->cursorPosition(), 0);
        QVERIFY(!result()->canUndo());
        result()->setFocus();
        result()->selectAll();
        QCOMPARE(result()->selectedText(), token);
        result()->copy();
        QCOMPARE(QApplication::clipboard()->text(), token);
        // Typing replaces the whole selection, and one undo brings the whole token back.
        QTest::keyClick(result(), Qt::Key_X);
        QCOMPARE(result()->text(), QStringLiteral("x"));
        result()->undo();
        QCOMPARE(result()->text(), token);
    }

    void decrypt_data() {
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("shown");
        const QString text = QStringLiteral("a secret of some length");
        const QString token = QString::fromStdString(encryptText(text.toStdString(), "pw"));
        QTest::newRow("right password") << token << "pw" << text;
        QTest::newRow("wrong password") << token << "px" << kFailed;
        QTest::newRow("empty box") << QString() << "pw" << kFailed;
        // The empty text's token opens to nothing, which the window shows as the failure text.
        QTest::newRow("token of the empty text") << QString::fromStdString(encryptText("", "pw")) << "pw" << kFailed;
        // The cipher alone does not open a token with CR LF added; the window must drop the break
        // before it decrypts.
        QTest::newRow("trailing line break") << token + "\r\n"
                                             << "pw" << text;
        QTest::newRow("wrapped with spaces")
            << token.left(10) + " \n " + token.mid(10, 20) + "\t" + token.mid(30) << "pw" << text;
        QTest::newRow("lower case") << token.toLower() << "pw" << text;
        // As word processors and chat programs pass a token on.
        for (const char16_t space :
             {u'\u3000', u'\u00A0', u'\u200B', u'\uFEFF', u'\u2028', u'\u2029', u'\u202F', u'\u0085', u'\u2060'}) {
            const QString s(QChar{space});
            QTest::addRow("U+%04X between the digits", static_cast<unsigned>(space))
                << s + token.left(7) + s + token.mid(7, 30) + s + s + token.mid(37) + s + "\n"
                << "pw" << text;
        }
        // Dropping the last two digits removes a byte, so the token no longer verifies.
        QTest::newRow("damaged") << token.left(token.size() - 2) << "pw" << kFailed;
    }

    void decrypt() {
        QFETCH(QString, boxText);
        QFETCH(QString, pw);
        QFETCH(QString, shown);
        QCOMPARE(decryptInWindow(boxText, pw), shown);
    }

    void textsRoundTripThroughTheWindow_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pw");
        QTest::newRow("chinese") << QString::fromUtf8("你好，世界") << QString::fromUtf8("密码");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\n\nfour\n") << QStringLiteral("pw");
        // Characters outside code page 936 still travel whole, in the text and in the password
        // alike.
        QTest::newRow("emoji outside code page 936") << QString::fromUtf8("smile 😀 ₹") << QString::fromUtf8("🔑");
        // The empty password is a valid password.
        QTest::newRow("no-break space") << QString::fromUtf8("a\u00A0b") << QString();
        QTest::newRow("euro") << QString::fromUtf8("€5") << QStringLiteral("pw");
    }

    void textsRoundTripThroughTheWindow() {
        QFETCH(QString, text);
        QFETCH(QString, pw);
        const QString token = encryptInWindow(text, pw);
        QCOMPARE(decryptInWindow(token, pw), text);
    }

    // A text that cannot travel whole makes no token and no log line; the
    // result box names the character and where it is. The rest travels.
    void charactersThatCannotTravelAreNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("refusal");  // empty: the text travels and comes back
        const QString flag = QString::fromUtf8("\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF");
        QTest::newRow("private use in the text")
            << QString::fromUtf8("ab\uE78Dc") << "pw"
            << QString::fromUtf8("无法加密：正文第 3 个字符 U+E78D 不能用代码页 936 或 GB18030 表示。");
        QTest::newRow("private use in the password")
            << "x" << QString::fromUtf8("p\uE816")
            << QString::fromUtf8("无法加密：密码第 2 个字符 U+E816 不能用代码页 936 或 GB18030 表示。");
        QTest::newRow("line breaks and pairs count as one character")
            << QString::fromUtf8("😀\n\uE864") << "pw"
            << QString::fromUtf8("无法加密：正文第 3 个字符 U+E864 不能用代码页 936 或 GB18030 表示。");
        QTest::newRow("zero character") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "pw"
                                        << QString::fromUtf8("无法加密：正文第 2 个字符是空字符 U+0000。");
        QTest::newRow("unpaired surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << "pw"
                                            << QString::fromUtf8("无法加密：正文第 2 个字符 U+D800 是不成对的代理项。");
        QTest::newRow("flag with tag characters") << flag << "pw" << QString();
        QTest::newRow("byte order mark") << QString::fromUtf8("\uFEFFx") << QString::fromUtf8("\uFEFF") << QString();
        QTest::newRow("user-defined area") << QString::fromUtf8("\uE000") << "pw" << QString();
    }

    void charactersThatCannotTravelAreNamed() {
        QFETCH(QString, text);
        QFETCH(QString, pw);
        QFETCH(QString, refusal);
        const QString shown = encryptInWindow(text, pw);
        // An empty refusal means the text must encrypt, log one line and come back unchanged.
        if (refusal.isEmpty()) {
            QCOMPARE(logLines().size(), 1);
            QCOMPARE(decryptInWindow(shown, pw), text);
        } else {
            QCOMPARE(shown, refusal);
            // A refusal writes nothing to the log at all.
            QCOMPARE(log()->text(), QString());
        }
    }

    void cipherTextIsCodePage936WithCrLf() {
        // A box keeps every kind of line break as '\n'; the cipher takes CR LF.
        // A line separator is a character, in GB18030.
        input()->setText(QString::fromUtf8("中文\n€\r\na\u2029b\u2028c\rd"));
        // Every line break the box holds reaches the cipher as CR LF, while U+2029 and U+2028 are
        // handled as the existing comment says.
        QCOMPARE(app::toCipherText(input()->text()).bytes,
                 std::string("\xD6\xD0\xCE\xC4\r\n\x80\r\na\r\nb\x81\x36\xA6\x35"
                             "c\r\nd"));
        // CR LF comes back as a line feed, and a byte with no character becomes U+FFFD.
        result()->setText(app::fromCipherText("\xD6\xD0\r\n\xFF"));
        QCOMPARE(result()->text(), QString::fromUtf8("中\n\uFFFD"));
    }

    void enterInThePasswordBoxAddsCrLfToThePassword() {
        input()->setText(QStringLiteral("text"));
        password()->setFocus();
        QTest::keyClicks(password(), QStringLiteral("pw"));
        // Return in the password box adds a line break to the password, not a button press.
        QTest::keyClick(password(), Qt::Key_Return);
        click(u"按钮1");
        const std::string token = result()->text().toStdString();
        QCOMPARE(QString::fromStdString(decryptToken(token, "pw\r\n")), QStringLiteral("text"));
        // The plain "pw" fails to verify, so the opened text is empty.
        QCOMPARE(QString::fromStdString(decryptToken(token, "pw")), QString());
    }

    // Tokens from qorvane-cli open in the window, and the other way round.
    void tokensTravelBetweenWindowAndCommandLine() {
        const QString text = QString::fromUtf8("中文 and 😀");
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The command-line program reads its password from the environment and the text from
        // standard input.
        environment.insert(QStringLiteral("QORVANE_PASSWORD"), QString::fromUtf8("密码"));
        cli.setProcessEnvironment(environment);
        // QORVANE_CLI holds the program's path and must be defined when this test is built.
        cli.start(QStringLiteral(QORVANE_CLI), {QStringLiteral("encrypt")});
        cli.write(text.toUtf8());
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished());
        QCOMPARE(cli.exitCode(), 0);
        // A token is ASCII digits, so Latin-1 reads it as it stands. Any trailing line break is
        // white space, which decryption drops.
        QCOMPARE(decryptInWindow(QString::fromLatin1(cli.readAllStandardOutput()), QString::fromUtf8("密码")), text);

        const QString token = encryptInWindow(text, QString::fromUtf8("密码"));
        // The QProcess has finished, so the same object can start the decrypting run.
        cli.start(QStringLiteral(QORVANE_CLI), {QStringLiteral("decrypt")});
        cli.write(token.toLatin1());
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished());
        QCOMPARE(cli.exitCode(), 0);
        // The program's decryption writes the text as UTF-8.
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), text);
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"

// What a screen reader sees of the window's text boxes, through Qt's
// accessibility interfaces (which AT-SPI serves on Linux), and what it hears
// of changes: the events are taken by a listener in place of the headless
// platform, which has no accessibility.
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <vector>

#include "app/handlers.h"
#include "app/main_window.h"
#include "app/text_box.h"
#include "app/text_box_accessible.h"
#include "window_fixture.h"

using namespace qorvane;
using qorvane::test::u8;

namespace {

// An event as a screen reader hears it.
struct Heard {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QObject* from = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;           // the source's name, after a change to it or its showing
    qsizetype carried = 0;  // the characters of text the event carries
    QString inserted;       // the text it carries as inserted
};

Heard heard(QAccessibleEvent& event) {
    QAccessibleInterface* source = event.accessibleInterface();
    Heard h;
    h.type = event.type();
    h.from = event.object();
    h.role = source != nullptr ? source->role() : QAccessible::NoRole;
    if (event.type() == QAccessible::TextInserted) {
        h.inserted = static_cast<QAccessibleTextInsertEvent&>(event).textInserted();
        h.carried = h.inserted.size();
    } else if (event.type() == QAccessible::TextRemoved) {
        h.carried = static_cast<QAccessibleTextRemoveEvent&>(event).textRemoved().size();
    } else if (event.type() == QAccessible::TextUpdated) {
        const auto& update = static_cast<QAccessibleTextUpdateEvent&>(event);
        h.carried = update.textRemoved().size() + update.textInserted().size();
    } else if (event.type() == QAccessible::ObjectShow || event.type() == QAccessible::NameChanged) {
        if (source != nullptr) h.name = source->text(QAccessible::Name);
    }
    return h;
}

}  // namespace

class AccessibilityTest : public QObject, test::WindowFixture {
    Q_OBJECT

private:
    std::vector<Heard> heard_;

    app::TextBox* box(const char* name) const { return child(u8(name)); }
    static QAccessibleInterface* of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

private slots:
    void init() {
        openWindow();
        heard_.clear();
        app::setAccessibilityListener([this](QAccessibleEvent& event) { heard_.push_back(heard(event)); });
    }
    void cleanup() {
        app::setAccessibilityListener({});
        closeWindow();
    }

    // After a click a screen reader hears what came of it, wherever the focus
    // is: the result, or for a long one its length and start, as a
    // notification. Nothing is said of the log, which no one sees, and no
    // event carries a text of megabytes (a token of 50 MB went over the bus
    // three times in each click).
    void aClickIsHeardInFewWords_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("spokenWhole");  // else as its length and its start
        QTest::newRow("token of a short text") << u8("按钮1") << u8("abc") << true;
        QTest::newRow("token of a long text") << u8("按钮1") << QString(300000, u'a') << false;
        QTest::newRow("failed decryption") << u8("按钮2") << u8("00") << true;
        QTest::newRow("character that cannot travel") << u8("按钮1") << u8("ab\uE78Dc") << true;
    }

    void aClickIsHeardInFewWords() {
        QFETCH(QString, button);
        QFETCH(QString, input);
        QFETCH(bool, spokenWhole);
        constexpr qsizetype kMostCarried = 1 << 16;
        box("编辑框1")->setText(input);
        box("编辑框3")->setText(QStringLiteral("pw"));
        heard_.clear();
        QTest::mouseClick(window_->findChild<QPushButton*>(button), Qt::LeftButton);
        const QString result = box("编辑框4")->text();
        QVERIFY(!result.isEmpty());
        std::vector<QString> spoken;
        for (const Heard& h : heard_) {
            QVERIFY2(h.from != box("编辑框2"), "an event from the log");
            QVERIFY2(h.carried <= kMostCarried, qPrintable(QString::number(h.carried)));
            if (h.role == QAccessible::Notification && h.type == QAccessible::ObjectShow) spoken.push_back(h.name);
        }
        QCOMPARE(spoken.size(), size_t(1));
        const QString caption = u8("结果：");
        if (spokenWhole) {
            QCOMPARE(spoken.front(), caption + result);
        } else {
            QVERIFY2(spoken.front().size() <= 200, qPrintable(spoken.front()));
            QVERIFY(spoken.front().startsWith(caption));
            QVERIFY(spoken.front().contains(QString::number(result.size())));
            QVERIFY(spoken.front().contains(result.left(32)));
        }
        // Edits in a box that is seen are still told as they are made.
        heard_.clear();
        QTest::keyClick(box("编辑框1"), Qt::Key_X);
        const bool told = std::any_of(heard_.begin(), heard_.end(), [this](const Heard& h) {
            return h.from == box("编辑框1") && h.type == QAccessible::TextInserted && h.inserted == u8("x");
        });
        QVERIFY(told);
    }

    void boxesAreEditableTextNamedByTheirCaptions_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("label");  // empty: named without one
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("input") << u8("编辑框1") << u8("标签2") << u8("正文或密匙：") << true;
        QTest::newRow("password") << u8("编辑框3") << u8("标签4") << u8("加密密码：") << true;
        QTest::newRow("result") << u8("编辑框4") << u8("标签3") << u8("结果：") << true;
        QTest::newRow("log") << u8("编辑框2") << QString() << u8("加密记录") << false;
    }

    void boxesAreEditableTextNamedByTheirCaptions() {
        QFETCH(QString, box);
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(bool, shown);
        auto* widget = window_->findChild<app::TextBox*>(box);
        QAccessibleInterface* accessible = of(widget);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QVERIFY(accessible->textInterface() != nullptr);
        QVERIFY(accessible->editableTextInterface() != nullptr);
        const QAccessible::State state = accessible->state();
        QVERIFY(state.editable);
        QVERIFY(state.multiLine);
        QCOMPARE(bool(state.focusable), shown);
        QCOMPARE(bool(state.invisible), !shown);  // the log lies outside the window
        QCOMPARE(bool(state.offscreen), !shown);
        if (!label.isEmpty()) {
            const auto labelled = accessible->relations(QAccessible::Label);
            QCOMPARE(labelled.size(), 1);
            QCOMPARE(labelled.first().first->object(), window_->findChild<QLabel*>(label));
        }
    }

    void textCaretAndSelectionReadThroughTheInterface() {
        app::TextBox* input = box("编辑框1");
        input->setText(u8("one two\nthree cafe\u0301"));
        input->setSelection(4, 7);
        QAccessibleTextInterface* text = of(input)->textInterface();
        QCOMPARE(text->characterCount(), 19);
        QCOMPARE(text->text(0, 7), QStringLiteral("one two"));
        QCOMPARE(text->cursorPosition(), 7);
        QCOMPARE(text->selectionCount(), 1);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(4, 7));
        QCOMPARE(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral("two"));
        QCOMPARE(text->textAtOffset(17, QAccessible::CharBoundary, &start, &end), u8("e\u0301"));
        QCOMPARE(text->textAtOffset(2, QAccessible::ParagraphBoundary, &start, &end), QStringLiteral("one two\n"));
        QCOMPARE(text->textAfterOffset(2, QAccessible::ParagraphBoundary, &start, &end), u8("three cafe\u0301"));
        QCOMPARE(text->textBeforeOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("one two\n"));
        const QRect character = text->characterRect(5);
        QVERIFY(character.width() > 0 && character.height() > 0);
        QCOMPARE(text->offsetAtPoint(character.center()), 5);
    }

    // A screen reader or a magnifier follows the caret by the characters'
    // boxes: each covers its own letter, in either direction, and no other.
    void characterBoxesCoverTheirLetters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");  // the letters looked at: [from, to)
        QTest::addColumn<int>("to");
        QTest::newRow("hebrew, then latin") << u8("שלום abc") << 0 << 8;
        QTest::newRow("a right-to-left paragraph") << u8("مرحبا بالعالم") << 0 << 13;
        QTest::newRow("latin") << QStringLiteral("abc def") << 0 << 7;
    }

    void characterBoxesCoverTheirLetters() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        app::TextBox* input = box("编辑框1");
        input->setText(text);
        QAccessibleTextInterface* access = of(input)->textInterface();
        const QFontMetricsF metrics(input->font());
        std::vector<QRect> boxes;
        for (int i = from; i < to; ++i) {
            if (text.at(i).isSpace()) continue;
            const QRect rect = access->characterRect(i);
            // No letter of these scripts is narrower than 2 pixels, nor wider
            // than four times an "m".
            QVERIFY2(rect.width() >= 2 && rect.width() <= 4 * metrics.horizontalAdvance(u'm'),
                     qPrintable(QStringLiteral("%1: %2 px wide").arg(i).arg(rect.width())));
            for (const QRect& other : boxes) {
                QVERIFY2(rect.intersected(other).width() <= 1,
                         qPrintable(QStringLiteral("%1 covers a neighbour").arg(i)));
            }
            boxes.push_back(rect);
        }
    }

    void editingThroughTheInterface() {
        app::TextBox* input = box("编辑框1");
        input->setText(QStringLiteral("one two"));
        QAccessibleEditableTextInterface* editable = of(input)->editableTextInterface();
        QAccessibleTextInterface* text = of(input)->textInterface();
        editable->insertText(3, QStringLiteral(" and"));
        QCOMPARE(input->text(), QStringLiteral("one and two"));
        editable->replaceText(0, 3, QStringLiteral("ONE"));
        editable->deleteText(7, 11);
        QCOMPARE(input->text(), QStringLiteral("ONE and"));
        text->setSelection(0, 0, 3);
        QCOMPARE(input->selectedText(), QStringLiteral("ONE"));
        text->setCursorPosition(5);
        QCOMPARE(input->cursorPosition(), 5);
        QCOMPARE(text->selectionCount(), 0);
        input->undo();
        input->undo();
        input->undo();
        QCOMPARE(input->text(), QStringLiteral("one two"));  // edits through it are undone like the user's
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"

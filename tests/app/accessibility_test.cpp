// What a screen reader sees of the window's text boxes, through Qt's
// accessibility interfaces (which AT-SPI serves on Linux). The events that
// tell of changes need a platform with accessibility, which the headless
// one is not: they are seen on the AT-SPI bus.
#include <QAccessible>
#include <QLabel>
#include <QtTest>

#include "app/main_window.h"
#include "app/text_box.h"

using namespace qorvane;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> window_;

    app::TextBox* box(const char* name) const { return window_->findChild<app::TextBox*>(u8(name)); }
    static QAccessibleInterface* of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

private slots:
    void init() {
        window_ = app::createMainWindow();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() { window_.reset(); }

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

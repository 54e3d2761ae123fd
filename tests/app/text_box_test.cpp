/*
 * Tests the text box widget's editing, mouse handling, clipboard, drag and drop, context menu,
 * caret and input method behaviour. Many of them compare it with QPlainTextEdit as a reference.
 * The helpers in the anonymous namespace turn strings marked with '|' and '^' into text plus a
 * selection and back, size a box to a set number of fixed-pitch columns, and find the visual line
 * the caret is on. Each test slot with a _data twin runs once per data row on a freshly built box.
 * The application clipboard and style hints are shared between tests, so the tests that depend on
 * them set them first.
 */
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QtTest>

#include "app/pixels.h"
#include "app/text_box.h"
#include "window_fixture.h"

using qorvane::app::TextBox;

using qorvane::test::u8;

namespace {

// Compares every pixel for an exact colour match and returns at the first one; an image with no
// rows gives false. The tests use it to tell whether the selection highlight was painted at all.
bool hasColour(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

// Shows a box of fixed-pitch type that holds `columns` characters a line.
void showColumns(TextBox& box, int columns) {
    // A fixed-pitch font gives every character the same advance, so the number of characters on a
    // line follows from the width by plain arithmetic.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    box.setFont(font);
    // With the scroll bar always on, the frame measured after show() already includes it, and the
    // viewport does not narrow later when the text grows long enough to scroll.
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.show();
    const qreal advance = QFontMetricsF(font).horizontalAdvance(u'0');
    // Measured after show(), so the frame is the real difference between the box's width and its
    // viewport's width.
    const int frame = box.width() - box.viewport()->width();
    // Worked example: with an advance of 7 and 10 columns the text width is static_cast<int>(70 +
    // 3.5) = 73, so the box is resized to frame + 78.
    box.resize(frame + static_cast<int>(columns * advance + advance / 2) + 5, 100);
}

// Shows a box of the given size, and waits until it is on screen.
bool showSized(TextBox& box, int width, int height) {
    // The box is resized before it is shown. The result is the exposure wait, which callers wrap
    // in QVERIFY so that a box never put on screen fails the test.
    box.resize(width, height);
    box.show();
    return QTest::qWaitForWindowExposed(&box);
}

// A box's text with its caret as '|' and, when something is selected, the
// selection's other end as '^'.
QString marked(const TextBox& box) {
    QString text = box.text();
    // Example: text "abc" with anchor 1 and cursor 3 becomes "a^bc" and then "a^bc|"; with anchor
    // 3 and cursor 1 it becomes "abc^" and then "a|bc^".
    const qsizetype cursor = box.cursorPosition();
    const qsizetype anchor = box.anchorPosition();
    if (anchor != cursor) text.insert(anchor, u'^');
    // When '^' was inserted before the caret, every later index has shifted by one, so the caret
    // mark goes one further.
    text.insert(cursor + (anchor != cursor && anchor < cursor ? 1 : 0), u'|');
    return text;
}

void setMarked(TextBox& box, QString text) {
    // The inverse of marked(); the string must hold one '|'. Example: "a^bc|" gives cursor 4, then
    // "a^bc", anchor 1, then "abc" with the cursor moved back to 3, so the selection runs from 1
    // to 3.
    qsizetype cursor = text.indexOf(u'|');
    text.remove(cursor, 1);
    qsizetype anchor = text.indexOf(u'^');
    if (anchor >= 0) {
        text.remove(anchor, 1);
        // Removing the '^' that stood before the caret shifts the caret one place left.
        if (anchor < cursor) --cursor;
    } else {
        // Without a '^' nothing is selected: the anchor sits on the caret.
        anchor = cursor;
    }
    box.setText(text);
    // The anchor is passed first and the cursor second, so a selection can be made in either
    // direction.
    box.setSelection(anchor, cursor);
}

// Keys by name ("Ctrl+Shift+Left"), or text to type after a quote ("'abc").
void press(TextBox& box, const QStringList& keys) {
    for (const QString& key : keys) {
        // A leading quote marks literal text, which is typed one character at a time rather than
        // parsed as a key name.
        if (key.startsWith(u'\'')) {
            QTest::keyClicks(&box, key.mid(1));
        } else {
            // Names such as "Ctrl+Shift+Left" or "Ctrl+Del" are parsed by QKeySequence, and only
            // the first key combination in the sequence is pressed.
            const QKeyCombination combination = QKeySequence::fromString(key)[0];
            QTest::keyClick(&box, combination.key(), combination.keyboardModifiers());
        }
    }
}

// The same keys pressed in Qt's own editor.
void press(QPlainTextEdit& edit, const QString& key) {
    // Only key names are handled here; keysAsInQtsEditor types the quoted text into the editor
    // itself.
    const QKeyCombination combination = QKeySequence::fromString(key)[0];
    QTest::keyClick(&edit, combination.key(), combination.keyboardModifiers());
}

// The visual line the caret is drawn on.
qsizetype caretLine(TextBox& box) {
    const QRect caret = static_cast<QWidget&>(box).inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(box.font()).lineSpacing()));
    return (caret.y() - box.viewport()->y()) / lineHeight + box.verticalScrollBar()->value();
}

}  // namespace

// Each test builds its own TextBox, so no caret, selection or undo history carries over from one
// test to the next.
class TextBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Key sequences as users of Qt's editors and of Windows edit boxes know
    // them: '|' is the caret, '^' the other end of the selection.
    void editing_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("line");  // the caret's visual line, 10 characters a line; -1: not checked
        const QString token = QStringLiteral("0123456789ABCDEFGHIJKLMNO");
        QTest::newRow("typing, a line break, Backspace")
            << "|" << QStringList{"'ab", "Return", "'c", "Backspace"} << "ab\n|" << 1;
        QTest::newRow("typing replaces the selection") << "^ab|\n" << QStringList{"'xyz"} << "xyz|\n" << 0;
        QTest::newRow("Up and Down keep the column")
            << "abcd|ef\nab\nabcdef" << QStringList{"Down", "Down"} << "abcdef\nab\nabcd|ef" << 2;
        QTest::newRow("Down, End, Up: the column End gave")
            << "|abcdef\nab\nabcdef" << QStringList{"Down", "End", "Up"} << "ab|cdef\nab\nabcdef" << 0;
        QTest::newRow("Right forgets the column")
            << "abcd|ef\nabcdef" << QStringList{"Down", "Left", "Left", "Up"} << "ab|cdef\nabcdef" << 0;
        QTest::newRow("End of a wrapped token stays on its line")
            << "|" + token << QStringList{"End"} << "0123456789|ABCDEFGHIJKLMNO" << 0;
        QTest::newRow("a second End does not walk on")
            << "|" + token << QStringList{"End", "End", "End"} << "0123456789|ABCDEFGHIJKLMNO" << 0;
        QTest::newRow("typing after End")
            << "|" + token << QStringList{"End", "'x"} << "0123456789x|ABCDEFGHIJKLMNO" << -1;
        QTest::newRow("Home on a wrapped line")
            << "0123456789AB|CDEFGHIJKLMNO" << QStringList{"Home"} << "0123456789|ABCDEFGHIJKLMNO" << 1;
        QTest::newRow("Down from a line's end")
            << "|" + token << QStringList{"End", "Down"} << "0123456789ABCDEFGHIJ|KLMNO" << 1;
        QTest::newRow("Left and Right from a line's end")
            << "|" + token << QStringList{"End", "Right"} << "0123456789A|BCDEFGHIJKLMNO" << 1;
        // With 10 columns, "aaaa bbbb " fills the first line, so End stops at 9, before the space
        // after which the line wrapped, not after it.
        QTest::newRow("End before the space a line wrapped after")
            << "|aaaa bbbb cccc" << QStringList{"End"} << "aaaa bbbb| cccc" << 0;
        QTest::newRow("Ctrl+Right") << "|one two  three" << QStringList{"Ctrl+Right", "Ctrl+Right"} << "one two  |three"
                                    << -1;
        QTest::newRow("Ctrl+Left") << "one two  three|" << QStringList{"Ctrl+Left", "Ctrl+Left"} << "one |two  three"
                                   << -1;
        QTest::newRow("Ctrl+Shift+Left selects words")
            << "one two three|" << QStringList{"Ctrl+Shift+Left", "Ctrl+Shift+Left"} << "one |two three^" << -1;
        QTest::newRow("Ctrl+Shift+Right selects words")
            << "|one two three" << QStringList{"Ctrl+Shift+Right"} << "^one |two three" << -1;
        QTest::newRow("Ctrl+Backspace") << "one two|" << QStringList{"Ctrl+Backspace"} << "one |" << -1;
        QTest::newRow("Ctrl+Delete") << "|one two" << QStringList{"Ctrl+Del"} << "|two" << -1;
        QTest::newRow("Ctrl+Backspace takes only the selection")
            << "one ^tw|o" << QStringList{"Ctrl+Backspace"} << "one |o" << -1;
        // Left steps over the whole cluster 'e' plus U+0301, while Backspace in the next row takes
        // only the combining mark.
        QTest::newRow("Left over a combining mark")
            << u8("cafe\u0301|") << QStringList{"Left"} << u8("caf|e\u0301") << -1;
        QTest::newRow("Backspace takes the last code point of a cluster")
            << u8("cafe\u0301|") << QStringList{"Backspace"} << "cafe|" << -1;
        QTest::newRow("Delete takes a family emoji")
            << u8("|👨‍👩‍👧x") << QStringList{"Delete"} << "|x" << -1;
        QTest::newRow("Right over a surrogate pair") << u8("a|😀b") << QStringList{"Right", "Delete"} << u8("a😀|") << -1;
        QTest::newRow("Backspace after a surrogate pair") << u8("x😀|") << QStringList{"Backspace"} << "x|" << -1;
        QTest::newRow("Left ends a selection at its start") << "a^bc|d" << QStringList{"Left"} << "a|bcd" << -1;
        QTest::newRow("Shift+Home") << "ab\nab|c" << QStringList{"Shift+Home"} << "ab\n|ab^c" << 1;
        QTest::newRow("Ctrl+A") << "ab|c" << QStringList{"Ctrl+A"} << "^abc|" << -1;
        QTest::newRow("Enter replaces the selection") << "a^b|c" << QStringList{"Return"} << "a\n|c" << 1;
        // The box leaves these shortcuts unhandled, so the text and the caret stay as they were.
        QTest::newRow("Ctrl+E and Ctrl+D are left to the window")
            << "ab|c" << QStringList{"Ctrl+E", "Ctrl+D"} << "ab|c" << -1;
        // Undo and redo.
        QTest::newRow("a run of typing is one step") << "|" << QStringList{"'abc", "Ctrl+Z"} << "|" << -1;
        QTest::newRow("Ctrl+Y redoes") << "|" << QStringList{"'abc", "Ctrl+Z", "Ctrl+Y"} << "abc|" << -1;
        // Trace: "ab", the line break and "cd" are three undo steps. Three undos empty the box,
        // then Ctrl+Shift+Z and Ctrl+Y each redo one step, which leaves "ab\n".
        QTest::newRow("many steps back and forth")
            << "|" << QStringList{"'ab", "Return", "'cd", "Ctrl+Z", "Ctrl+Z", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y"}
            << "ab\n|" << -1;
        QTest::newRow("a move ends a run") << "|" << QStringList{"'ab", "Left", "'x", "Ctrl+Z"} << "a|b" << -1;
        QTest::newRow("a run of Backspace is one step")
            << "abcd|" << QStringList{"Backspace", "Backspace", "Backspace", "Ctrl+Z"} << "abcd|" << -1;
        QTest::newRow("a run of Delete is one step")
            << "|abcd" << QStringList{"Delete", "Delete", "Ctrl+Z"} << "|abcd" << -1;
        QTest::newRow("a new edit drops what could be redone")
            << "|" << QStringList{"'ab", "Ctrl+Z", "'c", "Ctrl+Y"} << "c|" << -1;
        // Delete removes "two" and 'x' is typed in its place. The first undo removes the 'x', and
        // the second restores "two" together with its selection.
        QTest::newRow("undo brings the selection back")
            << "one ^two|" << QStringList{"Delete", "'x", "Ctrl+Z", "Ctrl+Z"} << "one ^two|" << -1;
        QTest::newRow("undo of a word deletion")
            << "one two|" << QStringList{"Ctrl+Backspace", "Ctrl+Backspace", "Ctrl+Z"} << "one |" << -1;
        QTest::newRow("nothing to undo") << "ab|" << QStringList{"Ctrl+Z", "Ctrl+Y"} << "ab|" << -1;
    }

    // Each row starts from a 10-column box with the marked text and selection, presses the keys,
    // and compares the marked result. The caret's visual line is checked only when the row gives
    // one.
    void editing() {
        QFETCH(QString, before);
        QFETCH(QStringList, keys);
        QFETCH(QString, after);
        QFETCH(int, line);
        TextBox box;
        showColumns(box, 10);
        box.setFocus();
        setMarked(box, before);
        press(box, keys);
        QCOMPARE(marked(box), after);
        if (line >= 0) QCOMPARE(caretLine(box), line);
    }

    // Backspace takes one code point, as in Qt's editor, except from an
    // emoji sequence, a flag or a keycap, which it takes whole.
    void backspace_data() {
        QTest::addColumn<QString>("text");
        // true: the whole emoji, flag or keycap goes, leaving only the leading "x".
        QTest::addColumn<bool>("whole");  // else as Qt's editor does
        QTest::newRow("devanagari vowel sign") << u8("हिन्दी कि") << false;
        QTest::newRow("devanagari conjunct") << u8("न्दी") << false;
        QTest::newRow("thai tone mark") << u8("ที่") << false;
        QTest::newRow("two stacked accents") << u8("e\u0302\u0301") << false;
        QTest::newRow("hangul jamo") << u8("\u1100\u1161\u11A8") << false;
        QTest::newRow("a joiner in devanagari") << u8("क्\u200D") << false;
        QTest::newRow("surrogate pair") << u8("x😀") << false;
        QTest::newRow("family") << u8("x👨‍👩‍👧") << true;
        QTest::newRow("rainbow flag") << u8("x🏳️‍🌈") << true;
        QTest::newRow("flag") << u8("x🇨🇳") << true;
        QTest::newRow("keycap") << u8("x1️⃣") << true;
        QTest::newRow("skin tone") << u8("x👍🏽") << true;
        QTest::newRow("emoji presentation") << u8("x❤️") << true;
        QTest::newRow("subdivision flag")
            << u8("x🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F") << true;
    }

    void backspace() {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        TextBox box;
        box.show();
        box.setFocus();
        box.setText(text);
        // The caret goes to the end with nothing selected, so Backspace acts on the last
        // character.
        box.setSelection(text.size(), text.size());
        QTest::keyClick(&box, Qt::Key_Backspace);
        if (whole) {
            QCOMPARE(box.text(), QStringLiteral("x"));
        } else {
            QPlainTextEdit qt(text);
            qt.moveCursor(QTextCursor::End);
            QTest::keyClick(&qt, Qt::Key_Backspace);
            // This proves the editor removed something, so the equality below cannot pass just
            // because neither widget changed.
            QVERIFY(qt.toPlainText() != text);
            QCOMPARE(box.text(), qt.toPlainText());
        }
        // After either kind of deletion the caret stays at the end of what remains.
        QCOMPARE(box.cursorPosition(), box.text().size());
    }

    // The arrows move and select as in Qt's editor: in a paragraph that reads
    // right to left, Right goes back in the text and Left on.
    void arrowsMoveAsInQtsEditor_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("arabic with latin and digits") << u8("مرحبا abc 123 عالم");
        QTest::newRow("hebrew and latin") << u8("שלום abc");
        QTest::newRow("latin, then hebrew") << u8("abc def\nשלום abc\nxyz");
        QTest::newRow("latin") << QStringLiteral("one two three");
    }

    // The same keys go to both widgets one at a time, and the caret and anchor are compared after
    // each key, so a mismatch shows the first key where they part.
    void arrowsMoveAsInQtsEditor() {
        QFETCH(QString, text);
        TextBox box;
        QVERIFY(showSized(box, 300, 100));
        box.setFocus();
        box.setText(text);
        QPlainTextEdit qt(text);
        qt.resize(300, 100);
        qt.show();
        qt.setFocus();
        const QStringList keys{"Ctrl+Home",
                               "Right",
                               "Left",
                               "Left",
                               "Left",
                               "Shift+Left",
                               "Shift+Left",
                               "Right",
                               "Shift+Right",
                               "Shift+Right",
                               "Left",
                               "Ctrl+Left",
                               "Ctrl+Left",
                               "Ctrl+Right",
                               "Ctrl+Shift+Left",
                               "Ctrl+Shift+Right",
                               "Home",
                               "Left",
                               "Right",
                               "Right",
                               "End",
                               "Left",
                               "Right",
                               "Right",
                               "Shift+Left"};
        for (qsizetype k = 0; k < keys.size(); ++k) {
            press(box, {keys[k]});
            press(qt, keys[k]);
            // The keys pressed so far are put into the failure message, to show where the
            // divergence began.
            const QString after = keys.mid(0, k + 1).join(u' ');
            QVERIFY2(
                box.cursorPosition() == qt.textCursor().position(),
                qPrintable(
                    after +
                    QStringLiteral(": caret %1, not %2").arg(box.cursorPosition()).arg(qt.textCursor().position())));
            QVERIFY2(
                box.anchorPosition() == qt.textCursor().anchor(),
                qPrintable(
                    after +
                    QStringLiteral(": anchor %1, not %2").arg(box.anchorPosition()).arg(qt.textCursor().anchor())));
        }
    }

    // A double click selects the word under the pointer, whichever half of
    // a character it is on.
    void doubleClickSelectsTheWordUnderThePointer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("character");
        QTest::addColumn<QString>("word");
        QTest::newRow("chinese") << u8("今天天气很好") << 3 << u8("气");
        QTest::newRow("the last letter of a word") << QStringLiteral("one two three") << 6 << QStringLiteral("two");
        QTest::newRow("the first letter of a word") << QStringLiteral("one two three") << 4 << QStringLiteral("two");
        QTest::newRow("a space after a word") << QStringLiteral("one two three") << 3 << QStringLiteral(" ");
        QTest::newRow("a full stop") << QStringLiteral("one. two") << 3 << QStringLiteral(".");
        QTest::newRow("latin in arabic") << u8("مرحبا abc عالم") << 8 << QStringLiteral("abc");
        // Thai words come from a dictionary; a word never takes the white
        // space or the symbols after it.
        QTest::newRow("a thai word before a space") << u8("สวัสดีครับ abc ครับ") << 6 << u8("ครับ");
        QTest::newRow("a thai word before an emoji") << u8("ครับ 👍 ภาษาไทย x") << 0 << u8("ครับ");
        QTest::newRow("an emoji between thai words") << u8("ครับ 👍 ภาษาไทย x") << 5 << u8("👍");
        QTest::newRow("the last thai word") << u8("สวัสดีครับ abc ครับ") << 16 << u8("ครับ");
        // Unicode's words, where Qt's editor stops at every ASCII mark: an
        // apostrophe or a decimal point inside a word or number keeps it whole.
        QTest::newRow("an apostrophe") << QStringLiteral("It's here") << 1 << QStringLiteral("It's");
        QTest::newRow("a decimal point") << QStringLiteral("pi 3.14 x") << 5 << QStringLiteral("3.14");
        QTest::newRow("an emoji among letters") << u8("ab😀👍cd") << 2 << u8("😀");
    }

    void doubleClickSelectsTheWordUnderThePointer() {
        QFETCH(QString, text);
        QFETCH(int, character);
        QFETCH(QString, word);
        TextBox box;
        QVERIFY(showSized(box, 300, 100));
        box.setText(text);
        const QRect rect = box.characterRect(character);
        // Clicking at a quarter and at three quarters of the character's width checks both halves
        // of it.
        for (const qreal share : {0.25, 0.75}) {
            const QPoint point(rect.x() + static_cast<int>(share * rect.width()), rect.center().y());
            QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, point);
            QCOMPARE(box.selectedText(), word);
            QTest::qWait(QApplication::doubleClickInterval() + 10);  // not a triple click next
        }
    }

    // Keys pressed in the window's input box and in Qt's editor of the same
    // size and type: after each, the caret, the anchor and the text agree.
    void keysAsInQtsEditor_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("Ctrl+Left and Ctrl+Right stop at a line's ends")
            << QStringLiteral("abc def\nghi jkl") << 8 << 8
            << QStringList{"Ctrl+Left", "Ctrl+Left", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right"};
        QTest::newRow("the same with spaces before the line break")
            << QStringLiteral("abc def  \n  ghi jkl") << 13 << 13
            << QStringList{"Ctrl+Left", "Ctrl+Left", "Ctrl+Left", "Ctrl+Right", "Ctrl+Right", "Ctrl+Right"};
        QTest::newRow("the same, selecting")
            << QStringLiteral("abc def\nghi jkl") << 8 << 8
            << QStringList{"Ctrl+Shift+Left", "Ctrl+Shift+Left", "Ctrl+Shift+Right", "Ctrl+Shift+Right"};
        QTest::newRow("the same in right-to-left paragraphs")
            << u8("שלום עולם\nאבג דהו") << 10 << 10
            << QStringList{"Ctrl+Right", "Ctrl+Right", "Ctrl+Left", "Ctrl+Left", "Ctrl+Left"};
        QTest::newRow("Ctrl+Backspace and Ctrl+Delete at a line's ends")
            << QStringLiteral("abc def\nghi jkl") << 8 << 8
            << QStringList{"Ctrl+Backspace", "Ctrl+Del", "Ctrl+Del", "Ctrl+Backspace"};
        QTest::newRow("Down on the last line keeps the selection")
            << QStringLiteral("abc\ndef") << 5 << 6 << QStringList{"Down", "Shift+Down", "Up", "Up"};
        QTest::newRow("Up on the first line keeps the selection")
            << QStringLiteral("abc\ndef") << 1 << 2 << QStringList{"Up", "Shift+Up"};
        QTest::newRow("undoing Backspace and typing") << QStringLiteral("0123456789abcdef") << 10 << 10
                                                      << QStringList{"Backspace", "Ctrl+Z", "'xy", "Ctrl+Z", "Ctrl+Y"};
    }

    void keysAsInQtsEditor() {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        QFETCH(QStringList, keys);
        QFont font;
        font.setPixelSize(12);
        const QSize size(208, 48);  // the window's input box
        // The box is given the same font, scroll bar policy and size as the editor below, so both
        // wrap their lines at the same place.
        TextBox box;
        box.setFont(font);
        box.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QVERIFY(showSized(box, size.width(), size.height()));
        box.setFocus();
        box.setText(text);
        box.setSelection(anchor, cursor);
        QPlainTextEdit qt(text);
        qt.setFont(font);
        qt.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        qt.resize(size);
        qt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&qt));
        qt.setFocus();
        // Setting the position and then moving with KeepAnchor gives the editor the same anchor
        // and caret that setSelection gave the box.
        QTextCursor start(qt.document());
        start.setPosition(anchor);
        start.setPosition(cursor, QTextCursor::KeepAnchor);
        qt.setTextCursor(start);
        for (qsizetype k = 0; k < keys.size(); ++k) {
            press(box, {keys[k]});
            // Quoted text is typed with keyClicks, because the editor's press() overload only
            // parses key names.
            if (keys[k].startsWith(u'\'')) {
                QTest::keyClicks(&qt, keys[k].mid(1));
            } else {
                press(qt, keys[k]);
            }
            const QString after = keys.mid(0, k + 1).join(u' ');
            QVERIFY2(box.text() == qt.toPlainText(), qPrintable(after + QStringLiteral(": ") + box.text()));
            QVERIFY2(
                box.cursorPosition() == qt.textCursor().position(),
                qPrintable(
                    after +
                    QStringLiteral(": caret %1, not %2").arg(box.cursorPosition()).arg(qt.textCursor().position())));
            QVERIFY2(
                box.anchorPosition() == qt.textCursor().anchor(),
                qPrintable(
                    after +
                    QStringLiteral(": anchor %1, not %2").arg(box.anchorPosition()).arg(qt.textCursor().anchor())));
        }
    }

    // Shift+click after a double click extends the selection by whole words,
    // and after a triple click by whole lines, keeping the first one, as in
    // Qt's editor.
    void shiftClickExtendsByTheUnitFirstSelected_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("clicks");  // 2: a double click, 3: a triple click
        QTest::addColumn<int>("first");   // the character clicked first
        QTest::addColumn<int>("then");    // the character Shift+clicked
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        const QString words = QStringLiteral("alpha beta gamma delta");
        // "alpha beta gamma delta": a double click on 12 selects "gamma" (11 to 16), and a
        // Shift+click on 2 in "alpha" extends to that word's start, so the anchor stays at 16 and
        // the cursor goes to 0.
        QTest::newRow("back into a word") << words << 2 << 12 << 2 << 16 << 0;
        QTest::newRow("on into a word") << words << 2 << 7 << 19 << 6 << 22;
        QTest::newRow("within the word") << words << 2 << 12 << 14 << 11 << 16;
        // A triple click on 5 selects the line "two\n" from 4, and a Shift+click on 10 in "three"
        // extends to the text's end at 13.
        QTest::newRow("by lines") << QStringLiteral("one\ntwo\nthree") << 3 << 5 << 10 << 4 << 13;
        // Plain row: a word is double-clicked and then left to expire, so the following single
        // click must drop the word unit; the Shift+click then selects from 12 to 2 character by
        // character.
        QTest::newRow("a plain click forgets the word") << words << 1 << 12 << 2 << 12 << 2;
    }

    void shiftClickExtendsByTheUnitFirstSelected() {
        QFETCH(QString, text);
        QFETCH(int, clicks);
        QFETCH(int, first);
        QFETCH(int, then);
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        TextBox box;
        QVERIFY(showSized(box, 300, 100));
        box.setText(text);
        const auto at = [&](int character) {
            const QRect rect = box.characterRect(character);
            // A quarter of the way into the character, so the click lands before its middle.
            return QPoint(rect.x() + rect.width() / 4, rect.center().y());
        };
        if (clicks == 1) {
            QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, at(first));
            QTest::qWait(QApplication::doubleClickInterval() + 10);
        }
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, at(first));
        // A click followed by mouseDClick at the same point is read as a double click, and one
        // more click (next line) makes it a triple click.
        if (clicks >= 2) QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, at(first));
        if (clicks == 3) QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, at(first));
        QTest::qWait(QApplication::doubleClickInterval() + 10);  // not a triple click next
        QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(then));
        QCOMPARE(box.anchorPosition(), anchor);
        QCOMPARE(box.cursorPosition(), cursor);
    }

    // What another program gets as the primary selection stays what was
    // selected, whatever is then typed over it, as in Qt's editor.
    void thePrimarySelectionOutlivesTypingOverIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("keys");
        // 100,000 copies of U+0645, which makes the selection long enough to test with a large
        // text.
        const QString arabic = QString(100000, QChar(0x0645));
        QTest::newRow("a small selection") << QStringLiteral("abc def") << 4 << 7 << QStringList{"'x"};
        QTest::newRow("100,000 characters typed over") << arabic << 0 << 100000 << QStringList{"'x"};
        QTest::newRow("typed over, then undone") << arabic << 0 << 100000 << QStringList{"'x", "Ctrl+Z"};
        QTest::newRow("70,000 characters, an edit before them")
            << QString(80000, u'a') << 10000 << 80000 << QStringList{"Ctrl+Home", "'x"};
        QTest::newRow("70,000 characters, an edit after them")
            << QString(70000, u'a') << 0 << 70000 << QStringList{"Ctrl+End", "'x"};
    }

    void thePrimarySelectionOutlivesTypingOverIt() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, keys);
        TextBox box;
        box.show();
        box.setFocus();
        box.setText(text);
        // Selected from the keyboard to the text's end, which offers it as
        // the primary selection.
        QCOMPARE(to, text.size());
        // The caret goes to `from` and Ctrl+Shift+End selects to the end. `to` must equal the
        // text's length, as checked above, for the expected slice to match.
        box.setSelection(from, from);
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        press(box, keys);
        // Null would mean no primary selection was offered at all.
        const QMimeData* primary = box.primarySelection();
        QVERIFY(primary != nullptr);
        QCOMPARE(primary->text(), text.mid(from, to - from));
    }

    void pasteAndAppendTakeAnyLineBreaks() {
        TextBox box;
        box.show();
        box.setFocus();
        // One clipboard text holding CR LF, a lone CR and no break after the last word.
        QApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\rthree"));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        // Both kinds of break become '\n'.
        QCOMPARE(box.text(), QStringLiteral("one\ntwo\nthree"));
        QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
        box.appendText(QStringLiteral("\r\nfour\r\n"));
        box.appendText(QString::fromUtf8("five\u2029"));
        // The Latin-1 bytes include 0xE9, which must read as U+00E9 in the result, and its CR LF
        // and lone CR also become '\n'.
        box.appendLatin1(QByteArray("six\r\nsev\xE9n\reight"));
        // Trace: "one\ntwo\nthree" (13) + "\nfour\n" (6) + "five\n" (5) = 24 UTF-16 units at 2
        // bytes, plus "six\nsev" + U+00E9 + "n\neight" = 15 bytes, because CR LF shrinks to one
        // byte.
        QCOMPARE(box.storageBytes(), 2 * 24 + 15);  // the Latin-1 piece at a byte a character
        QCOMPARE(box.text(), QString::fromUtf8("one\ntwo\nthree\nfour\nfive\nsix\nsev\u00E9n\neight"));
        // The caret was sent to the start before appending, yet it ends at the text's end.
        QCOMPARE(box.cursorPosition(), box.text().size());
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box.selectedText(), box.text());
        QCOMPARE(box.length(), box.text().size());
    }

    // A pasted text keeps its characters, except that a line break of any
    // kind becomes '\n', as in Qt's editor: a line separator is a character
    // of the text, and the token made of it must not change.
    void pastedLineBreaks_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a\nb");
        QTest::newRow("paragraph separator") << u8("a\u2029b") << QStringLiteral("a\nb");
        QTest::newRow("line separator") << u8("a\u2028b") << u8("a\u2028b");
        QTest::newRow("line separator in arabic") << u8("مرحبا\u2028عالم") << u8("مرحبا\u2028عالم");
    }

    void pastedLineBreaks() {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        TextBox box;
        box.show();
        box.setFocus();
        // Each row's text is pasted with Ctrl+V from the clipboard.
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.text(), kept);
        QCOMPARE(box.visualLineCount(), 2);  // shown on two lines, as Qt's editor shows it
    }

    // A paragraph that reads right to left starts at the box's left edge,
    // as in Qt's editor: its caret stops lie where Qt's do.
    void rightToLeftParagraphsAlignAsInQtsEditor_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("hebrew") << u8("שלום עולם");
        QTest::newRow("arabic with latin") << u8("مرحبا abc عالم");
        QTest::newRow("latin, then hebrew") << u8("abc\nשלום");
        QTest::newRow("latin") << QStringLiteral("abc def");
    }

    void rightToLeftParagraphsAlignAsInQtsEditor() {
        QFETCH(QString, text);
        TextBox box;
        QVERIFY(showSized(box, 300, 100));
        box.setText(text);
        QPlainTextEdit qt(text);
        qt.resize(300, 100);
        qt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&qt));
        // The editor places its text inside a document margin, so the margin is subtracted to
        // compare positions from the text's edge.
        const int margin = static_cast<int>(qt.document()->documentMargin());
        for (int position = 0; position <= text.size(); ++position) {
            box.setSelection(position, position);
            // The box's caret x is taken relative to the viewport, less the 2-pixel inset that the
            // other tests also add to their click points.
            const int x = static_cast<QWidget&>(box).inputMethodQuery(Qt::ImCursorRectangle).toRect().x() -
                          box.viewport()->x() - 2;
            QTextCursor at(qt.document());
            at.setPosition(position);
            const int qtX = qt.cursorRect(at).x() - margin;
            // A difference of one pixel is allowed, to absorb rounding between the two layouts.
            QVERIFY2(std::abs(x - qtX) <= 1,
                     qPrintable(QStringLiteral("%1: x %2, not %3").arg(position).arg(x).arg(qtX)));
        }
    }

    void pastingAnImageKeepsTheSelection() {
        TextBox box;
        box.show();
        box.setFocus();
        setMarked(box, "^keep|");
        // The clipboard then holds only an image, with no text, so pasting has nothing to insert.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QApplication::clipboard()->setImage(image);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(marked(box), QStringLiteral("^keep|"));
    }

    void clickingPutsTheCaretWhereClicked() {
        TextBox box;
        QVERIFY(showSized(box, 208, 100));
        box.setText(QStringLiteral("first line\nsecond"));
        // Far right on the first line: the caret goes to 10, the end of "first line", not past its
        // line break.
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(200, 3));
        QCOMPARE(box.cursorPosition(), 10);  // the end of the first line, before its break
        // One line height down, at the left edge: the start of "second", just after the break at
        // 10.
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(1, box.fontMetrics().lineSpacing() + 3));
        QCOMPARE(box.cursorPosition(), 11);
    }

    // A click past the end of a wrapped line puts the caret at that line's
    // end, not at the start of the next.
    void clickingPastAWrappedLineEnd() {
        TextBox box;
        showColumns(box, 10);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setText(QStringLiteral("0123456789ABCDEFGHIJ"));
        // A click near the right edge of the first visual line of a 20-character token shown at 10
        // columns.
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(box.viewport()->width() - 2, 3));
        QCOMPARE(box.cursorPosition(), 10);
        QCOMPARE(caretLine(box), 0);
    }

    void doubleAndTripleClicksSelectWordsAndLines() {
        TextBox box;
        QVERIFY(showSized(box, 300, 100));
        box.setText(QStringLiteral("one two three\nnext line"));
        // The x coordinate is the 2-pixel inset plus the width of "one t", which lands inside
        // "two".
        const QPoint onTwo(static_cast<int>(2 + QFontMetricsF(box.font()).horizontalAdvance(QStringLiteral("one t"))),
                           3);
        QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, onTwo);
        QCOMPARE(box.selectedText(), QStringLiteral("two"));
        // A third click within the double-click interval makes a triple click, which selects the
        // whole line including its break.
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, onTwo);
        QCOMPARE(box.selectedText(), QStringLiteral("one two three\n"));
    }

    void autoScrollWhileSelectingPastTheEdge() {
        TextBox box;
        QVERIFY(showSized(box, 200, 60));
        QStringList lines;
        for (int i = 0; i < 100; ++i) lines << QStringLiteral("line %1").arg(i);
        box.setText(lines.join(u'\n'));
        QWidget* viewport = box.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(1, 3));
        // A single move 30 pixels below the viewport with the left button held. No further move
        // follows, so any scrolling after this comes from the box alone.
        QMouseEvent below(QEvent::MouseMove, QPointF(20, viewport->height() + 30),
                          viewport->mapToGlobal(QPointF(20, viewport->height() + 30)), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &below);
        QTRY_VERIFY(box.verticalScrollBar()->value() > 10);  // the pointer stays still; the box scrolls on
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 1));
        const int scrolled = box.verticalScrollBar()->value();
        QCOMPARE(box.anchorPosition(), 0);
        // The line named by the scroll value is at the top after scrolling, so the caret must lie
        // beyond its start.
        QVERIFY(box.cursorPosition() > box.text().indexOf(QStringLiteral("line %1").arg(scrolled)));
        QTest::qWait(150);
        QCOMPARE(box.verticalScrollBar()->value(), scrolled);  // and stops when the button is let go
    }

    void droppedTextGoesWhereItIsDropped() {
        TextBox box;
        QVERIFY(showSized(box, 300, 60));
        box.setText(QStringLiteral("ac"));
        QMimeData data;
        // The text is dropped with CR LF, which the box must store as '\n'.
        data.setText(QStringLiteral("b\r\n"));
        const QPointF between(2 + QFontMetricsF(box.font()).horizontalAdvance(u'a'), 3);
        QDragEnterEvent enter(between.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(between, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The dropped "b\n" lands between 'a' and 'c' and stays selected, with the anchor before
        // it and the caret after it.
        QCOMPARE(marked(box), QStringLiteral("a^b\n|c"));  // the dropped text, selected
        box.undo();
        QCOMPARE(box.text(), QStringLiteral("ac"));
        QMimeData image;
        image.setImageData(QImage(2, 2, QImage::Format_RGB32));
        // A drag carrying only image data is refused at the enter event.
        QDragEnterEvent refused(between.toPoint(), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void contextMenuItemsApplyOnlyWhenTheyCan_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("clipboardText");
        QTest::addColumn<bool>("typedFirst");
        // Each flag pairs with the caption at the same index in the list compared below.
        QTest::addColumn<QList<bool>>("enabled");  // 撤消 剪切 复制 粘贴 删除 全选
        QTest::newRow("empty box") << "|" << false << false << QList<bool>{false, false, false, false, false, false};
        QTest::newRow("text on the clipboard")
            << "|" << true << false << QList<bool>{false, false, false, true, false, false};
        QTest::newRow("after typing") << "|" << false << true << QList<bool>{true, false, false, false, false, true};
        QTest::newRow("a selection") << "a^bc|" << false << false << QList<bool>{false, true, true, false, true, true};
        // With everything already selected, the last item is disabled.
        QTest::newRow("all selected") << "^abc|" << true << false << QList<bool>{false, true, true, true, true, false};
    }

    void contextMenuItemsApplyOnlyWhenTheyCan() {
        QFETCH(QString, before);
        QFETCH(bool, clipboardText);
        QFETCH(bool, typedFirst);
        QFETCH(QList<bool>, enabled);
        TextBox box;
        box.show();
        box.setFocus();
        // Typing is what gives the undo item something to undo; the other rows set up marked text
        // instead.
        if (typedFirst) QTest::keyClicks(&box, QStringLiteral("x"));
        if (!typedFirst) setMarked(box, before);
        if (clipboardText) {
            QApplication::clipboard()->setText(QStringLiteral("text"));
        } else {
            // An image on the clipboard leaves no text to paste, so the paste item must be
            // disabled.
            QApplication::clipboard()->setImage(QImage(2, 2, QImage::Format_RGB32));
        }
        // The test owns the menu returned by createContextMenu, and the unique_ptr deletes it at
        // the end of the test.
        const std::unique_ptr<QMenu> menu(box.createContextMenu());
        QStringList captions;
        QList<bool> states;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            // Any shortcut text after a tab is dropped, so only the caption itself is compared.
            captions << action->text().section(u'\t', 0, 0);
            states << action->isEnabled();
        }
        QCOMPARE(captions, (QStringList{u8("撤消(&U)"), u8("剪切(&T)"), u8("复制(&C)"), u8("粘贴(&P)"), u8("删除(&D)"),
                                        u8("全选(&A)")}));
        QCOMPARE(states, enabled);
    }

    void theMenuOpensFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("the menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }

    void theMenuOpensFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TextBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        QStringList seen;
        // The zero timer is queued before the key is pressed and runs once an event loop turns
        // while the menu is open. It records the captions and closes the menu so the key press can
        // return. If no popup is active it records nothing, and the count check below fails.
        QTimer::singleShot(0, [&seen] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator()) seen << action->text().section(u'\t', 0, 0);
                }
                menu->close();
            }
        });
        QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(seen.size(), 6);
        QCOMPARE(seen.last(), u8("全选(&A)"));
    }

    void theCaretBlinks() {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        // A 100 ms flash time lets the caret show, hide and show again within the one-second
        // waits. The old flash time is put back at the end.
        QGuiApplication::styleHints()->setCursorFlashTime(100);
        TextBox box;
        QVERIFY(showSized(box, 100, 40));
        box.setFocus();
        QTRY_VERIFY(box.hasFocus());
        const auto caretShown = [&box] {
            // The pixel at (2, 5) falls on the caret of an empty box drawn at the 2-pixel inset,
            // so it is black only while the caret is shown.
            return box.viewport()->grab().toImage().pixelColor(2, 5) == QColor(Qt::black);
        };
        QTRY_VERIFY_WITH_TIMEOUT(caretShown(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!caretShown(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(caretShown(), 1000);
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    }

    // An input method shows its candidates beside the caret: it is told
    // each time the caret moves, not only when the box takes the focus.
    void theInputMethodFollowsTheCaret() {
        TextBox box;
        QVERIFY(showSized(box, 200, 40));
        box.setFocus();
        QTRY_VERIFY(box.hasFocus());
        // The spy counts the input method's notices that the caret rectangle moved.
        QSignalSpy moved(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
        QTest::keyClicks(&box, QStringLiteral("abc"));
        // One notice for each typed character, because each one moves the caret.
        QCOMPARE(moved.count(), 3);
        const QRect caret = static_cast<QWidget&>(box).inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QCOMPARE(QGuiApplication::inputMethod()->cursorRectangle().toRect(), caret);
    }

    // After text is appended the caret is at its end, and the input method
    // is told of the line there, not of the line the caret left.
    void theInputMethodSeesAppendedText() {
        TextBox box;
        box.setText(QStringLiteral("first line"));
        box.appendText(QStringLiteral("\nsecond"));
        // "first line" (10) plus "\nsecond" (7) puts the caret at 17.
        QCOMPARE(box.cursorPosition(), 17);
        const QWidget& widget = box;
        // The input method sees only the caret's own line, with the caret and anchor at 6, the end
        // of "second".
        QCOMPARE(widget.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("second"));
        QCOMPARE(widget.inputMethodQuery(Qt::ImCursorPosition).toInt(), 6);
        QCOMPARE(widget.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 6);
    }

    void selectionShowsOnlyWhileFocused() {
        QWidget window;
        // The window owns both boxes through their parent and deletes them with itself.
        auto* box = new TextBox(&window);
        auto* other = new TextBox(&window);
        box->setGeometry(0, 0, 200, 60);
        other->setGeometry(0, 70, 200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus moves only within an active window, so the window is activated before any focus
        // change.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setText(QStringLiteral("selected text"));
        box->setFocus();
        box->selectAll();
        // The colour of the active highlight, which must appear only while the box has focus.
        const QColor highlight = box->palette().color(QPalette::Active, QPalette::Highlight);
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(hasColour(box->grab().toImage(), highlight));
        other->setFocus();
        QTRY_VERIFY(!box->hasFocus());
        // Once focus moves away the highlight is no longer painted, although the selection itself
        // is kept.
        QVERIFY(!hasColour(box->grab().toImage(), highlight));
        QCOMPARE(box->selectedText(), QStringLiteral("selected text"));
    }

    void aMultiMegabyteTokenIsLaidOutInFull() {
        TextBox box;
        box.resize(208, 48);
        box.show();
        // 2 << 20 is 2,097,152 characters with no break between them.
        const QString token(2 << 20, u'F');
        box.setText(token);
        const int perLine =
            static_cast<int>(box.viewport()->width() / QFontMetricsF(box.font()).horizontalAdvance(u'F'));
        // The line count must lie between text length / (perLine + 1) and text length / (perLine -
        // 2) + 1. Example: with perLine 20 that is between 99,864 and 116,509 lines.
        QVERIFY(box.visualLineCount() >= token.size() / (perLine + 1));
        QVERIFY(box.visualLineCount() <= token.size() / (perLine - 2) + 1);
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(box.cursorPosition(), token.size());
    }

    // Setting a long text, and typing into it, lay out what is seen and the
    // caret's lines, not the text; appending lays out nothing until then.
    void costsFollowTheChangeNotTheText() {
        TextBox box;
        QVERIFY(showSized(box, 208, 48));
        const QString token(4 << 20, u'F');
        // work() is compared before and after each step, and the difference is taken as that
        // step's cost.
        qsizetype before = box.work();
        box.setText(token);
        box.repaint();
        // 4 << 20 is 4,194,304 characters, yet setting and painting them must cost less than
        // 10,000.
        QVERIFY2(box.work() - before < 10'000, qPrintable(QString::number(box.work() - before)));
        box.setFocus();
        // The caret goes to the middle, so typing there is far from both ends of the text.
        box.setSelection(token.size() / 2, token.size() / 2);
        before = box.work();
        QTest::keyClick(&box, Qt::Key_X);
        box.repaint();
        QVERIFY2(box.work() - before < 10'000, qPrintable(QString::number(box.work() - before)));
        QCOMPARE(box.text().at(token.size() / 2), u'x');
        before = box.work();
        // Appending twice without a repaint must cost nothing until the text is shown.
        box.appendText(token);
        box.appendText(token);
        QCOMPARE(box.work(), before);
        // Three copies of the token plus the typed 'x'.
        QCOMPARE(box.length(), 3 * token.size() + 1);
    }

    // A line wider than an int counts pixels: the scroll bar and the caret
    // are clamped rather than overflowing.
    void aLineWiderThanPixelsCanCount() {
        TextBox box;
        QFont huge = box.font();
        // A 2000-pixel font with wrapping off makes one line extremely wide.
        huge.setPixelSize(2000);
        box.setFont(huge);
        box.setWrapping(false);
        // 2100 pixels of height leave room for one line of the huge font.
        box.resize(300, 2100);
        box.show();
        const qreal advance = QFontMetricsF(huge).horizontalAdvance(u'W');
        // The number of characters is chosen so the line is about three times kPixelLimit wide.
        const QString line(static_cast<qsizetype>(3.0 * qorvane::app::kPixelLimit / advance), u'W');
        box.setText(line);
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(box.cursorPosition(), line.size());
        // The scroll range is capped, so its maximum is kPixelLimit less the viewport's width.
        QCOMPARE(box.horizontalScrollBar()->maximum(), qorvane::app::kPixelLimit - box.viewport()->width());
        // Grabbing the box paints it; a non-null image shows that painting the clamped line
        // succeeded.
        QVERIFY(!box.grab().isNull());
    }
};

// QTEST_MAIN creates the full application object that the widgets, the clipboard and the style
// hints need.
QTEST_MAIN(TextBoxTest)
#include "text_box_test.moc"

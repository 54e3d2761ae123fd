// The text box's document on its own, without a widget: lazy appending,
// editing, undo and redo, and the changes it reports.
#include <QtTest>
#include <algorithm>
#include <vector>

#include "app/text_document.h"

using qorvane::app::EditKind;
using qorvane::app::TextChange;
using qorvane::app::TextDocument;

namespace {

// A change as it was reported, kept past the report.
struct Heard {
    qsizetype start;
    QString removed;
    QString inserted;
    bool whole;
    bool appended;
    bool operator==(const Heard&) const = default;
};

struct Listened {
    std::vector<Heard> changes;
    std::vector<std::pair<qsizetype, qsizetype>> absorbed;
};

// A document whose reports are written down in `into`.
TextDocument listenedTo(Listened& into) {
    TextDocument doc;
    doc.onChange = [&into](const TextChange& change) {
        into.changes.push_back(
            {change.start, change.removed.toString(), change.inserted.toString(), change.whole, change.appended});
    };
    doc.onAbsorb = [&into](qsizetype at, qsizetype count) { into.absorbed.emplace_back(at, count); };
    return doc;
}

}  // namespace

class TextDocumentTest : public QObject {
    Q_OBJECT

private slots:
    // Appended pieces wait, at their own size, until they are taken in; then
    // they join the text once, the caret after them, nothing left to undo.
    void appendedTextWaitsUntilAskedFor() {
        Listened heard;
        TextDocument doc = listenedTo(heard);
        doc.setText(QStringLiteral("ab"));
        doc.edit(2, 2, QStringLiteral("c"), EditKind::Typing);
        QVERIFY(doc.canUndo());
        heard = {};

        doc.append(QStringLiteral("x\r\ny"));
        doc.appendLatin1(QByteArray("1\r2\r\n3"));
        QVERIFY(doc.hasPending());
        QCOMPARE(doc.length(), 3 + 3 + 5);
        QCOMPARE(doc.cursor(), doc.length());  // where the pieces will put it
        QCOMPARE(doc.anchor(), doc.length());
        QCOMPARE(doc.storageBytes(), (3 + 3) * 2 + 5);  // the Latin-1 piece at a byte a character
        QCOMPARE(doc.text(), QStringLiteral("abcx\ny1\n2\n3"));
        QVERIFY(doc.hasPending());  // text() does not take them in
        QCOMPARE(doc.selectedText(), QString());
        QCOMPARE(heard.changes.size(), 2u);
        QCOMPARE(heard.changes[0], (Heard{3, {}, QStringLiteral("x\ny"), false, true}));
        QCOMPARE(heard.changes[1], (Heard{6, {}, QStringLiteral("1\n2\n3"), false, true}));
        QVERIFY(heard.absorbed.empty());

        QCOMPARE(doc.absorbPending(), QStringLiteral("abcx\ny1\n2\n3"));
        QCOMPARE(doc.absorbPending(), QStringLiteral("abcx\ny1\n2\n3"));
        QVERIFY(!doc.hasPending());
        QCOMPARE(heard.absorbed, (std::vector<std::pair<qsizetype, qsizetype>>{{3, 8}}));
        QCOMPARE(heard.changes.size(), 2u);  // joining is not a change of its own
        QCOMPARE(doc.copied(), 8);
        QCOMPARE(doc.cursor(), 11);
        QVERIFY(!doc.canUndo());
    }

    // Every way into the text makes its line breaks '\n', and keeps line
    // separators.
    void lineBreaksBecomeNewlines_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb");
        QTest::newRow("CR") << QStringLiteral("a\rb\r") << QStringLiteral("a\nb\n");
        QTest::newRow("U+2029") << QStringLiteral("a\u2029b\u2029") << QStringLiteral("a\nb\n");
        // A line separator is a character of the text, as in Qt's editor.
        QTest::newRow("U+2028 stays") << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a\u2028b\nc");
        QTest::newRow("CR CR LF") << QStringLiteral("\r\r\n") << QStringLiteral("\n\n");
        QTest::newRow("nothing to change") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
        // Long texts are looked at 64 characters at a time: line breaks on
        // either side of a block's edge, and bytes above 0x7F.
        const QString block(64, u'x');
        QTest::newRow("CR LF across a block's edge")
            << block.left(63) + "\r\n" + block + "\r" << block.left(63) + "\n" + block + "\n";
        QTest::newRow("CR at a block's start") << block + "\ry" + block + block << block + "\ny" + block + block;
        QTest::newRow("CR as the last character") << block + block + "\r" << block + block + "\n";
        QTest::newRow("Latin-1 above ASCII") << QStringLiteral("\u00E9\u00FF\r\n\u0080") + block + block + "\u00A0"
                                             << QStringLiteral("\u00E9\u00FF\n\u0080") + block + block + "\u00A0";
    }
    void lineBreaksBecomeNewlines() {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        TextDocument set;
        set.setText(given);
        QCOMPARE(set.text(), kept);
        TextDocument appended;
        appended.append(given);
        QCOMPARE(appended.text(), kept);
        TextDocument edited;
        edited.edit(0, 0, given, EditKind::Other);
        QCOMPARE(edited.text(), kept);
        QCOMPARE(edited.cursor(), kept.size());
        // A Latin-1 text (a token) set or appended from its bytes.
        if (std::all_of(given.cbegin(), given.cend(), [](QChar c) { return c.unicode() < 0x100; })) {
            TextDocument setLatin1;
            setLatin1.setLatin1(given.toLatin1());
            QCOMPARE(setLatin1.text(), kept);
            QCOMPARE(setLatin1.cursor(), 0);
            TextDocument appendedLatin1;
            appendedLatin1.appendLatin1(given.toLatin1());
            QCOMPARE(appendedLatin1.text(), kept);
        }
    }

    // Each change is reported once, with where it is, what went and what came.
    void eachChangeIsReportedOnce() {
        Listened heard;
        TextDocument doc = listenedTo(heard);
        doc.setText(QStringLiteral("hello"));
        doc.edit(1, 4, QStringLiteral("EY"), EditKind::Other);
        QVERIFY(!doc.edit(2, 2, QString(), EditKind::Other));  // nothing: nothing reported
        doc.undo();
        doc.redo();
        const std::vector<Heard> expected{
            {0, {}, QStringLiteral("hello"), true, false},
            {1, QStringLiteral("ell"), QStringLiteral("EY"), false, false},
            {1, QStringLiteral("EY"), QStringLiteral("ell"), false, false},
            {1, QStringLiteral("ell"), QStringLiteral("EY"), false, false},
        };
        QCOMPARE(heard.changes, expected);
        QCOMPARE(doc.text(), QStringLiteral("hEYo"));
    }

    // Runs of typing, Backspace or Delete are one step each; the caret and
    // anchor come back to where they were before the step.
    void undoGoesBackAStepAtATime() {
        TextDocument doc;
        doc.setText(QStringLiteral("one two"));
        doc.setCaret(4, 7);  // "two" selected
        doc.edit(4, 7, QStringLiteral("t"), EditKind::Typing);
        doc.edit(5, 5, QStringLiteral("r"), EditKind::Typing);
        doc.edit(6, 6, QStringLiteral("e"), EditKind::Typing);
        QCOMPARE(doc.text(), QStringLiteral("one tre"));
        doc.edit(6, 7, QString(), EditKind::Backspace);
        doc.edit(5, 6, QString(), EditKind::Backspace);
        QCOMPARE(doc.text(), QStringLiteral("one t"));
        doc.endRun();  // the caret moved
        doc.edit(5, 5, QStringLiteral("o"), EditKind::Typing);

        QVERIFY(doc.undo());
        QCOMPARE(doc.text(), QStringLiteral("one t"));
        QVERIFY(doc.undo());
        QCOMPARE(doc.text(), QStringLiteral("one tre"));
        QCOMPARE(doc.cursor(), 7);
        QVERIFY(doc.undo());
        QCOMPARE(doc.text(), QStringLiteral("one two"));
        QCOMPARE(doc.anchor(), 4);
        QCOMPARE(doc.cursor(), 7);
        QCOMPARE(doc.selectedText(), QStringLiteral("two"));
        QVERIFY(!doc.undo());
        QVERIFY(!doc.canUndo());

        QVERIFY(doc.redo());
        QCOMPARE(doc.text(), QStringLiteral("one tre"));
        QCOMPARE(doc.cursor(), 7);
        QCOMPARE(doc.anchor(), 7);
        doc.edit(0, 3, QStringLiteral("1"), EditKind::Other);  // a new edit: what could be redone is gone
        QVERIFY(!doc.canRedo());
        QCOMPARE(doc.text(), QStringLiteral("1 tre"));
    }

    // A move by drag is a cut and a put, undone as one step.
    void joinedEditsAreOneStep() {
        TextDocument doc;
        doc.setText(QStringLiteral("abc def"));
        doc.edit(0, 4, QString(), EditKind::Other);
        doc.edit(3, 3, QStringLiteral(" abc"), EditKind::Other, /*joinPrevious=*/true);
        QCOMPARE(doc.text(), QStringLiteral("def abc"));
        QVERIFY(doc.undo());
        QCOMPARE(doc.text(), QStringLiteral("abc def"));
        QVERIFY(!doc.canUndo());
    }

    // The caret stays in the text; setText puts it at the start and forgets
    // the history and any waiting pieces.
    void caretStaysInTheText() {
        TextDocument doc;
        doc.setText(QStringLiteral("abc"));
        doc.setCaret(-5, 99);
        QCOMPARE(doc.anchor(), 0);
        QCOMPARE(doc.cursor(), 3);
        QCOMPARE(doc.selectedText(), QStringLiteral("abc"));
        doc.edit(0, 3, QStringLiteral("x"), EditKind::Other);
        doc.append(QStringLiteral("waiting"));
        const qsizetype revision = doc.revision();
        doc.setText(QStringLiteral("new"));
        QVERIFY(doc.revision() != revision);
        QVERIFY(!doc.hasPending());
        QCOMPARE(doc.text(), QStringLiteral("new"));
        QCOMPARE(doc.cursor(), 0);
        QVERIFY(!doc.canUndo());
    }
};

QTEST_APPLESS_MAIN(TextDocumentTest)
#include "text_document_test.moc"

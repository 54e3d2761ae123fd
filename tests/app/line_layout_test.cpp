// Line breaking, caret stops and word boundaries of the text box, against
// Qt's own QTextLayout and QTextBoundaryFinder run over whole paragraphs.
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtTest>
#include <random>

#include "app/boundaries.h"
#include "app/line_layout.h"
#include "app/pixels.h"
#include "window_fixture.h"

using namespace qorvane::app;

using qorvane::test::u8;

namespace {

// Every layout in these tests, the box's and Qt's alike, is built from this font, so a difference
// in lines comes from breaking and not from the font. A pixel size keeps the advances the same on
// any screen resolution, and the fixed-pitch choice gives every digit and letter one advance.
QFont testFont(bool fixed = false) {
    QFont font = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(12);
    font.setKerning(false);  // so that Qt's shaping adds advances as the box does
    return font;
}

// The layout is first carried to the text's end, and only then are its line starts read. The list
// therefore covers every line of the text, however little of it the layout had reached before.
std::vector<qsizetype> startsOf(LineLayout& layout, const QString& text) {
    layout.layoutPast(text, text.size());
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i < layout.knownLines(); ++i) starts.push_back(layout.lineStart(i));
    return starts;
}

// A new layout with wrapping on carries nothing from earlier edits. That makes it the reference an
// edited layout is compared with.
std::vector<qsizetype> freshStarts(const QFont& font, qreal width, const QString& text) {
    LineLayout layout(font);
    layout.setWidth(width, true);
    return startsOf(layout, text);
}

// Each line runs from its start to the next line's start, and the last one runs to the text's end.
// A line break stays at the end of the line it closes: starts {0, 3, 4} over "ab\n\ncd" give
// "ab\n", "\n" and "cd".
QStringList linesOf(const QString& text, const std::vector<qsizetype>& starts) {
    QStringList lines;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        lines << text.mid(starts[i], end - starts[i]);
    }
    return lines;
}

// The plain reference: each paragraph laid out by QTextLayout, as Qt's own
// editors lay it out.
std::vector<qsizetype> qtStarts(const QFont& font, qreal width, const QString& text) {
    // Line starts are gathered paragraph by paragraph. Each start is shifted by the offset of its
    // paragraph in the whole text.
    std::vector<qsizetype> starts;
    qsizetype paragraph = 0;
    for (const QString& line : text.split(u'\n')) {
        QTextLayout layout(line, font);
        QTextOption option;
        // Lines break at word boundaries, and anywhere only when a word is wider than the line.
        // Both references and the box are held to this mode.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine gives an invalid line once the paragraph's text is used up. setLineWidth on
        // each line decides where that line ends and the next begins.
        for (QTextLine visual = layout.createLine(); visual.isValid(); visual = layout.createLine()) {
            visual.setLineWidth(width);
            starts.push_back(paragraph + visual.textStart());
        }
        layout.endLayout();
        // The extra one steps over the '\n' that split removed. In "ab\ncd", for example, the
        // second paragraph's lines are shifted by 3.
        paragraph += line.size() + 1;
    }
    return starts;
}

// A paragraph of `length` characters made of `word` over and over.
QString repeatedTo(const QString& word, qsizetype length) {
    // The word is added until the text reaches the length, and truncate then cuts the last copy.
    // The paragraph thus has exactly `length` UTF-16 units, and it may end partway through a word.
    QString text;
    while (text.size() < length) text += word;
    text.truncate(length);
    return text;
}

// Each line drawn on its own small image, as a box draws it: one from the
// box's layout, one from a QTextLayout of the whole paragraph.
QImage lineImage(int width, int height) {
    // Both images of a line come from here, in one format and filled white. Comparing them with ==
    // therefore compares their pixels alone.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// The width is the plain sum of the advances CharWidths gives at each UTF-16 index, with no tab
// stops. The tests use it to size a line that just holds a given string.
qreal advanceOf(const QFont& font, const QString& text) {
    CharWidths widths(font);
    qreal width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) width += widths.at(text, i);
    return width;
}

// Random paragraphs are built from a mix of Latin, ideographic, combining, right-to-left, emoji
// and space words. Each paragraph has 0 to 39 words, so some are empty, and the paragraphs are
// joined by '\n' with none after the last. One seed always gives one text.
QString prose(int paragraphs, std::mt19937& random) {
    const QStringList words{
        "plain",      "words",   u8("中文字符"), u8("。"),         "and",       "0123456789ABCDEF", "x",
        u8("“引号”"), "(paren)", "end.",         u8("cafe\u0301"), u8("مرحبا"), u8("👍🏽"),     "-",
        "  "};
    QString text;
    for (int p = 0; p < paragraphs; ++p) {
        const int length = static_cast<int>(random() % 40);
        for (int w = 0; w < length; ++w)
            text += words[static_cast<int>(random() % words.size())] + (random() % 3 ? " " : "");
        if (p + 1 < paragraphs) text += u'\n';
    }
    return text;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the rows that
// the slot of the same name without the suffix reads with QFETCH.
class LineLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void linesBreakWhereUnicodeAllows_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fits");  // what must just fit on one line
        QTest::addColumn<QStringList>("lines");
        // Row "words": the line is wide enough for "aaaa bbbb", and the space after it stays at
        // that line's end without needing room of its own.
        QTest::newRow("words") << "aaaa bbbb cccc"
                               << "aaaa bbbb " << QStringList{"aaaa bbbb ", "cccc"};
        // Row "token": with no break opportunity inside the token, it is cut wherever a line is
        // full. Seven digits per line split sixteen characters as 7, 7 and 2.
        QTest::newRow("token") << "0123456789ABCDEF"
                               << "0123456" << QStringList{"0123456", "789ABCD", "EF"};
        QTest::newRow("word longer than a line") << "ab 0123456789"
                                                 << "01234" << QStringList{"ab ", "01234", "56789"};
        // Row "line breaks stay at line ends": the width is ample, so only the line breaks break.
        // The empty paragraph between them is a line of its own.
        QTest::newRow("line breaks stay at line ends") << "ab\n\ncd"
                                                       << "abcdef" << QStringList{"ab\n", "\n", "cd"};
        QTest::newRow("chinese breaks between characters")
            << u8("你好世界和平") << u8("你好世") << QStringList{u8("你好世"), u8("界和平")};
        // Row "a full stop does not start a line": three ideographs fit, but the full stop may not
        // begin a line. The ideograph before it therefore moves down with it, and the first line
        // holds only two.
        QTest::newRow("a full stop does not start a line")
            << u8("你好世。界和") << u8("你好世") << QStringList{u8("你好"), u8("世。界"), u8("和")};
        // Row "brackets hold on to what they enclose": an opening bracket may not end a line and a
        // closing one may not begin one. Each bracket therefore goes with the ideograph it
        // touches.
        QTest::newRow("brackets hold on to what they enclose")
            << u8("你好（世界）") << u8("你好（") << QStringList{u8("你好"), u8("（世"), u8("界）")};
        QTest::newRow("a surrogate pair stays whole") << u8("😀😀😀") << u8("😀😀") << QStringList{u8("😀😀"), u8("😀")};
        QTest::newRow("hyphen") << "well-known words"
                                << "well-kno" << QStringList{"well-", "known ", "words"};
    }

    void linesBreakWhereUnicodeAllows() {
        QFETCH(QString, text);
        QFETCH(QString, fits);
        QFETCH(QStringList, lines);
        // Fixed pitch, so that every line of the token holds as many digits.
        const QFont font = testFont(true);
        // The width is that of the trimmed `fits` plus half a pixel. The trailing space is left
        // out because an expected line keeps it at its end without room for it. The half pixel
        // keeps the last character of `fits` from falling just over the edge.
        QCOMPARE(linesOf(text, freshStarts(font, advanceOf(font, fits.trimmed()) + 0.5, text)), lines);
    }

    // Paragraphs that need no shaping are laid out from advances, the others
    // by QTextLayout: either way the lines are those Qt's editors show.
    void linesAreThoseOfQTextLayout_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shaped");
        QTest::newRow("prose") << QStringLiteral(
                                      "The quick brown dog jumps over the lazy fox, (again) and again: 3.14 times.")
                               << false;
        QTest::newRow("chinese") << u8("正文或密匙：加密密码，结果。“你好，世界！”他说。（括号）再见、谢谢") << false;
        QTest::newRow("token") << QString(300, u'7') + QStringLiteral("ABCDEF") << false;
        QTest::newRow("tokens among words")
            << QStringLiteral("key: 0123456789ABCDEFabcdefXYZ0123456789ABCDEF and\t9F8E7D6C5B4A3928 (x) ") +
                   QString(90, u'W') + u8(" 中文") + QString(70, u'i')
            << false;
        QTest::newRow("combining marks") << u8("cafe\u0301 na\u0308ive re\u0301sume\u0301 cafe\u0301 na\u0308ive")
                                         << true;
        QTest::newRow("arabic") << u8("مرحبا بالعالم، كيف حالك اليوم؟ مرحبا بالعالم") << true;
        QTest::newRow("emoji sequences")
            << u8("👨‍👩‍👧 family 👍🏽 thumbs 🇨🇳 flag 1️⃣ key 👨‍👩‍👧 family")
            << true;
    }

    // For each width, the box's line starts must be QTextLayout's, and every line's shaped flag
    // must match the row. For lines laid out from advances, the width must also be exactly the
    // running sum of the advances.
    void linesAreThoseOfQTextLayout() {
        QFETCH(QString, text);
        QFETCH(bool, shaped);
        const QFont font = testFont();
        // Three widths put the breaks at different places in one text.
        for (const qreal width : {60.0, 100.0, 203.0}) {
            LineLayout layout(font);
            layout.setWidth(width, true);
            const std::vector<qsizetype> starts = startsOf(layout, text);
            QCOMPARE(starts, qtStarts(font, width, text));
            // A paragraph is either shaped or not, so every line of a row shares one flag.
            for (qsizetype i = 0; i < layout.knownLines(); ++i) QCOMPARE(layout.line(i).shaped, shaped);
            if (shaped) continue;
            // A line is as wide as its characters' advances, added one after another.
            CharWidths widths(font);
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
                qreal x = 0;
                // The loop stops at a '\n', so a line break adds nothing to its line's width. A
                // tab's advance depends on the pen position reached so far, which is why x is
                // passed to tabAdvance.
                for (qsizetype k = starts[i]; k < end && text.at(k) != u'\n'; ++k) {
                    const qreal w = widths.at(text, k);
                    x += text.at(k) == u'\t' ? tabAdvance(x, w) : w;
                }
                // The equality is exact, not within a margin. The box must add the same advances
                // in the same order, since floating-point sums taken in another order can differ
                // in their last bits.
                QVERIFY2(layout.line(static_cast<qsizetype>(i)).width == x, qPrintable(QString::number(i)));
            }
        }
    }

    // A paragraph too long to be shaped whole is shaped in pieces: its lines
    // break where Qt's break them and look as Qt draws them. (The texts
    // change script or direction now and then: QTextLayout itself cuts a run
    // of more than 4,096 characters of one script, and shapes the parts apart.)
    void longParagraphsLookAsQtDrawsThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("arabic") << repeatedTo(u8("مرحبا بالعالم، كيف حالك اليوم؟ 2026 "), 40'000) << true;
        QTest::newRow("decomposed vietnamese")
            << repeatedTo(u8("Tie\u0302\u0301ng Vie\u0323\u0302t ca\u0301c ba\u0323n мир "), 40'000) << false;
        QTest::newRow("a letter with 40,000 accents") << "a" + QString(40'000, QChar(0x0301)) + "b" << false;
        QTest::newRow("hebrew and latin") << repeatedTo(u8("שלום abc 123 עולם, "), 40'000) << true;
        QTest::newRow("latin, then arabic")
            << repeatedTo(QStringLiteral("plain words "), 20'000) + repeatedTo(u8("مرحبا بالعالم word "), 20'000)
            << false;
    }

    void longParagraphsLookAsQtDrawsThem() {
        QFETCH(QString, text);
        QFETCH(bool, rightToLeft);
        // The text must exceed the limit, so that the box has to shape this paragraph in pieces
        // rather than whole.
        QVERIFY(text.size() > kShapedParagraphLimit);
        const QFont font = testFont();
        const qreal width = 200;
        LineLayout box(font);
        box.setWidth(width, true);
        const std::vector<qsizetype> starts = startsOf(box, text);
        const std::vector<qsizetype> qtLines = qtStarts(font, width, text);
        // Lines are compared one by one first, so a failure names the first line that starts
        // elsewhere and both of its positions. Only then are the counts compared.
        for (std::size_t i = 0; i < std::min(starts.size(), qtLines.size()); ++i) {
            QVERIFY2(starts[i] == qtLines[i],
                     qPrintable(QStringLiteral("line %1 starts at %2, not %3").arg(i).arg(starts[i]).arg(qtLines[i])));
        }
        QCOMPARE(starts.size(), qtLines.size());

        // The reference is the whole text as one QTextLayout paragraph. It is laid out to the same
        // width and with a direction set explicitly from the row.
        QTextLayout qt(text, font);
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);  // as Qt's plain text editor aligns a paragraph
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        qt.setTextOption(option);
        const QFontMetricsF metrics(font);
        // The line height and ascent are rounded up to whole pixels. Each line then gets a slot of
        // whole pixels whose baseline lies one ascent below the slot's top.
        const int lineHeight = static_cast<int>(std::ceil(metrics.lineSpacing()));
        const int ascent = static_cast<int>(std::ceil(metrics.ascent()));
        qt.beginLayout();
        for (int k = 0;; ++k) {
            QTextLine line = qt.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // A line whose own ascent differs from the font's is moved so that its baseline still
            // falls at k line heights plus the font's ascent. Every line thus lines up with the
            // box's slot.
            line.setPosition(QPointF(0, k * lineHeight + ascent - line.ascent()));
        }
        qt.endLayout();
        QPalette colours;
        colours.setColor(QPalette::Text, Qt::black);
        for (qsizetype k = 0; k < box.knownLines(); ++k) {
            QCOMPARE(box.rightToLeft(k), rightToLeft);
            // The image is 20 pixels wider than the line, so glyphs that reach past the line width
            // are compared too.
            QImage drawn = lineImage(static_cast<int>(width) + 20, lineHeight);
            {
                QPainter painter(&drawn);
                painter.setFont(font);
                // Line k is drawn at the image's origin with black text.
                box.draw(painter, text, k, QPointF(0, 0), 0, 0, colours, drawn.width());
            }
            QImage expected = lineImage(drawn.width(), lineHeight);
            {
                QPainter painter(&expected);
                painter.setPen(Qt::black);
                // A shaped line is drawn with what its neighbours reach into its
                // slot, as a paragraph is drawn; one from advances on its own.
                const QRectF slot(0, 0, expected.width(), lineHeight);
                painter.setClipRect(slot);
                if (box.line(k).shaped) {
                    // The whole paragraph is moved up by k line heights so that line k lands in
                    // the slot. The clip keeps only that slot, which includes any ink that the
                    // lines above and below reach into it.
                    qt.draw(&painter, QPointF(0, -qreal(k) * lineHeight), {}, slot);
                } else {
                    // A line laid out from advances is compared with that one QTextLine drawn
                    // alone.
                    qt.lineAt(static_cast<int>(k)).draw(&painter, QPointF(0, -qreal(k) * lineHeight));
                }
            }
            QVERIFY2(drawn == expected, qPrintable(QStringLiteral("line %1 of %2").arg(k).arg(box.knownLines())));
        }
    }

    // A paragraph that reads right to left is drawn from the left edge, as
    // in Qt's plain text editor: it starts at the right end of its first
    // line's text, whatever its length.
    void rightToLeftParagraphsAlignLeft_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("arabic") << u8("مرحبا بالعالم") << true;
        QTest::newRow("hebrew, then latin") << u8("שלום abc") << true;
        QTest::newRow("latin, then hebrew") << u8("abc שלום") << false;
        QTest::newRow("long arabic") << repeatedTo(u8("مرحبا بالعالم 2026 "), 40'000) << true;
    }

    // With the layout reaching the text's end, the caret x of position 0 on the first line tells
    // where the paragraph starts.
    void rightToLeftParagraphsAlignLeft() {
        QFETCH(QString, text);
        QFETCH(bool, rightToLeft);
        LineLayout layout(testFont());
        layout.setWidth(200, true);
        layout.layoutPast(text, text.size());
        QCOMPARE(layout.rightToLeft(0), rightToLeft);
        const qreal start = layout.xOf(text, 0, 0);
        const qreal width = layout.line(0).width;
        // For right-to-left text, position 0 must lie within 1.5 pixels of the line's text width,
        // and that line must be narrower than the box, so the text starts from the left edge. For
        // left-to-right text, position 0 must lie exactly at 0.
        QVERIFY2(rightToLeft ? qAbs(start - width) <= 1.5 && width < 200 : start == 0,
                 qPrintable(QStringLiteral("%1 of %2").arg(start).arg(width)));
    }

    // An edit in a long shaped paragraph lays out a piece or two again (or
    // the paragraph a line break cut off, when it is short enough to be
    // shaped whole), and the lines are those of a fresh layout. Edits at the
    // paragraph's start may change its direction.
    void editsInALongShapedParagraph_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("rare");  // one word in a thousand
        QTest::newRow("arabic") << QStringList{u8("مرحبا"),  u8("بالعالم،"), u8("كيف"), u8("حالك"),
                                               u8("اليوم؟"), u8("في"),       "2026"}
                                << QString();
        // Stretches with nothing to shape, laid out from advances, between pieces.
        QTest::newRow("latin with a few accents")
            << QStringList{"plain", "words", "and", "some", "more", "of", "them,", "to", "read", "here."}
            << u8("cafe\u0301");
    }

    void editsInALongShapedParagraph() {
        QFETCH(QStringList, words);
        QFETCH(QString, rare);
        const QFont font = testFont();
        // The seed fixes the text, the edit positions and the inserts, so any failure repeats.
        std::mt19937 random(11);
        QString text;
        // One paragraph of 200,000 or more characters is built, with the rare word about once in a
        // thousand picks. A short second paragraph follows it.
        while (text.size() < 200'000) {
            text +=
                (!rare.isEmpty() && random() % 1000 == 0 ? rare : words[static_cast<int>(random() % words.size())]) +
                u' ';
        }
        text += "\nend";
        LineLayout layout(font);
        layout.setWidth(150, true);
        layout.layoutPast(text, text.size());
        qsizetype shaped = 0;
        for (qsizetype i = 0; i < layout.knownLines(); ++i) shaped += layout.line(i).shaped ? 1 : 0;
        QVERIFY(shaped > 0);
        // When a rare word is mixed in, some lines must be shaped and others laid out from
        // advances. This checks that both kinds of line lie side by side.
        if (!rare.isEmpty()) QVERIFY(shaped < layout.knownLines());  // both kinds of line
        const QString inserts[] = {"x", " ", u8("م"), "\n", u8("كيف حالك "), "abc ", u8("e\u0301")};
        for (int round = 0; round < 14; ++round) {
            qsizetype position = static_cast<qsizetype>(random() % text.size());
            qsizetype removed = random() % 2 ? 3 : 0;
            QString inserted = inserts[random() % std::size(inserts)];
            // Round 12 inserts, at the paragraph's start, three characters whose first letter is
            // strong in the other direction from the text's first letter. Round 13 removes those
            // three characters again.
            if (round >= 12) {  // a strong character of the other direction first, then gone again
                position = 0;
                removed = round == 12 ? 0 : 3;
                inserted = round == 12 ? (text.at(0).isLetter() && text.at(0).unicode() < 0x80 ? u8("مر ") : "ab ")
                                       : QString();
            }
            text.replace(position, removed, inserted);
            // The difference in work() measures what edited and the following layoutPast cost
            // together.
            const qsizetype before = layout.work();
            layout.edited(text, position, removed, inserted.size());
            layout.layoutPast(text, text.size());
            // The bound on work is checked only for the first twelve rounds. Rounds 12 and 13
            // change the paragraph's direction, and that may touch every line of the paragraph.
            if (round < 12) {
                QVERIFY2(layout.work() - before <= kShapedParagraphLimit + 4 * kPieceLength,
                         qPrintable(QString::number(layout.work() - before)));
            }
            LineLayout fresh(font);
            fresh.setWidth(150, true);
            // The edited layout must match a fresh one line for line. For each line, the direction
            // must also agree, and a right-to-left line must be shaped.
            QCOMPARE(startsOf(layout, text), startsOf(fresh, text));
            for (qsizetype i = 0; i < layout.knownLines(); ++i) {
                QCOMPARE(layout.line(i).rightToLeft, fresh.line(i).rightToLeft);
                if (layout.line(i).rightToLeft) QVERIFY(layout.line(i).shaped);
            }
        }
    }

    // A tab advances to the next tab stop, as in Qt's editors.
    void tabsAdvanceToTheNextStop_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("after a letter") << "a\tb";
        QTest::newRow("after four letters") << "abcd\tx";
        QTest::newRow("two tabs") << "\t\tx";
        QTest::newRow("after chinese") << u8("中文\t字\tend");
        QTest::newRow("in a long line") << "abcdefghijklmnopq\tr s\tt";
    }

    void tabsAdvanceToTheNextStop() {
        QFETCH(QString, text);
        const QFont font = testFont();
        LineLayout box(font);
        // Wrapping is off and the box is wide, so each text stays on one line. Caret positions are
        // then comparable with Qt's single line.
        box.setWidth(1000, false);
        box.layoutPast(text, text.size());
        QTextLayout qt(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        qt.setTextOption(option);
        qt.beginLayout();
        qt.createLine().setLineWidth(1000);
        qt.endLayout();
        // Every caret position is checked, including the one after the last character. Each must
        // land within a tenth of a pixel of QTextLine::cursorToX.
        for (int i = 0; i <= text.size(); ++i) {
            QVERIFY2(qAbs(box.xOf(text, 0, i) - qt.lineAt(0).cursorToX(i)) < 0.1,
                     qPrintable(QStringLiteral("at %1: %2, not %3")
                                    .arg(i)
                                    .arg(box.xOf(text, 0, i))
                                    .arg(qt.lineAt(0).cursorToX(i))));
        }
    }

    void withoutWrappingOnlyLineBreaksBreak() {
        const QFont font = testFont();
        const QString token(100000, u'A');
        LineLayout layout(font);
        layout.setWidth(200, false);
        // Without wrapping, the 100,000-character token stays one line however wide it is. The
        // '\n' sits at index 100000, so the second line starts at 100001.
        QCOMPARE(startsOf(layout, token + "\nB"), (std::vector<qsizetype>{0, 100001}));
        // widest() must equal the token's summed advance exactly, however far past the set width
        // it runs.
        QCOMPARE(layout.widest(), advanceOf(font, token));
    }

    // However the text was edited, and however much of it was laid out
    // before, the lines after an edit are those of a fresh layout.
    void editsLayOutAsAFreshLayoutWould() {
        const QFont font = testFont();
        std::mt19937 random(7);
        const QString inserts[] = {"x",     " ",          "\n",         u8("中"), u8("\u0301"),
                                   u8("م"), "0123456789", "a b c\nd e", u8("。"), ""};
        // The same edits are tried with wrapping on and with it off.
        for (const bool wrap : {true, false}) {
            QString text = prose(12, random);
            LineLayout layout(font);
            layout.setWidth(150, wrap);
            layout.layoutPast(text, text.size());
            for (int round = 0; round < 300; ++round) {
                // The position ranges over 0 to the text's size, so an insert at the very end is
                // possible too.
                const qsizetype position = text.isEmpty() ? 0 : static_cast<qsizetype>(random() % (text.size() + 1));
                // One round in four removes up to 49 characters, cut down to what lies after the
                // position.
                const qsizetype removed =
                    std::min<qsizetype>(text.size() - position, random() % 4 == 0 ? random() % 50 : 0);
                QString inserted = inserts[random() % std::size(inserts)];
                // An empty insert with nothing removed becomes "y". Every round therefore changes
                // the text.
                if (inserted.isEmpty() && removed == 0) inserted = "y";
                text.replace(position, removed, inserted);
                layout.edited(text, position, removed, inserted.size());
                // Sometimes the layout goes on only as far as a box would show.
                if (random() % 3 == 0) {
                    // These rounds skip the comparison. The next edit then reaches a layout that
                    // was carried only part of the way.
                    layout.layoutPast(text, std::min(text.size(), position + 40));
                    continue;
                }
                LineLayout fresh(font);
                fresh.setWidth(150, wrap);
                const std::vector<qsizetype> expected = startsOf(fresh, text);
                QCOMPARE(startsOf(layout, text), expected);
                for (qsizetype i = 0; i < layout.knownLines(); ++i)
                    QCOMPARE(layout.line(i).shaped, fresh.line(i).shaped);
            }
        }
    }

    // A keystroke in a long text lays out its own lines and a screenful, not
    // the text; the rest follows only when asked for, or where the old lines
    // fall in place again it is not laid out at all.
    void anEditLaysOutInProportionToTheChange() {
        const QFont font = testFont();
        std::mt19937 random(3);
        QString words;
        while (words.size() < 2'000'000) words += prose(1, random) + u' ';
        words.replace(u'\n', u' ');
        const QString token(2'000'000, u'F');
        // The same keystroke is tried in prose and in a token with no break opportunity at all.
        for (const QString& original : {words, token}) {
            QString text = original;
            LineLayout layout(font);
            layout.setWidth(200, true);
            layout.layoutPast(text, text.size());
            const qsizetype position = text.size() / 2;
            text.insert(position, u'x');
            const qsizetype before = layout.work();
            layout.edited(text, position, 0, 1);
            // The layout is carried only 2000 characters past the edit, about what a box would
            // show. Less than 10,000 units of work must be done for it.
            layout.layoutPast(text, position + 2000);
            QVERIFY2(layout.work() - before < 10'000, qPrintable(QString::number(layout.work() - before)));
            // Unless the layout has reached the text's end, the estimate for the whole text must
            // count more lines than are known so far.
            QVERIFY(layout.estimatedLines(text.size()) > layout.knownLines() || layout.complete());
        }
        // In prose the old lines fall in place again a few lines on.
        QString text = words;
        LineLayout layout(font);
        layout.setWidth(200, true);
        layout.layoutPast(text, text.size());
        const qsizetype before = layout.work();
        text.insert(text.size() / 2, QStringLiteral("inserted words "));
        layout.edited(text, text.size() / 2, 0, 15);
        // Here the layout is carried to the text's end, yet the work must stay under 10,000. Past
        // a few lines the old lines fall in place again, and the result must still equal a fresh
        // layout.
        layout.layoutPast(text, text.size());
        QVERIFY2(layout.work() - before < 10'000, qPrintable(QString::number(layout.work() - before)));
        QCOMPARE(startsOf(layout, text), freshStarts(font, 200, text));
    }

    // Where a line may break before a line's end: where the finder, run over
    // the whole paragraph, finds an opportunity. Texts made of letters,
    // digits, spaces and ideographs alone, and with marks that change the
    // rules around them.
    void breakOpportunitiesAreTheFinders_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("letters, digits, spaces, ideographs")
            << QStringList{"ab", "Z", "09", " ", "   ", u8("中"), u8("文字"), u8("鿿一")};
        QTest::newRow("with punctuation")
            << QStringList{"ab",     "7",      " ", "  ", u8("中文"), "(", ")", u8("“"),      u8("”"),
                           u8("。"), u8("，"), "-", "!",  "/",        "%", "$", u8("\u3000"), u8("（")};
        QTest::newRow("with other scripts and marks")
            << QStringList{"ab",     " ",  u8("中"),     u8("e\u0301"), u8("\u0301"), u8("あ"), u8("ー"),
                           u8("한"), "\t", u8("\u00a0"), u8("\u200b"),  u8("😀"),      u8("é")};
    }

    void breakOpportunitiesAreTheFinders() {
        QFETCH(QStringList, pieces);
        std::mt19937 random(11);
        for (int round = 0; round < 300; ++round) {
            QString text;
            while (text.size() < 24) text += pieces[static_cast<qsizetype>(random() % pieces.size())];
            QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
            // For each start, expected holds the last line boundary found in (start, limit], or -1
            // while there is none. It is carried upward as the limit grows.
            for (qsizetype start = 0; start < text.size(); ++start) {
                qsizetype expected = -1;
                for (qsizetype limit = start + 1; limit <= text.size(); ++limit) {
                    lines.setPosition(limit);
                    if (lines.isAtBoundary()) expected = limit;
                    clusters.setPosition(limit);
                    // A limit inside a grapheme cluster is skipped. lastBreakOpportunity is asked
                    // only at cluster boundaries, with its answer checked at each of them.
                    if (!clusters.isAtBoundary()) continue;
                    QVERIFY2(lastBreakOpportunity(text, start, limit) == expected,
                             qPrintable(QStringLiteral("%1 from %2 to %3").arg(text).arg(start).arg(limit)));
                }
            }
        }
    }

    void caretStopsAtGraphemeClusters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("stops");
        QTest::newRow("ascii") << QStringLiteral("ab") << QList<qsizetype>{0, 1, 2};
        // The 'e' and its combining acute at indices 3 and 4 form one cluster, so there is no stop
        // at 4.
        QTest::newRow("combining mark") << u8("cafe\u0301!") << QList<qsizetype>{0, 1, 2, 3, 5, 6};
        QTest::newRow("surrogate pair") << u8("a😀b") << QList<qsizetype>{0, 1, 3, 4};
        QTest::newRow("family emoji") << u8("x👨‍👩‍👧y") << QList<qsizetype>{0, 1, 9, 10};
        QTest::newRow("skin tone") << u8("👍🏽👍") << QList<qsizetype>{0, 4, 6};
        QTest::newRow("flags") << u8("🇨🇳🇫🇷") << QList<qsizetype>{0, 4, 8};
        QTest::newRow("keycap") << u8("1️⃣2") << QList<qsizetype>{0, 3, 4};
        QTest::newRow("arabic letters") << u8("مرحبا") << QList<qsizetype>{0, 1, 2, 3, 4, 5};
        QTest::newRow("hangul jamo") << u8("\u1100\u1161\u11A8a") << QList<qsizetype>{0, 3, 4};
        QTest::newRow("line break") << QStringLiteral("a\nb") << QList<qsizetype>{0, 1, 2, 3};
        // A hundred flags of four UTF-16 units each give stops every 4 from 0 to 400. Regional
        // indicators therefore pair up two by two, however long their run.
        QTest::newRow("long run of flags") << QString(u8("🇨🇳")).repeated(100) << [] {
            QList<qsizetype> stops;
            for (qsizetype i = 0; i <= 400; i += 4) stops << i;
            return stops;
        }();
    }

    void caretStopsAtGraphemeClusters() {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, stops);
        QList<qsizetype> forward{0};
        // Forward stops are taken from 0 until the text's end is reached, and 0 itself is counted
        // as the first stop.
        for (qsizetype at = 0; at < text.size();) forward << (at = nextGrapheme(text, at));
        QCOMPARE(forward, stops);
        QList<qsizetype> backward{text.size()};
        // Backward stops are taken from the end down to 0 and prepended. Both walks must pass
        // through exactly the same positions.
        for (qsizetype at = text.size(); at > 0;) backward.prepend(at = previousGrapheme(text, at));
        QCOMPARE(backward, stops);
    }

    void wordMovesStopAtWordStarts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("starts");  // where Ctrl+Right stops, from 0 to the end
        // Row "words": the two spaces before "three" are skipped, so a stop lands at 9. The last
        // stop is the text's end.
        QTest::newRow("words") << QStringLiteral("one two  three") << QList<qsizetype>{4, 9, 14};
        QTest::newRow("punctuation") << QStringLiteral("Hello, world!") << QList<qsizetype>{5, 7, 12, 13};
        QTest::newRow("dots and apostrophes")
            << QStringLiteral("foo.bar it's 3.14") << QList<qsizetype>{3, 4, 8, 13, 17};
        // Row "line breaks": a line break and the spaces after it are passed over to the next
        // word, so the stop after "ab" is 5.
        QTest::newRow("line breaks") << QStringLiteral("ab\n  cd\n") << QList<qsizetype>{5, 8};
        QTest::newRow("chinese by character") << u8("中文。再见") << QList<qsizetype>{1, 2, 3, 4, 5};
        QTest::newRow("combining marks stay in words") << u8("cafe\u0301 ok") << QList<qsizetype>{6, 8};
        QTest::newRow("arabic") << u8("مرحبا بالعالم") << QList<qsizetype>{6, 13};
        QTest::newRow("emoji") << u8("hi 👍🏽 there") << QList<qsizetype>{3, 8, 13};
        QTest::newRow("long token") << QString(5000, u'A') + " B" << QList<qsizetype>{5001, 5002};
    }

    void wordMovesStopAtWordStarts() {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, starts);
        QList<qsizetype> forward;
        // The walk goes from 0 until nextWordStart reaches the text's end, so the last forward
        // stop is always the text's size.
        for (qsizetype at = 0; at < text.size();) forward << (at = nextWordStart(text, at));
        QCOMPARE(forward, starts);
        // Ctrl+Left comes back through the same stops.
        QList<qsizetype> backward;
        for (qsizetype at = text.size(); at > 0;) backward.prepend(at = previousWordStart(text, at));
        // The backward walk ends at 0 instead of the end. For "one two  three", for example, it
        // gives {0, 4, 9}.
        QList<qsizetype> expected{0};
        for (const qsizetype start : starts) {
            if (start < text.size()) expected << start;
        }
        QCOMPARE(backward, expected);
    }

    void doubleClickSelectsTheWord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<QString>("word");
        QTest::newRow("inside") << QStringLiteral("one two three") << qsizetype(5) << QStringLiteral("two");
        // A position right after a word, or at the text's end, selects the word before it.
        QTest::newRow("right after") << QStringLiteral("one two three") << qsizetype(7) << QStringLiteral("two");
        // Row "on spaces": a run of spaces is selected as a word of its own.
        QTest::newRow("on spaces") << QStringLiteral("one  two") << qsizetype(4) << QStringLiteral("  ");
        QTest::newRow("at the end") << QStringLiteral("one two") << qsizetype(7) << QStringLiteral("two");
        QTest::newRow("accented") << u8("un cafe\u0301 noir") << qsizetype(4) << u8("cafe\u0301");
        QTest::newRow("chinese") << u8("中文字") << qsizetype(1) << u8("文");
        QTest::newRow("token") << QStringLiteral("key: ") + QString(3000, u'C') << qsizetype(2000)
                               << QString(3000, u'C');
    }

    void doubleClickSelectsTheWord() {
        QFETCH(QString, text);
        QFETCH(qsizetype, position);
        QFETCH(QString, word);
        const auto [start, end] = wordAround(text, position);
        QCOMPARE(text.mid(start, end - start), word);
    }

    // A paragraph's start and end, looked for as far as `reach`: -1 where it
    // lies farther; the triple click takes it with its line break.
    void paragraphsEndAtLineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<qsizetype>("reach");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<QString>("around");
        // kWholeText as reach puts no bound on how far the ends are looked for.
        const qsizetype all = kWholeText;
        QTest::newRow("first") << QStringLiteral("ab\ncd") << qsizetype(1) << all << qsizetype(0) << qsizetype(2)
                               << QStringLiteral("ab\n");
        QTest::newRow("last") << QStringLiteral("ab\ncd") << qsizetype(4) << all << qsizetype(3) << qsizetype(5)
                              << QStringLiteral("cd");
        QTest::newRow("at a start") << QStringLiteral("ab\ncd") << qsizetype(3) << all << qsizetype(3) << qsizetype(5)
                                    << QStringLiteral("cd");
        // Row "at a line break": a position on the '\n' belongs to the paragraph that the '\n'
        // ends. That paragraph's end is the index of the '\n'.
        QTest::newRow("at a line break") << QStringLiteral("ab\ncd") << qsizetype(2) << all << qsizetype(0)
                                         << qsizetype(2) << QStringLiteral("ab\n");
        QTest::newRow("empty between two")
            << QStringLiteral("a\n\nb") << qsizetype(2) << all << qsizetype(2) << qsizetype(2) << QStringLiteral("\n");
        QTest::newRow("empty text") << QString() << qsizetype(0) << all << qsizetype(0) << qsizetype(0) << QString();
        // Row "within reach": from 4, the start 2 lies two back and the end 8 four ahead, so both
        // lie within a reach of 5.
        QTest::newRow("within reach") << QStringLiteral("x\nabcdef\ny") << qsizetype(4) << qsizetype(5) << qsizetype(2)
                                      << qsizetype(8) << QStringLiteral("abcdef\n");
        // Row "beyond reach": from 5, both ends lie three away, past a reach of 2, so both come
        // out -1. paragraphAround has no reach, and it still finds the paragraph with its line
        // break.
        QTest::newRow("beyond reach") << QStringLiteral("x\nabcdef\ny") << qsizetype(5) << qsizetype(2) << qsizetype(-1)
                                      << qsizetype(-1) << QStringLiteral("abcdef\n");
        // Row "text's ends within reach": both ends lie exactly 3 away, so a reach of 3 includes
        // its bound. The text's own ends count as a paragraph's start and end.
        QTest::newRow("text's ends within reach") << QStringLiteral("abcdef") << qsizetype(3) << qsizetype(3)
                                                  << qsizetype(0) << qsizetype(6) << QStringLiteral("abcdef");
    }

    void paragraphsEndAtLineBreaks() {
        QFETCH(QString, text);
        QFETCH(qsizetype, position);
        QFETCH(qsizetype, reach);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, end);
        QFETCH(QString, around);
        QCOMPARE(paragraphStart(text, position, reach), start);
        QCOMPARE(paragraphEnd(text, position, reach), end);
        const auto [first, last] = paragraphAround(text, position);
        QCOMPARE(text.mid(first, last - first), around);
        // startsParagraph and endsParagraph are checked only where an end was found, since -1 is
        // no position.
        if (start >= 0) QVERIFY(startsParagraph(text, start));
        if (end >= 0) QVERIFY(endsParagraph(text, end));
    }

    // Only the characters that cannot be drawn from their own advance send
    // a paragraph to QTextLayout.
    void shapingIsNeededFor_data() {
        QTest::addColumn<uint>("character");
        QTest::addColumn<bool>("needs");
        QTest::newRow("latin") << uint('a') << false;
        QTest::newRow("chinese") << uint(0x4E2D) << false;
        QTest::newRow("full-width comma") << uint(0xFF0C) << false;
        QTest::newRow("emoji alone") << uint(0x1F600) << false;
        QTest::newRow("hangul syllable") << uint(0xAC00) << false;
        QTest::newRow("combining acute") << uint(0x0301) << true;
        QTest::newRow("arabic letter") << uint(0x0645) << true;
        QTest::newRow("hebrew letter") << uint(0x05D0) << true;
        QTest::newRow("mongolian letter") << uint(0x1820) << true;
        QTest::newRow("zero width joiner") << uint(0x200D) << true;
        QTest::newRow("variation selector 16") << uint(0xFE0F) << true;
        QTest::newRow("skin tone") << uint(0x1F3FD) << true;
        QTest::newRow("regional indicator") << uint(0x1F1E8) << true;
        QTest::newRow("devanagari virama") << uint(0x094D) << true;
        QTest::newRow("hangul jamo") << uint(0x1161) << true;
    }

    void shapingIsNeededFor() {
        QFETCH(uint, character);
        QFETCH(bool, needs);
        // The row's code point is passed as a char32_t, so characters beyond the Basic
        // Multilingual Plane are tested as whole code points rather than as surrogates.
        QCOMPARE(needsShaping(char32_t(character)), needs);
    }

    // The CJK ideographs are told apart by their range alone: each is a
    // letter drawn from its own advance, left to right, joining nothing.
    void ideographsNeedNoShaping() {
        // Every code point of the range is checked, to show it is a left-to-right letter that
        // joins nothing. A range test alone can then stand for these ideographs.
        for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) {
            QCOMPARE(QChar::category(c), QChar::Letter_Other);
            QCOMPARE(QChar::direction(c), QChar::DirL);
            QCOMPARE(QChar::joiningType(c), QChar::Joining_None);
            QVERIFY(!needsShaping(c));
        }
    }

    void pixelWidthsAreClampedNotCast_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("pixels");
        QTest::newRow("small") << 12.4 << 12;
        QTest::newRow("negative") << -7.6 << -8;
        QTest::newRow("a line of 138 million characters") << 138e6 * 16 << kPixelLimit;
        QTest::newRow("far left") << -1e300 << -kPixelLimit;
        // Values far past what int holds clamp to ±kPixelLimit, infinity to the limit and NaN to
        // 0. In C++, a plain cast of such a double to int is undefined behaviour.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << kPixelLimit;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
    }

    void pixelWidthsAreClampedNotCast() {
        QFETCH(double, value);
        QFETCH(int, pixels);
        QCOMPARE(toPixels(value), pixels);
    }
};

// QTEST_MAIN supplies main, which runs every slot in turn. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(LineLayoutTest)
#include "line_layout_test.moc"

// The long-cell editor's geometry on its own: paragraphs, lines, positions
// and scrolling, from the text and the view's size, with no widget and no
// events.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QtTest>
#include <string>

#include "longcell/LongCellLayout.h"
#include "text/EditText.h"

namespace {

using Pos = LongCellLayout::Pos;
constexpr Pos kSeg = LongCellLayout::kSegmentChars;

// `n` letters with a space at each position of `spaces`.
std::string LettersWithSpaces(std::size_t n, std::initializer_list<std::size_t> spaces) {
    std::string s(n, 'x');
    for (std::size_t at : spaces) s[at] = ' ';
    return s;
}

// `n` bytes of five-letter words.
std::string Words(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "abcd ";
    s.resize(n);
    return s;
}

// A text and its layout in a view `width` by `height` pixels. The text
// edits the bytes where they lie, so they are kept here.
struct Laid {
    Laid(std::string bytes, int width, qreal height) : bytes(std::move(bytes)) {
        text.Reset(this->bytes);
        layout.SetView(QGuiApplication::font(), width, height);
    }
    const std::string bytes;
    table::EditText text;
    LongCellLayout layout{text};
};

}  // namespace

class LongCellLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    // Paragraphs end after a space in the half segment before each bound,
    // or at the bound when there is none there; the last ends at the end.
    void paragraphsBreakAfterANearSpace_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("secondStart");
        const auto row = [](const char* name, const std::string& s, Pos count, Pos second) {
            QTest::newRow(name) << QByteArray::fromStdString(s) << qint64(count) << qint64(second);
        };
        row("empty", "", 1, 0);
        row("one segment exactly", std::string(kSeg, 'x'), 1, kSeg);
        row("one byte past it, no space", std::string(kSeg + 1, 'x'), 2, kSeg);
        row("space in the half segment", LettersWithSpaces(kSeg + 10, {kSeg - 1000}), 2,
            kSeg - 999);
        row("last space of the half segment wins",
            LettersWithSpaces(kSeg + 10, {kSeg - 1500, kSeg - 10}), 2, kSeg - 9);
        row("space right before the bound", LettersWithSpaces(kSeg + 10, {kSeg - 1}), 2, kSeg);
        row("space before the half segment is not looked at",
            LettersWithSpaces(kSeg + 10, {kSeg / 2 - 1}), 2, kSeg);
        row("three segments", std::string(2 * kSeg + 1, 'x'), 3, kSeg);
    }
    void paragraphsBreakAfterANearSpace() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, count);
        QFETCH(qint64, secondStart);
        Laid laid(text.toStdString(), 400, 300);
        const LongCellLayout& l = laid.layout;
        QCOMPARE(l.ParagraphCount(), count);
        QCOMPARE(l.ParagraphStart(0), 0);
        QCOMPARE(l.ParagraphEnd(count - 1), Pos(text.size()));
        if (count > 1) {
            QCOMPARE(l.ParagraphStart(1), secondStart);
            QCOMPARE(l.ParagraphEnd(0), secondStart);
            // Every position belongs to the paragraph that holds it.
            QCOMPARE(l.ParagraphOf(secondStart - 1), 0);
            QCOMPARE(l.ParagraphOf(secondStart), 1);
        }
        QCOMPARE(l.ParagraphOf(Pos(text.size())), count - 1);
    }

    // Lines wrap after a space at the view's width; End stops before that
    // space, the end of the last line is the end of the text.
    void linesWrapAtTheWidth_data() {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("lineStart");
        QTest::addColumn<qint64>("lineEnd");
        QTest::addColumn<qint64>("endKey");
        // "aaaa bbbb cccc" wrapped to "aaaa bbbb " / "cccc".
        QTest::newRow("first line's start") << qint64(0) << qint64(0) << qint64(10) << qint64(9);
        QTest::newRow("on the space it wraps at")
            << qint64(9) << qint64(0) << qint64(10) << qint64(9);
        QTest::newRow("second line") << qint64(11) << qint64(10) << qint64(14) << qint64(14);
        QTest::newRow("the end") << qint64(14) << qint64(10) << qint64(14) << qint64(14);
        QTest::newRow("past the end, clipped")
            << qint64(99) << qint64(10) << qint64(14) << qint64(14);
    }
    void linesWrapAtTheWidth() {
        QFETCH(qint64, pos);
        QFETCH(qint64, lineStart);
        QFETCH(qint64, lineEnd);
        QFETCH(qint64, endKey);
        const QFontMetrics metrics(QGuiApplication::font());
        const int width = metrics.horizontalAdvance("aaaa bbbb ") + 2;
        QVERIFY2(metrics.horizontalAdvance("aaaa bbbb cccc") > width, "the text must wrap");
        Laid laid("aaaa bbbb cccc", width, 300);
        QCOMPARE(laid.layout.LineAt(pos), std::make_pair(Pos(lineStart), Pos(lineEnd)));
        QCOMPARE(laid.layout.LineEnd(pos), Pos(endKey));
    }

    // Up and Down keep a column, and past the first or last line go to the
    // start or end of the text; a move crosses paragraphs.
    void verticalMovesKeepTheColumn_data() {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<int>("lines");
        QTest::addColumn<qint64>("to");
        // Lines "abcd abcd " of ten characters (the width fits ten, not 15).
        QTest::newRow("down one") << qint64(3) << 1 << qint64(13);
        QTest::newRow("down three") << qint64(3) << 3 << qint64(33);
        QTest::newRow("up one") << qint64(23) << -1 << qint64(13);
        QTest::newRow("up from the first line") << qint64(3) << -1 << qint64(0);
        QTest::newRow("into the next paragraph") << qint64(kSeg - 7) << 1 << qint64(kSeg + 3);
        QTest::newRow("back into the one before") << qint64(kSeg + 3) << -1 << qint64(kSeg - 7);
    }
    void verticalMovesKeepTheColumn() {
        QFETCH(qint64, from);
        QFETCH(int, lines);
        QFETCH(qint64, to);
        const QFontMetrics metrics(QGuiApplication::font());
        Laid laid(Words(2 * kSeg), metrics.horizontalAdvance("abcd abcd ") + 2, 300);
        QCOMPARE(laid.layout.ParagraphStart(1), kSeg);  // a space ends each word
        int wantedX = -1;
        QCOMPARE(laid.layout.VerticalMove(from, lines, wantedX), Pos(to));
        QVERIFY2(wantedX > 0, "the column aimed at is kept for the next move");
        // Down from the last line is the end of the text.
        wantedX = -1;
        QCOMPARE(laid.layout.VerticalMove(laid.layout.Size() - 2, 1, wantedX), laid.layout.Size());
    }

    // A position's rectangle leads back to it; one scrolled out of view has
    // none, and scrolling to it brings it in with the least move.
    void positionsAndRectanglesAgree_data() {
        QTest::addColumn<qint64>("pos");
        QTest::newRow("first character") << qint64(0);
        QTest::newRow("in the first line") << qint64(7);
        QTest::newRow("a later line") << qint64(52);
        QTest::newRow("second paragraph") << qint64(kSeg + 12);
        QTest::newRow("last letter") << qint64(3 * kSeg - 2);
    }
    void positionsAndRectanglesAgree() {
        QFETCH(qint64, pos);
        const QFontMetrics metrics(QGuiApplication::font());
        const qreal height = 5 * metrics.lineSpacing();
        Laid laid(Words(3 * kSeg), metrics.horizontalAdvance("abcd abcd abcd ") + 2, height);
        LongCellLayout& l = laid.layout;
        const bool startsInView = pos < 60;
        QCOMPARE(l.CharacterRect(pos).isEmpty(), !startsInView);
        l.ScrollTo(pos);
        const QRect r = l.CharacterRect(pos);
        QVERIFY2(!r.isEmpty(), "in view after ScrollTo");
        QVERIFY2(r.top() >= 0 && r.bottom() < height, "inside the view's height");
        QCOMPARE(l.PositionAt(QPoint(r.left() + 1, r.center().y())), Pos(pos));
        // The least move: a position below the view comes in at the bottom.
        if (!startsInView) {
            QVERIFY2(r.bottom() + metrics.lineSpacing() >= height,
                     qPrintable(QString("line at %1 of %2").arg(r.top()).arg(height)));
        }
        // The shown lines start with the top line and hold the position.
        const QList<LongCellLayout::ShownLine> lines = l.ShownLines();
        QVERIFY2(!lines.isEmpty(), "lines in view");
        bool holds = false;
        for (const LongCellLayout::ShownLine& line : lines) {
            holds = holds || (pos >= line.start && pos < line.start + line.text.size());
        }
        QVERIFY2(holds, "the position's line is among the shown lines");
    }

    // Scrolling stops with the end of the text at the bottom of the view.
    void scrollingStopsAtTheEnd() {
        const QFontMetrics metrics(QGuiApplication::font());
        const qreal height = 4 * metrics.lineSpacing();
        Laid laid(Words(2 * kSeg), metrics.horizontalAdvance("abcd abcd ") + 2, height);
        LongCellLayout& l = laid.layout;
        l.LineStep(1 << 20);
        const LongCellLayout::Top clampedTo = l.ClampTop();
        QCOMPARE(l.TopOfView(), clampedTo);
        QVERIFY2(!l.CharacterRect(l.Size() - 1).isEmpty(), "the last character is in view");
        QVERIFY2(l.CharacterRect(l.Size() - 6 * 10 - 1).isEmpty(),
                 "a line well above the end is not");
        l.LineStep(-(1 << 20));
        QCOMPARE(l.TopOfView(), LongCellLayout::Top(0, 0));
    }

    // Word moves skip what is not a word, Windows-1251 letters being word
    // characters; a double click takes the word or the one character.
    void wordsAreLettersDigitsAndUnderscores_data() {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("wordStart");
        QTest::addColumn<qint64>("wordEnd");
        QTest::addColumn<qint64>("atFrom");
        QTest::addColumn<qint64>("atTo");
        // "ab_1, \xC7\xE5\xF0 cd" ("ab_1, Зер cd"): words at 0-4, 6-9, 10-12.
        QTest::newRow("inside the first word")
            << qint64(2) << qint64(0) << qint64(6) << qint64(0) << qint64(4);
        QTest::newRow("on the comma")
            << qint64(4) << qint64(0) << qint64(6) << qint64(4) << qint64(5);
        QTest::newRow("start of the Cyrillic word")
            << qint64(6) << qint64(0) << qint64(10) << qint64(6) << qint64(9);
        QTest::newRow("inside the Cyrillic word")
            << qint64(8) << qint64(6) << qint64(10) << qint64(6) << qint64(9);
        QTest::newRow("the end") << qint64(12) << qint64(10) << qint64(12) << qint64(12)
                                 << qint64(12);
    }
    void wordsAreLettersDigitsAndUnderscores() {
        QFETCH(qint64, pos);
        QFETCH(qint64, wordStart);
        QFETCH(qint64, wordEnd);
        QFETCH(qint64, atFrom);
        QFETCH(qint64, atTo);
        Laid laid("ab_1, \xC7\xE5\xF0 cd", 400, 300);
        QCOMPARE(laid.layout.WordStart(pos), Pos(wordStart));
        QCOMPARE(laid.layout.WordEnd(pos), Pos(wordEnd));
        QCOMPARE(laid.layout.WordAt(pos), std::make_pair(Pos(atFrom), Pos(atTo)));
    }

    // Only what is asked for is laid out, and a change forgets the
    // paragraphs it may have moved, the one before it included.
    void layoutsAreMadeOnDemandAndForgotten() {
        Laid laid(Words(10 * kSeg), 400, 100);
        LongCellLayout& l = laid.layout;
        QCOMPARE(l.LaidOutCount(), 0);
        (void)l.CharacterRect(0);
        const int first = l.LaidOutCount();
        QVERIFY2(first >= 1 && first <= 2, qPrintable(QString::number(first)));
        (void)l.LaidOut(7);
        (void)l.LaidOut(8);
        QCOMPARE(l.LaidOutCount(), first + 2);
        // A change at the start of paragraph 8 may move where 7 ends.
        l.TextChanged(8 * kSeg);
        QCOMPARE(l.LaidOutCount(), first);
        l.Reset();
        QCOMPARE(l.LaidOutCount(), 0);
    }
};

QTEST_MAIN(LongCellLayoutTest)
#include "tst_longcelllayout.moc"

// The long-cell editor's view on its own: what is at its top, scrolling,
// the scroll bar's mapping and where positions lie on screen, from the text
// and the view's size, with no widget and no events.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QtTest>
#include <string>

#include "LongCellParts.h"

namespace {

using Pos = LongCellViewport::Pos;
using Top = LongCellViewport::Top;
constexpr Pos kSeg = LongCellLayout::kSegmentChars;

// `n` bytes of five-letter words.
std::string Words(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "abcd ";
    s.resize(n);
    return s;
}

using Laid = LongCellParts;

}  // namespace

Q_DECLARE_METATYPE(Top)

class LongCellViewportTest : public QObject {
    Q_OBJECT

  private slots:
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
        LongCellViewport& l = laid.viewport;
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
        const QList<LongCellViewport::ShownLine> lines = l.ShownLines();
        QVERIFY2(!lines.isEmpty(), "lines in view");
        bool holds = false;
        for (const LongCellViewport::ShownLine& line : lines) {
            holds = holds || (pos >= line.start && pos < line.start + line.text.size());
        }
        QVERIFY2(holds, "the position's line is among the shown lines");
    }

    // Scrolling stops with the end of the text at the bottom of the view.
    void scrollingStopsAtTheEnd() {
        const QFontMetrics metrics(QGuiApplication::font());
        const qreal height = 4 * metrics.lineSpacing();
        Laid laid(Words(2 * kSeg), metrics.horizontalAdvance("abcd abcd ") + 2, height);
        LongCellViewport& l = laid.viewport;
        l.LineStep(1 << 20);
        const LongCellViewport::Top clampedTo = l.ClampTop();
        QCOMPARE(l.TopOfView(), clampedTo);
        QVERIFY2(!l.CharacterRect(laid.layout.Size() - 1).isEmpty(),
                 "the last character is in view");
        QVERIFY2(l.CharacterRect(laid.layout.Size() - 6 * 10 - 1).isEmpty(),
                 "a line well above the end is not");
        l.LineStep(-(1 << 20));
        QCOMPARE(l.TopOfView(), LongCellViewport::Top(0, 0));
    }

    // The scroll bar counts a paragraph's start at a whole number of steps,
    // which scrolls to that start; no value scrolls past the lowest top.
    void scrollBarMapsTops_data() {
        QTest::addColumn<int>("paragraph");  // -1: the lowest top's value
        QTest::addColumn<int>("beyond");     // added to the value
        QTest::addColumn<Top>("wanted");     // (-1, -1): the lowest top
        QTest::newRow("the start") << 0 << 0 << Top(0, 0);
        QTest::newRow("the second paragraph") << 1 << 0 << Top(1, 0);
        QTest::newRow("a middle paragraph") << 17 << 0 << Top(17, 0);
        QTest::newRow("the lowest top") << -1 << 0 << Top(-1, -1);
        QTest::newRow("past the end") << -1 << 1000 << Top(-1, -1);
    }
    void scrollBarMapsTops() {
        QFETCH(int, paragraph);
        QFETCH(int, beyond);
        QFETCH(Top, wanted);
        const QFontMetrics metrics(QGuiApplication::font());
        Laid laid(Words(40 * kSeg), metrics.horizontalAdvance("abcd abcd abcd ") + 2,
                  5 * metrics.lineSpacing());
        LongCellViewport& v = laid.viewport;
        v.SetBarUnit(metrics.averageCharWidth());
        QVERIFY2(v.BarValue(Top(1, 0)) > v.BarValue(Top(0, 2)), "a paragraph takes steps");
        const Top most = v.MaxTop();
        v.ScrollToBarValue((paragraph < 0 ? v.BarValue(most) : v.BarValue(Top(paragraph, 0))) +
                           beyond);
        QCOMPARE(v.TopOfView(), wanted.first < 0 ? most : wanted);
    }
};

QTEST_MAIN(LongCellViewportTest)
#include "tst_longcellviewport.moc"

// The long-cell editor's geometry on its own: paragraphs and lines, from the
// text and the width, with no widget and no events.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QtTest>
#include <functional>
#include <string>

#include "LongCellParts.h"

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

using Laid = LongCellParts;

// Bytes of `n` letters with a space every 713 of them, but for the half
// segment before the bound of `noSpaceBefore` segments.
std::string SparseWords(std::size_t n, std::size_t noSpaceBefore) {
    std::string s(n, 'x');
    const std::size_t bound = noSpaceBefore * std::size_t(kSeg);
    for (std::size_t at = 713; at < n; at += 713) {
        if (at + std::size_t(kSeg) / 2 < bound || at >= bound) s[at] = ' ';
    }
    return s;
}

// Applies one edit of a table to the control: "+POS TEXT" types TEXT at POS
// ('_' a space; POS "end" the end), "-POS N" deletes N characters from POS,
// "undo", "redo", "new" puts `other` in place of the text, "random N" makes
// N edits of these kinds with a fixed seed. `check` runs after each.
void ApplyEdit(LongCellParts& laid, const std::string& other, const QString& edit,
               const std::function<void(const QString&)>& check) {
    LongCellControl& c = laid.control;
    const QStringList words = edit.split(u' ');
    const QString op = words.front();
    const auto pos = [&](const QString& at) { return at == "end" ? c.Size() : at.toLongLong(); };
    if (op == "undo") {
        c.Undo();
    } else if (op == "redo") {
        c.Redo();
    } else if (op == "new") {
        laid.text.Reset(other);
        c.Reset();
    } else if (op == "random") {
        QRandomGenerator random(32);
        for (int i = 0, n = words.at(1).toInt(); i < n; ++i) {
            const Pos at = Pos(random.bounded(quint64(c.Size() + 1)));
            QString next;
            switch (random.bounded(5)) {
                case 0:
                    next = QString("-%1 %2").arg(at).arg(random.bounded(3000));
                    break;
                case 1:
                    next = "undo";
                    break;
                case 2:
                    next = "redo";
                    break;
                default:
                    next = QString("+%1 %2").arg(at).arg(QString(random.bounded(1, 40), u'_'));
                    next[next.size() - 1] = u'y';
                    break;
            }
            ApplyEdit(laid, other, next, check);
        }
        return;
    } else if (op.startsWith(u'+')) {
        c.MoveTo(pos(op.mid(1)));
        c.InsertText(QString(words.at(1)).replace(u'_', u' '));
    } else {
        const Pos at = pos(op.mid(1));
        c.RemoveRange(at, at + words.at(1).toLongLong());
    }
    check(edit);
}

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

    // Paragraph starts kept from before an edit agree with those found in
    // the text after it, edit after edit, wherever the edit falls.
    void keptStartsFollowEdits_data() {
        QTest::addColumn<QStringList>("edits");
        const auto at = [](Pos pos, const QString& rest) {
            return QString("%1 %2").arg(pos).arg(rest);
        };
        QTest::newRow("a space typed in the half segment before a bound")
            << QStringList{"+" + at(2 * kSeg - 10, "_")};
        QTest::newRow("a space typed where there was none near a bound")
            << QStringList{"+" + at(5 * kSeg - 500, "_")};
        QTest::newRow("a space typed right at a bound") << QStringList{"+" + at(2 * kSeg, "_")};
        QTest::newRow("letters push a space past a bound")
            << QStringList{"+" + at(3 * kSeg - 300, QString(400, u'y'))};
        QTest::newRow("the last space before a bound deleted")
            << QStringList{"-" + at(713 * 11, "1")};
        QTest::newRow("spaces typed at the start") << QStringList{"+0 ____"};
        QTest::newRow("the text cut short below a bound")
            << QStringList{"-" + at(2 * kSeg + 500, "100000")};
        QTest::newRow("the text grown past a bound at its end")
            << QStringList{"+end " + QString(int(kSeg), u'y'), "+end _y", "-end 1"};
        QTest::newRow("undo and redo of a long deletion")
            << QStringList{"-3000 20000", "undo", "redo", "undo"};
        QTest::newRow("a new text") << QStringList{"new"};
        QTest::newRow("many edits") << QStringList{"random 300"};
    }
    void keptStartsFollowEdits() {
        QFETCH(QStringList, edits);
        Laid laid(SparseWords(8 * kSeg + 123, 5), 400, 300);
        std::string other = SparseWords(7 * kSeg, 3);
        for (std::size_t i = 0; i < other.size(); i += 997) other[i] = ' ';
        LongCellLayout& l = laid.layout;
        QVERIFY2(l.ParagraphStart(5) == 5 * kSeg, "no space before the fifth bound");
        QVERIFY2(l.ParagraphStart(2) == 713 * 11 + 1, "the second starts after a space");
        const auto startsOf = [&] {
            QList<Pos> starts;
            for (Pos k = 0; k < l.ParagraphCount() + 2; ++k) starts << l.ParagraphStart(k);
            return starts;
        };
        (void)startsOf();  // every start found and kept
        QString fault;
        for (const QString& edit : edits) {
            ApplyEdit(laid, other, edit, [&](const QString& done) {
                if (!fault.isEmpty()) return;
                QList<Pos> found;
                for (Pos k = 0; k < l.ParagraphCount() + 2; ++k) {
                    found << LongCellLayout::FindParagraphStart(laid.text, k);
                }
                const QList<Pos> kept = startsOf();
                for (int k = 0; k < found.size() && fault.isEmpty(); ++k) {
                    if (kept[k] != found[k]) {
                        fault = QString("after «%1», paragraph %2 is kept at %3, found at %4")
                                    .arg(done.left(40))
                                    .arg(k)
                                    .arg(kept[k])
                                    .arg(found[k]);
                    }
                }
            });
        }
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Only what is asked for is laid out, and a change forgets the
    // paragraphs it may have moved, the one before it included.
    void layoutsAreMadeOnDemandAndForgotten() {
        Laid laid(Words(10 * kSeg), 400, 100);
        LongCellLayout& l = laid.layout;
        QCOMPARE(l.LaidOutCount(), 0);
        (void)laid.viewport.CharacterRect(0);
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

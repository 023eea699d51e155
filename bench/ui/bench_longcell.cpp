// The long cell's editing parts on a 256 MB cell, with the paragraph starts
// kept and with each read anew from the text: the scroll bar dragged from top
// to bottom, Down and Page Down held in the middle, a screen reader reading
// line after line, the rectangle of each position in view asked for, and
// the paragraph around each of many positions. Each row is timed by
// QBENCHMARK; the last function prints each kept / read-anew ratio, both timed in this run. Run:
// QT_QPA_PLATFORM=offscreen bench_longcell
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QtTest>
#include <functional>
#include <string>

#include "longcell/LongCellControl.h"
#include "longcell/LongCellLayout.h"
#include "longcell/LongCellViewport.h"
#include "text/EditText.h"

namespace {

using Pos = LongCellLayout::Pos;
using Motion = LongCellControl::Motion;

constexpr std::size_t kCellBytes = std::size_t(256) << 20;

// The cell: letters with a space every seventh byte, as the grid's
// benchmarks fill a long title.
const std::string& CellBytes() {
    static const std::string bytes = [] {
        std::string s(kCellBytes, 'a');
        for (std::size_t i = 0; i < s.size(); i += 7) s[i] = ' ';
        return s;
    }();
    return bytes;
}

// The parts as the editor wires them, in a view of the table editor's size.
struct Parts {
    explicit Parts(bool keepStarts) {
        text.Reset(CellBytes());
        layout.KeepParagraphStarts(keepStarts);
        const QFont font = QGuiApplication::font();
        const QFontMetrics metrics(font);
        layout.SetView(font, 600);
        viewport.SetView(300, metrics.lineSpacing());
        viewport.SetBarUnit(metrics.averageCharWidth());
    }
    // What a paint of the view asks of the parts: the paragraphs shown, the
    // cursor's, and the scroll bar's.
    void Paint() {
        const std::vector<LongCellViewport::ShownParagraph> shown = viewport.ShownParagraphs();
        const Pos cursorParagraph = layout.ParagraphOf(control.Cursor());
        (void)viewport.CursorRect(control.Cursor(), 1);
        (void)viewport.BarValue(viewport.ClampTop());
        layout.ForgetLayoutsAwayFrom(viewport.TopParagraph(),
                                     shown.empty() ? 0 : shown.back().index + 1, cursorParagraph);
    }

    table::EditText text;
    LongCellLayout layout{text};
    LongCellViewport viewport{layout};
    LongCellControl control{text, layout, viewport};
};

// What is timed: a run of one scenario over fresh parts.
using Scenario = std::function<void(Parts&)>;

void DragTheBar(Parts& p) {
    const int max = p.viewport.BarValue(p.viewport.MaxTop());
    for (int i = 0; i <= 400; ++i) {
        p.viewport.ScrollToBarValue(int(qint64(max) * i / 400));
        p.Paint();
    }
}

void HoldAKey(Parts& p, Motion motion, int presses) {
    p.control.MoveTo(p.control.Size() / 2);
    for (int i = 0; i < presses; ++i) {
        p.control.Move(motion, false);
        p.Paint();
    }
}

void LocatePositions(Parts& p) {
    // The view in the middle, then each position in it asked for its
    // rectangle, as a screen magnifier or an input method asks.
    p.control.MoveTo(p.control.Size() / 2);
    const QList<LongCellViewport::ShownLine> lines = p.viewport.ShownLines();
    const Pos from = lines.front().start;
    const Pos to = lines.back().start + lines.back().text.size();
    for (int round = 0; round < 10; ++round) {
        for (Pos at = from; at < to; ++at) (void)p.viewport.CharacterRect(at);
    }
}

void FindParagraphs(Parts& p) {
    // What each of an input method's queries asks first: the paragraph
    // around the cursor, its start and its end.
    const Pos middle = p.control.Size() / 2;
    for (Pos at = middle; at < middle + 100'000; ++at) {
        const Pos k = p.layout.ParagraphOf(at);
        (void)p.layout.ParagraphStart(k);
        (void)p.layout.ParagraphEnd(k);
    }
}

void ReadLines(Parts& p) {
    Pos at = p.control.Size() / 2;
    for (int i = 0; i < 5000; ++i) at = p.layout.LineAt(at).second;
}

const std::vector<std::pair<const char*, Scenario>>& Scenarios() {
    static const std::vector<std::pair<const char*, Scenario>> list = {
        {"scroll bar dragged top to bottom", DragTheBar},
        {"Down held for 2,000 lines", [](Parts& p) { HoldAKey(p, Motion::kNextLine, 2000); }},
        {"Page Down held for 200 pages", [](Parts& p) { HoldAKey(p, Motion::kNextPage, 200); }},
        {"5,000 lines read by a screen reader", ReadLines},
        {"each position in view located, 10 times", LocatePositions},
        {"the paragraph around 100,000 positions", FindParagraphs},
    };
    return list;
}

// Milliseconds a scenario takes on fresh parts, the fastest of five runs.
double FastestMs(const Scenario& scenario, bool keepStarts) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        Parts parts(keepStarts);
        QElapsedTimer t;
        t.start();
        scenario(parts);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

class LongCellBench : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(CellBytes().size() == kCellBytes); }

    void scenario_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("keepStarts");
        for (int i = 0; i < int(Scenarios().size()); ++i) {
            for (const bool keep : {true, false}) {
                QTest::addRow("%s, starts %s", Scenarios()[std::size_t(i)].first,
                              keep ? "kept" : "read anew")
                    << i << keep;
            }
        }
    }
    void scenario() {
        QFETCH(int, index);
        QFETCH(bool, keepStarts);
        const Scenario& run = Scenarios()[std::size_t(index)].second;
        QBENCHMARK {
            Parts parts(keepStarts);
            run(parts);
        }
    }

    // Each scenario with the starts kept against read anew, timed side by
    // side in this run.
    void keptAgainstReadAnew() {
        for (const auto& [name, run] : Scenarios()) {
            const double anew = FastestMs(run, false);
            const double kept = FastestMs(run, true);
            qInfo("%s: kept %.2f ms, read anew %.2f ms, kept / anew %.2f", name, kept, anew,
                  kept / anew);
        }
    }
};

QTEST_MAIN(LongCellBench)
#include "bench_longcell.moc"

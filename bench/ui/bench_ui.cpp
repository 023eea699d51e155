// Timings of the windows with a list of a million films: opening (from the
// accepted dialog to the first rows painted), scrolling to the end, adding a
// row, a find that matches nothing against loading the list, undo and redo,
// copying and pasting a block of 10,000 rows, importing the list's CSV
// export into a new list against loading it, the reset on closing, and
// start-up against an empty Qt window. Then
// long cells: painting a row whose cell holds 100 MB against a row of short
// cells, opening the editor of cells of 10 MB, 100 MB and 1 GB against a
// short one, and a key typed at the end of a 100 MB cell against one typed
// into a cell just long enough for the long cell editor, and taking in
// such edits of 10 MB and 100 MB cells.
// Run: QT_QPA_PLATFORM=offscreen bench_ui
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>
#include <memory>

#include "FilmListGenerator.h"
#include "access/Accessibility.h"
#include "file/FilmFileBytes.h"
#include "grid/CellDelegate.h"
#include "grid/RowFilter.h"
#include "grid/TStringGrid.h"
#include "query/FilmExport.h"
#include "windows/FindBox.h"
#include "windows/ListImport.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

namespace {

constexpr int kFilms = 1'000'000;
// Rows of the copied and pasted block.
constexpr int kBlockRows = 10'000;

// Milliseconds `work` takes, the fastest of three runs.
double FastestMs(const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Notes each paint of a widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

// Processes events until `counter` has seen a paint after `before`.
bool WaitForPaint(const PaintCounter& counter, int before) {
    QElapsedTimer t;
    t.start();
    while (counter.count == before && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return counter.count != before;
}

}  // namespace

class UiBench : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("million.fff");
        try {
            testsupport::WriteGeneratedFilmList(path_.toStdString(), kFilms);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        qInfo("list of %d films, %lld bytes", kFilms, QFileInfo(path_).size());

        InstallAccessibility();  // as start-up does
        form1_ = std::make_unique<TForm1>();
        Form1 = form1_.get();
        form2_ = std::make_unique<TForm2>();
        Form2 = form2_.get();
        form1_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form1_.get()));
        paints_ = std::make_unique<PaintCounter>(grid()->viewport());
    }

    void cleanupTestCase() {
        paints_.reset();
        form2_.reset();
        form1_.reset();
        Form1 = nullptr;
        Form2 = nullptr;
    }

    // From the accepted dialog to the first rows on screen.
    void openMillion() {
        QBENCHMARK_ONCE {
            const int before = paints_->count;
            Form2->PrepareFor(CorePath(path_), OpenMode::kEdit);
            Form2->show();
            QVERIFY(WaitForPaint(*paints_, before));
        }
        QCOMPARE(grid()->RowCount(), kFilms + 1);
    }

    void scrollToLastRow() {
        EnsureOpen();
        QBENCHMARK {
            grid()->scrollToTop();
            QCoreApplication::processEvents();
            const int before = paints_->count;
            grid()->scrollToBottom();
            QVERIFY(WaitForPaint(*paints_, before));
        }
        QCOMPARE(grid()->verticalScrollBar()->value(), grid()->verticalScrollBar()->maximum());
    }

    void addRow() {
        EnsureOpen();
        QBENCHMARK {
            Form2->N1Click();
            QCoreApplication::processEvents();
        }
        QVERIFY(grid()->RowCount() > kFilms + 1);
    }

    // Through the window's find command (F3), from the first cell to the
    // end and round, against loading the list again, in turns.
    void findNothingAgainstLoad() {
        EnsureOpen();
        const std::string path = QFile::encodeName(path_).toStdString();
        const double load = FastestMs([&] { grid()->FilmModel()->LoadFile(path); });
        Form2->Finder()->TextField()->setText(QStringLiteral("Нет такого фильма"));
        const double find = FastestMs([&] {
            grid()->setCurrentIndex(grid()->model()->index(0, 0));
            Form2->FindAgain(true);
        });
        QCOMPARE(Form2->Finder()->Note(), QStringLiteral("не найдено"));
        qInfo("load %.1f ms, find matching nothing %.1f ms: find / load %.3f (target <= 1)", load,
              find, find / load);
    }

    // "только совпадающие строки" ticked, a text typed key by key into the
    // find box: how long each key's event takes (the search's first slice
    // included), the longest event while a search goes on between keys, and
    // the time until the rows of the last key are shown. Goal: no event
    // longer than 50 ms at a million films.
    void typeIntoTheFilter() {
        EnsureOpen();
        FindBox* box = Form2->Finder();
        Form2->FindClick();
        box->TextField()->clear();
        box->OnlyMatchesBox()->setChecked(true);
        QCoreApplication::processEvents();
        const QString typed = QStringLiteral("старый разв");
        double worstKey = 0, worstSlice = 0;
        QElapsedTimer all;
        all.start();
        for (const QChar ch : typed) {
            QElapsedTimer key;
            key.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(box->TextField(), &press);
            worstKey = std::max(worstKey, key.nsecsElapsed() / 1e6);
            // One event's worth of the search before the next key comes.
            QElapsedTimer slice;
            slice.start();
            QCoreApplication::processEvents();
            worstSlice = std::max(worstSlice, slice.nsecsElapsed() / 1e6);
        }
        while (grid()->Filter()->Searching()) {
            QElapsedTimer slice;
            slice.start();
            QCoreApplication::processEvents();
            worstSlice = std::max(worstSlice, slice.nsecsElapsed() / 1e6);
        }
        const double total = all.nsecsElapsed() / 1e6;
        const int shown = grid()->ShownRowCount() - 1;
        qInfo(
            "filter typed \"%s\" over %d films: slowest key %.1f ms, slowest event between "
            "keys %.1f ms (goal <= 50 each), all %.1f ms, %d rows shown",
            qPrintable(typed), kFilms, worstKey, worstSlice, total, shown);
        box->OnlyMatchesBox()->setChecked(false);
        QVERIFY(shown > 0 && shown < kFilms);
    }

    // One step undone and redone: a cell edit, an added row, and a paste of
    // 10,000 rows half of them appended; each figure is an undo and a redo.
    void undoRedoOneStep_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("cell edit") << "edit";
        QTest::newRow("added row") << "row";
        QTest::newRow("10,000-row paste") << "paste";
    }
    void undoRedoOneStep() {
        QFETCH(QString, step);
        EnsureOpen();
        QUndoStack* history = grid()->History();
        history->clear();
        if (step == "edit") {
            // Qt Test runs the function again for more iterations: each run
            // writes a text of its own.
            static int run = 0;
            grid()->model()->setData(grid()->model()->index(500'000, 1),
                                     QStringLiteral("Правка %1").arg(++run));
        } else if (step == "row") {
            Form2->N1Click();
        } else {
            grid()->setCurrentIndex(
                grid()->model()->index(grid()->RowCount() - 2 - kBlockRows / 2, 0));
            QGuiApplication::clipboard()->setText(BlockText());
            grid()->PasteBlock();
        }
        QCOMPARE(history->count(), 1);
        QBENCHMARK {
            history->undo();
            history->redo();
        }
    }

    // Copying 10,000 rows of six fields to the clipboard (target 200 ms).
    void copyBlock() {
        EnsureOpen();
        SelectBlock(400'000);
        QBENCHMARK { grid()->CopyBlock(); }
        QCOMPARE(QGuiApplication::clipboard()->text().count(u'\n'), kBlockRows);
    }

    // Pasting 10,000 rows of six fields over others (target 500 ms), each
    // paste undone outside the timing.
    void pasteBlock() {
        EnsureOpen();
        QGuiApplication::clipboard()->setText(BlockText());
        grid()->setCurrentIndex(grid()->model()->index(600'000, 0));
        const int steps = grid()->History()->count();
        QBENCHMARK {
            grid()->PasteBlock();
            QCoreApplication::processEvents();
        }
        QVERIFY(grid()->History()->count() > steps);
    }

    // A CSV export of the million films imported into a new list
    // ("Импорт…"), once, against loading the list's own file.
    void importMillionAgainstLoad() {
        EnsureOpen();
        const std::string path = QFile::encodeName(path_).toStdString();
        const double load = FastestMs([&] { grid()->FilmModel()->LoadFile(path); });
        const QString csv = dir_.filePath("million.csv");
        table::WriteExport(QFile::encodeName(csv).toStdString(),
                           table::FormatCsv(grid()->Table(), grid()->ShownRows(), {}));
        Form2->close();
        Form2->PrepareFor(std::string(), OpenMode::kCreate);
        Form2->show();
        QElapsedTimer t;
        t.start();
        ImportList(grid(), csv);
        const double import = double(t.nsecsElapsed()) / 1e6;
        QCOMPARE(grid()->RowCount(), kFilms + 1);
        qInfo("load %.1f ms, import of its CSV %.1f ms: import / load %.1f", load, import,
              import / load);
        Form2->close();
    }

    void resetOnClosing() {
        EnsureOpen();
        QBENCHMARK_ONCE {
            Form2->close();
            QCoreApplication::processEvents();
        }
        QCOMPARE(grid()->RowCount(), 2);
    }

    // Start-up: both windows made and the main one shown and painted, against
    // an empty QWidget window made and shown the same way.
    void startUp_data() {
        QTest::addColumn<bool>("program");
        QTest::newRow("empty QWidget window") << false;
        QTest::newRow("TForm1 + TForm2") << true;
    }
    void startUp() {
        QFETCH(bool, program);
        QBENCHMARK {
            if (program) {
                TForm1 f1;
                TForm2 f2;
                PaintCounter painted(&f1);
                f1.show();
                QVERIFY(WaitForPaint(painted, 0));
            } else {
                QWidget w;
                w.resize(248, 333);
                PaintCounter painted(&w);
                w.show();
                QVERIFY(WaitForPaint(painted, 0));
            }
        }
    }

    // Painting one row: six short fields, or the same with a 100 MB title.
    void paintRow_data() {
        QTest::addColumn<int>("titleBytes");
        QTest::newRow("short cells") << 0;
        QTest::newRow("100 MB cell") << 100 * 1024 * 1024;
        QTest::newRow("1 GB cell") << 1024 * 1024 * 1024;
    }
    void paintRow() {
        QFETCH(int, titleBytes);
        TStringGrid grid;
        FillLongCellGrid(grid, std::size_t(titleBytes));
        const QModelIndex first = grid.model()->index(0, 0);
        const QRect row = grid.visualRect(first).united(grid.visualRect(first.siblingAtColumn(5)));
        // The first paint fills the font's glyph cache, whichever case runs
        // first.
        grid.viewport()->repaint(row);
        QBENCHMARK { grid.viewport()->repaint(row); }
    }

    // From the editor asked for to its text in place, and closed again.
    void openEditor_data() {
        QTest::addColumn<int>("titleBytes");
        QTest::newRow("short cell") << 0;
        QTest::newRow("10 MB cell") << 10 * 1024 * 1024;
        QTest::newRow("100 MB cell") << 100 * 1024 * 1024;
        QTest::newRow("1 GB cell") << 1024 * 1024 * 1024;
    }
    void openEditor() {
        QFETCH(int, titleBytes);
        TStringGrid grid;
        FillLongCellGrid(grid, std::size_t(titleBytes));
        QBENCHMARK {
            QWidget* editor = EditTitle(grid);
            QVERIFY(editor && editor != &grid);
            editor->repaint();
            QTest::keyClick(editor, Qt::Key_Escape);  // closes it unchanged
            QCoreApplication::processEvents();
        }
    }

    // A key typed at the end of a long cell, with the repaint it causes.
    void typeAtEnd_data() {
        QTest::addColumn<int>("titleBytes");
        QTest::newRow("5 kB cell") << int(CellDelegate::kLongCell) + 1000;
        QTest::newRow("100 MB cell") << 100 * 1024 * 1024;
    }
    void typeAtEnd() {
        QFETCH(int, titleBytes);
        TStringGrid grid;
        FillLongCellGrid(grid, std::size_t(titleBytes));
        auto* editor = qobject_cast<LongCellEditor*>(EditTitle(grid));
        QVERIFY2(editor, "the long cell editor is open");
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QBENCHMARK {
            QTest::keyClick(editor, Qt::Key_X);
            editor->viewport()->repaint();
        }
        QVERIFY2(editor->Size() > titleBytes, "the keys reached the text");
    }

    // Opening a long cell's editor, typing a key at its end and taking the
    // edit into the table with Enter (the step the undo history keeps
    // included).
    void commitEdit_data() {
        QTest::addColumn<int>("titleBytes");
        QTest::newRow("5 kB cell") << int(CellDelegate::kLongCell) + 1000;
        QTest::newRow("10 MB cell") << 10 * 1024 * 1024;
        QTest::newRow("100 MB cell") << 100 * 1024 * 1024;
    }
    void commitEdit() {
        QFETCH(int, titleBytes);
        TStringGrid grid;
        FillLongCellGrid(grid, std::size_t(titleBytes));
        QBENCHMARK {
            auto* editor = qobject_cast<LongCellEditor*>(EditTitle(grid));
            QVERIFY2(editor, "the long cell editor is open");
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_X);
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        QVERIFY2(grid.Table().Cells(1, 1).size() > std::size_t(titleBytes), "the edit was taken");
    }

  private:
    // Opens the editor of the first title; returns it, or null.
    static QWidget* EditTitle(TStringGrid& grid) {
        const QModelIndex cell = grid.model()->index(0, 0);
        grid.setCurrentIndex(cell);
        grid.edit(cell);
        return QApplication::focusWidget();
    }

    // A grid the size of the table window's with one row of short fields
    // whose title holds `titleBytes` bytes (a short title when 0), shown.
    static void FillLongCellGrid(TStringGrid& grid, std::size_t titleBytes) {
        std::string bytes = titleBytes ? std::string(titleBytes, 'a') : std::string("Solaris");
        for (std::size_t i = 0; i < titleBytes; i += 7) bytes[i] = ' ';
        bytes += "\r\nDrama\r\n1972\r\n166\r\nTarkovsky\r\n5\r\n";
        grid.FilmModel()->Initialise();
        grid.FilmModel()->Load([&](table::FilmTable& t) {
            table::LoadFilmBytes(std::move(bytes), t);
            return true;
        });
        grid.setDefaultColWidth(100);
        grid.setDefaultRowHeight(24);
        grid.resize(740, 180);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }

    // Each timing can run alone: the million-film list is opened when the
    // table window is not already showing it.
    void EnsureOpen() {
        if (Form2->isVisible() && grid()->RowCount() > kFilms) return;
        Form2->close();
        Form2->PrepareFor(CorePath(path_), OpenMode::kEdit);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
    }

    TStringGrid* grid() const { return Form2->StringGrid1; }

    // Selects film fields of kBlockRows rows from data row `first`.
    void SelectBlock(int first) {
        const QModelIndex from = grid()->model()->index(first - 1, 0);
        grid()->setCurrentIndex(from);
        grid()->selectionModel()->select(
            QItemSelection(from, grid()->model()->index(first - 2 + kBlockRows, 5)),
            QItemSelectionModel::ClearAndSelect);
    }

    // Tab-separated text of kBlockRows films of the list, as copied.
    QString BlockText() {
        SelectBlock(100'000);
        grid()->CopyBlock();
        return QGuiApplication::clipboard()->text();
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<PaintCounter> paints_;
};

QTEST_MAIN(UiBench)
#include "bench_ui.moc"

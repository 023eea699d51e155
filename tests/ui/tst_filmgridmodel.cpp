// The film table seen through the item model: mapping, headers, encoding.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include "UiTestSupport.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "grid/FilmGridModel.h"
#include "grid/TStringGrid.h"

namespace {

// "Фильм", "Драма", "1999", "120", "Режиссёр" with ё (0xB8), "№5" (0xB9).
const QByteArray kRecord =
    "\xD4\xE8\xEB\xFC\xEC\r\n\xC4\xF0\xE0\xEC\xE0\r\n1999\r\n120\r\n"
    "\xD0\xE5\xE6\xE8\xF1\xF1\xB8\xF0\r\n\xB9\x35\r\n";

}  // namespace

// Feeds Windows-1251 bytes or edits into a model and compares three views of the result: the
// model's indexes and headers, the table's own Cells, and the signals sent. The two address spaces
// differ. With every row shown, model index (row r, column c) is table Cells(c + 1, r + 1), column
// first, because table row 0 holds the headings and column 0 the film numbers. A test builds its
// own model and calls Initialise before using it; signal spies are attached late where earlier
// changes must not count.
class FilmGridModelTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs this before every test function and every data row, so files written by one case
    // are not there for the next.
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void testerAcceptsLoadAddSetAndReset() {
        FilmGridModel model;
        // The tester listens from before Initialise, so the signals of that call are checked
        // against the model as well.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Initialise();
        const QString path = dir_->filePath("two.fff");
        WriteBytes(path, kRecord + kRecord);
        QVERIFY2(model.LoadFile(path.toStdString()), "a whole file loads completely");
        // A film takes six lines, so the twelve lines of the doubled record give two rows.
        QCOMPARE(model.rowCount(), 2);
        model.AddRow();
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(model.setData(model.index(2, 0), "Новый"));
        // SetRowCount counts the heading row while rowCount does not: the model goes from 3 rows
        // to 5 and then back to 3, which makes the tester see both an insertion and a removal of
        // several rows.
        model.SetRowCount(6);
        model.SetRowCount(4);
        model.Reset();
        QCOMPARE(model.rowCount(), 1);
    }

    void mapsTableCellsToModelAndHeaders() {
        FilmGridModel model;
        model.Initialise();
        model.Load([](table::FilmTable& t) {
            table::LoadFilmBytes(kRecord.toStdString(), t);
            return true;
        });
        // Six and not seven: the number column of the table is no model column, and its values
        // reach the views as vertical headers.
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), "Название");
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), "Оценка");
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), "1");
        QCOMPARE(model.Cells(0, 0), "№");
        QCOMPARE(model.data(model.index(0, 0)).toString(), "Фильм");
        // The ё byte 0xB8 and, below, the № byte 0xB9 lie outside the main run of Cyrillic letters
        // in Windows-1251, so a decoder that only shifts letters by a fixed offset would fail
        // here.
        QCOMPARE(model.data(model.index(0, 4), Qt::EditRole).toString(), "Режиссёр");
        QCOMPARE(model.data(model.index(0, 5)).toString(), "№5");
        QVERIFY2(model.flags(model.index(0, 0)) & Qt::ItemIsEditable, "film fields are editable");
        // Out of range and foreign indexes give nothing.
        QVERIFY(!model.data(model.index(1, 0)).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        // Section 6 is one past the last column, 5, and row section 1 is one past the only film,
        // so both checks sit right at the bound.
        QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        QVERIFY(!model.setData(QModelIndex(), "x"));
    }

    // Two kinds of text are refused: characters with no Windows-1251 byte, and characters that
    // have one but steer the reading of a list. Written into a field, a line feed would start the
    // next field, a carriage return would be dropped, and Ctrl+Z would cut off the rest of the
    // line.
    void setDataRefusesWhatAFileCannotHold_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin e acute") << "é";
        QTest::newRow("chinese") << "中";
        QTest::newRow("line feed") << "a\nb";
        QTest::newRow("carriage return") << "a\rb";
        QTest::newRow("ctrl z") << "\x1a";
        // Outside the basic plane, so the QString holds a surrogate pair: two units to refuse, not
        // one.
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x8E\xAC");
    }
    void setDataRefusesWhatAFileCannotHold() {
        QFETCH(QString, text);
        FilmGridModel model;
        model.Initialise();
        // A valid text goes in first, so that a refusal which cleared the cell would show. The spy
        // comes after it and therefore starts from zero.
        QVERIFY(model.setData(model.index(0, 1), "Жанр фильма"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY2(!model.setData(model.index(0, 1), text), "the text must be refused");
        QCOMPARE(model.Cells(2, 1), "Жанр фильма");
        QCOMPARE(changed.count(), 0);
    }

    void dataChangedOnlyWhenBytesChange() {
        FilmGridModel model;
        model.Initialise();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex cell = model.index(0, 2);
        QVERIFY(model.setData(cell, "1999"));
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top left index of the changed area.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), cell);
        QVERIFY2(model.setData(cell, "1999"), "the same text is accepted");
        // Writing equal text reports success but sends no second signal, so the count stays at 1.
        QCOMPARE(changed.count(), 1);
        QVERIFY2(!model.setData(cell, "2000", Qt::DisplayRole), "only the edit role writes");
        QCOMPARE(model.Cells(3, 1), "1999");
    }

    void gridCellsAddressTheWholeTable() {
        TStringGrid grid;
        grid.FilmModel()->Initialise();
        QCOMPARE(grid.ColCount(), 7);
        QCOMPARE(grid.RowCount(), 2);
        QCOMPARE(grid.Cells(0, 0), "№");
        QCOMPARE(grid.Cells(6, 0), "Оценка");
        QCOMPARE(grid.Cells(0, 1), "1");
        QSignalSpy headers(grid.FilmModel(), &QAbstractItemModel::headerDataChanged);
        // Row 0 is writable through the grid, and a change there must be announced as a header
        // change, since views do not get headings through dataChanged.
        QVERIFY(grid.SetCells(1, 0, "Имя"));
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), "Имя");
        QCOMPARE(headers.count(), 1);
        // Four rows with the heading, hence three in the model. Table cell (2, 3) below is then
        // model row 2, column 1.
        grid.SetRowCount(4);
        QCOMPARE(grid.RowCount(), 4);
        QCOMPARE(grid.model()->rowCount(), 3);
        QVERIFY(grid.SetCells(2, 3, "Комедия"));
        QCOMPARE(grid.model()->data(grid.model()->index(2, 1)).toString(), "Комедия");
        // Valid columns are 0 to 6 and valid rows 0 to 3, so these two writes miss by exactly one.
        // Reading outside gives an empty string instead of failing.
        QVERIFY2(!grid.SetCells(7, 1, "x"), "column 7 is outside");
        QVERIFY2(!grid.SetCells(1, 4, "x"), "row 4 is outside");
        QCOMPARE(grid.Cells(1, 4), "");
        // The count does not fall below 2: the heading and one film row remain whatever is asked.
        grid.SetRowCount(0);
        QCOMPARE(grid.RowCount(), 2);
    }

    void resetLeavesNoFilmTextBehind() {
        FilmGridModel model;
        model.Initialise();
        model.Load([](table::FilmTable& t) {
            table::LoadFilmBytes((kRecord + kRecord + kRecord).toStdString(), t);
            return true;
        });
        QVERIFY(model.setData(model.index(1, 0), "Правка"));
        model.Reset();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.Cells(0, 1), "1");
        // Row 2 held a film before the reset. Adding it again shows whether old text comes back
        // with the row; the loop starts at column 1 because column 0 rightly holds the number.
        model.AddRow();
        for (int c = 1; c < 7; ++c) {
            QVERIFY2(model.Cells(c, 1).isEmpty() && model.Cells(c, 2).isEmpty(),
                     qPrintable(QString("column %1 kept text").arg(c)));
        }
        QCOMPARE(model.Cells(0, 2), "2");
        QCOMPARE(model.headerData(1, Qt::Vertical).toString(), "2");
    }

    void loadFailureStillResetsViews() {
        FilmGridModel model;
        model.Initialise();
        // modelReset is sent when a reset ends. A load that threw between begin and end would
        // leave the views waiting, so one signal must arrive even though the exception passes on
        // to the caller.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY_EXCEPTION_THROWN(model.LoadFile(dir_->filePath("missing.fff").toStdString()),
                                 table::InOutError);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
    }

    // A long cell: the grid is handed a bounded start of it, the tooltip a
    // bounded one too, while the editor and the file get all of it.
    void longCellIsShownInPartAndKeptWhole() {
        FilmGridModel model;
        model.Initialise();
        std::string title(3'000'000, 'a');
        // A space at every ninth position makes words of eight letters, which gives the tooltip
        // places to break its lines.
        for (std::size_t i = 0; i < title.size(); i += 9) title[i] = ' ';
        title[0] = '\xD6';  // "Ц"
        // The first line end closes the title and the other five make empty fields: six lines,
        // exactly one film, so the saved bytes can equal the input.
        const std::string bytes = title + "\r\n\r\n\r\n\r\n\r\n\r\n";
        model.Load([&](table::FilmTable& t) {
            table::LoadFilmBytes(bytes, t);
            return true;
        });
        const QString shown = model.data(model.index(0, 0)).toString();
        QCOMPARE(shown.size(), FilmGridModel::kDisplayChars);
        QCOMPARE(shown.at(0), QChar(u'Ц'));
        // Windows-1251 uses one byte per character, so the decoded length equals the byte length.
        QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toString().size(),
                 qsizetype(title.size()));
        const QString tip = model.data(model.index(0, 0), Qt::ToolTipRole).toString();
        // The margin of 100 leaves room for what is added to the text, such as line breaks and the
        // final ellipsis.
        QVERIFY2(tip.size() < FilmGridModel::kToolTipChars + 100, "the tooltip is bounded");
        QVERIFY2(tip.endsWith(u'…'), "the tooltip says the text goes on");
        for (const QString& line : tip.split(u'\n')) {
            QVERIFY2(line.size() <= 81, qPrintable("tooltip line too long: " + line));
        }
        QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
        QVERIFY2(table::FilmFileBytes(model.Table()) == bytes, "the file gets the cell whole");
    }

    // At the row limit Add row does nothing and tells the views nothing;
    // growing past it fails before they hear of it.
    void rowLimitKeepsViewsInStep() {
        FilmGridModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Initialise();
        // The limit counts films without the heading. One row from Initialise and two added ones
        // reach it.
        model.LowerRowLimit(3);
        model.AddRow();
        model.AddRow();
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        model.AddRow();
        QCOMPARE(model.rowCount(), 3);
        // Ten table rows would be nine films against a limit of three. The exception must come
        // before rowsAboutToBeInserted, or the views would expect rows that never arrive.
        QVERIFY_EXCEPTION_THROWN(model.SetRowCount(10), std::length_error);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(inserted.count(), 0);
        // Back to one film, below the limit: adding must work again after the refusals.
        model.SetRowCount(2);
        model.AddRow();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.Cells(0, 2), "2");
    }

    // Each step of the history, done, undone and redone, with every row
    // shown or some: the views hear of each change as it is made (the
    // tester checks every signal against the model), and undoing gives back
    // the table, and the rows shown, as they were.
    void everyStepUndoesAndRedoesInTheViews_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("filtered");
        for (const bool filtered : {false, true}) {
            const char* rows = filtered ? "some rows shown" : "every row shown";
            // Five steps with and without a filter make ten cases.
            for (const char* step : {"edit", "add row", "paste", "delete rows", "sort"}) {
                QTest::addRow("%s, %s", step, rows) << QString(step) << filtered;
            }
        }
    }
    void everyStepUndoesAndRedoesInTheViews() {
        QFETCH(QString, step);
        QFETCH(bool, filtered);
        FilmGridModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Initialise();
        model.Load([](table::FilmTable& t) {
            std::string films;
            // The years are out of order so that sorting has something to move, and they differ so
            // that a title identifies its film.
            for (const char* year : {"1972", "1979", "1966", "1983", "1975"}) {
                films += std::string("Film ") + year + "\r\ndrama\r\n" + year +
                         "\r\n120\r\nTarkovsky\r\n5\r\n";
            }
            table::LoadFilmBytes(films, t);
            return true;
        });
        if (filtered) model.ShowOnly({1, 3, 4});
        // Two snapshots, because with a filter the table may be restored correctly while the views
        // show the wrong rows, or the other way round.
        const QStringList tableBefore = TableCells(model);
        const QStringList shownBefore = ShownCells(model);
        if (step == "edit") {
            // With the filter on, model row 1 is the second film shown, not the second in the
            // list, so the edit and its undo have to go through the mapping.
            QVERIFY(model.setData(model.index(1, 0), "Правка"));
        } else if (step == "add row") {
            QVERIFY(model.AddRowAsStep());
        } else if (step == "paste") {
            PastePlan plan = model.PlanPasteAt(u"a\tb\nc\td\ne\tf\n", 2, 4, true);
            // Three lines pasted from row 4 need rows 4, 5 and 6. The table has five films, so one
            // row is added, filtered or not.
            QCOMPARE(plan.added, 1);
            model.PasteAsStep(plan.col, plan.row, plan.width, std::move(plan.after), plan.added);
        } else if (step == "delete rows") {
            model.DeleteRowsAsStep({2, 4});
        } else {
            model.SortAsStep(3, true);
        }
        // One user action is one entry, even a paste that both fills cells and adds a row;
        // otherwise a single undo would give back only part of it.
        QCOMPARE(model.History()->count(), 1);
        const QStringList tableAfter = TableCells(model);
        const QStringList shownAfter = ShownCells(model);
        // Without a real change the comparisons after undo and redo would pass for a step that did
        // nothing.
        QVERIFY2(tableAfter != tableBefore, "the step changed the table");
        if (step == "sort") {
            // The films shown stay the ones shown, at their new places.
            QStringList titles = ShownTitles(model);
            QStringList titlesBefore = ShownTitlesOf(shownBefore, model.columnCount());
            // Both lists are sorted since only membership is compared here; the order is what the
            // step changes.
            titles.sort();
            titlesBefore.sort();
            QCOMPARE(titles, titlesBefore);
        }
        model.History()->undo();
        QCOMPARE(TableCells(model), tableBefore);
        // Rows put back are shown, as added rows are, whatever was shown.
        if (!filtered || step != "delete rows") QCOMPARE(ShownCells(model), shownBefore);
        model.History()->redo();
        QCOMPARE(TableCells(model), tableAfter);
        if (!filtered || step != "delete rows") QCOMPARE(ShownCells(model), shownAfter);
    }

    // A list loaded or reset starts a history of its own: the steps before
    // lead into text that is gone.
    void loadAndResetEmptyTheHistory() {
        FilmGridModel model;
        model.Initialise();
        for (const bool reset : {false, true}) {
            QVERIFY(model.setData(model.index(0, 0), "Правка"));
            QVERIFY(model.AddRowAsStep());
            // The second pass uses the same model, so a count of 2 again also shows that the load
            // in the first pass dropped its steps.
            QCOMPARE(model.History()->count(), 2);
            if (reset) {
                model.Reset();
            } else {
                model.Load([](table::FilmTable& t) {
                    table::LoadFilmBytes(kRecord.toStdString(), t);
                    return true;
                });
            }
            QVERIFY2(!model.History()->canUndo(), reset ? "reset" : "loaded");
            // Undo on an empty stack does nothing, so the cell must still hold what the load or
            // reset left there.
            model.History()->undo();
            QCOMPARE(model.Cells(1, 1), reset ? "" : "Фильм");
        }
    }

  private:
    // Every cell of the table, row by row.
    static QStringList TableCells(const FilmGridModel& model) {
        QStringList cells;
        // The capitalised RowCount and ColCount are the table's, so headings and numbers are part
        // of the snapshot and a wrong renumbering is noticed.
        for (int r = 0; r < model.RowCount(); ++r) {
            for (int c = 0; c < model.ColCount(); ++c) cells << model.Cells(c, r);
        }
        return cells;
    }
    // What the views show: the number heading and the fields of each row.
    static QStringList ShownCells(const FilmGridModel& model) {
        QStringList cells;
        for (int r = 0; r < model.rowCount(); ++r) {
            // Each row adds its heading and then its fields, seven strings for six columns.
            // ShownTitlesOf relies on this layout.
            cells << model.headerData(r, Qt::Vertical).toString();
            for (int c = 0; c < model.columnCount(); ++c) {
                cells << model.data(model.index(r, c)).toString();
            }
        }
        return cells;
    }

    // The titles of the rows shown.
    static QStringList ShownTitles(const FilmGridModel& model) {
        return ShownTitlesOf(ShownCells(model), model.columnCount());
    }
    // The titles in what ShownCells gave for a model of `columns` columns.
    static QStringList ShownTitlesOf(const QStringList& shown, int columns) {
        QStringList titles;
        // Skips the first heading and then steps over one whole row at a time: with six columns,
        // the titles are at 1, 8, 15 and so on.
        for (qsizetype i = 1; i < shown.size(); i += columns + 1) titles << shown[i];
        return titles;
    }

    // Replacing or destroying the pointer deletes the folder with its files.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Supplies main with an application object, which the grid widget needs. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(FilmGridModelTest)
#include "tst_filmgridmodel.moc"

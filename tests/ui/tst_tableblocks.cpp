// Blocks between the table window and spreadsheets: copy as tab-separated
// UTF-8, Ctrl+A, and paste of a spreadsheet's block into each mode, with the
// saved bytes checked.
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolTip>
#include <QUndoStack>
#include <QtTest>

#include "ListWindowTest.h"
#include "UiTestSupport.h"
#include "text/Cp1251.h"
#include "windows/FindBox.h"

namespace {

// Selects the block of film fields (c0, r0)–(c1, r1), table coordinates.
void SelectBlock(TStringGrid* g, int c0, int r0, int c1, int r1) {
    const QModelIndex first = g->model()->index(r0 - 1, c0 - 1);
    g->setCurrentIndex(first);
    g->selectionModel()->select(QItemSelection(first, g->model()->index(r1 - 1, c1 - 1)),
                                QItemSelectionModel::ClearAndSelect);
}

// A new list's grid, shown and active, with row 1's title current; false
// when the window did not become active.
bool ShowGrid(TStringGrid& grid) {
    grid.FilmModel()->Initialise();
    grid.resize(700, 400);
    grid.show();
    grid.activateWindow();
    if (!QTest::qWaitForWindowActive(&grid)) return false;
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(0, 0));
    return true;
}

// The film fields of data row `row` as one line, "|" between them.
QString RowFields(const TStringGrid& grid, int row) {
    QStringList fields;
    for (int c = 1; c < table::FilmTable::kColCount; ++c) fields << grid.Cells(c, row);
    return fields.join(u'|');
}

}  // namespace

class TableBlocksTest : public ListWindowTest {
    Q_OBJECT

  public:
    TableBlocksTest() : ListWindowTest(kTwoFilms) {}

  private slots:
    // Ctrl+C of a selected block, of one cell, and of Ctrl+A's every field:
    // the film fields only, quoted where a spreadsheet needs it.
    void copyAsTabSeparatedUtf8_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("block") << "block"
                               << QByteArray("Солярис\tФантастика\t1972\nСталкер\t\t1979\n");
        QTest::newRow("current cell only") << "cell" << QByteArray("Тарковский\n");
        QTest::newRow("Ctrl+A") << "all"
                                << QByteArray(
                                       "Солярис\tФантастика\t1972\t166\tТарковский\t5\n"
                                       "\"Ста\"\"лкер\tи\"\t\t1979\t163\t\t№1\n");
        // With only the matching rows shown, Ctrl+A takes the shown films
        // alone: what it copies is what the user sees selected.
        QTest::newRow("Ctrl+A of the matching rows")
            << "all shown" << QByteArray("Сталкер\t\t1979\t163\t\t№1\n");
    }
    void copyAsTabSeparatedUtf8() {
        QFETCH(QString, what);
        QFETCH(QByteArray, utf8);
        ModalScript script;
        QString copied;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            if (what == "block") SelectBlock(g, 1, 1, 3, 2);
            if (what == "cell") g->setCurrentIndex(g->model()->index(0, 4));
            if (what == "all") {
                QVERIFY(g->SetCells(1, 2, "Ста\"лкер\tи"));
                QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
            }
            if (what == "all shown") {
                f->FindClick();
                f->Finder()->TextField()->setText("сталкер");
                f->Finder()->OnlyMatchesBox()->setChecked(true);
                FocusGrid(f);
                QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
            }
            QGuiApplication::clipboard()->setText("old");
            QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(copied.toUtf8(), utf8);
        if (what != "all") QCOMPARE(ReadBytes(ListPath()), kTwoFilms);
    }

    // A spreadsheet's block with CR LF line ends and one at the very end,
    // a row wider than the fields right of the current cell, an emoji and an
    // accented letter, pasted at column 4 of the last row; then saved.
    void pasteSpreadsheetBlock_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QStringList>("notes");
        const QByteArray film1(kTwoFilms.left(kTwoFilms.indexOf("\xD1\xF2\xE0\xEB")));
        const QByteArray tail = "\r\n\r\n\r\nC\r\nD\r\nE\r\n\r\n\r\n\r\nx\r\ne\r\n\r\n";
        QTest::newRow("new list") << int(OpenMode::kCreate)
                                  << QStringList{"1||||А|Б|", "2||||C|D|E", "3||||x|e|"}
                                  << QByteArray("\r\n\r\n\r\n\xC0\r\n\xC1\r\n\r\n") + tail
                                  << QStringList{"Часть текста", "Изменено ячеек: 2.",
                                                 "Столбцы правее последнего не вставлены."};
        QTest::newRow("open for reading")
            << int(OpenMode::kRead) << QStringList{kTwoFilmRows[0], "2|Сталкер||1979|А|Б|№1"}
            << kTwoFilms
            // Only the first line is pasted, which holds nothing to change.
            << QStringList{"Строки ниже последней не вставлены."};
        QTest::newRow("open for editing")
            << int(OpenMode::kEdit)
            << QStringList{kTwoFilmRows[0], "2|Сталкер||1979|А|Б|№1", "3||||C|D|E", "4||||x|e|"}
            << film1 + "\xD1\xF2\xE0\xEB\xEA\xE5\xF0\r\n\r\n1979\r\n\xC0\r\n\xC1\r\n\xB9\x31\r\n" +
                   tail
            << QStringList{"Часть текста", "Изменено ячеек: 2.",
                           "Столбцы правее последнего не вставлены."};
    }
    void pasteSpreadsheetBlock() {
        QFETCH(int, mode);
        QFETCH(QStringList, rows);
        QFETCH(QByteArray, saved);
        QFETCH(QStringList, notes);
        const QString path = mode == OpenMode::kCreate ? Dir().filePath("new.fff") : ListPath();
        ModalScript script;
        QStringList shown;
        QString note;
        int steps = 0;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(g->RowCount() - 2, 3));
            QGuiApplication::clipboard()->setText(
                QString::fromUtf8("А\tБ\r\nC\tD\tE\tF\tG\r\n😀x\té\r\n"));
            note = g->PasteBlock();
            shown = GridRows(g);
            steps = g->History()->count();
            if (f->BitBtn1->isVisible()) f->BitBtn1->click();
        });
        if (mode == OpenMode::kCreate) script.AcceptFile(path);
        Form1->openf(mode == OpenMode::kCreate ? QString() : path, quint8(mode));
        QVERIFY_SCRIPT(script);
        QCOMPARE(shown, rows);
        QCOMPARE(steps, 1);
        for (const QString& n : notes) QVERIFY2(note.contains(n), qPrintable(note));
        if (mode == OpenMode::kRead) {
            QVERIFY2(!note.contains("Часть") && !note.contains("Столбцы"), qPrintable(note));
        } else {
            QVERIFY2(!note.contains("Строки"), qPrintable(note));
        }
        QCOMPARE(ReadBytes(path), saved);
    }

    // Letters without a plain form keep their Latin spelling; the note names
    // every kind of change in the block, not only the first field's.
    void pasteSpellsLettersAndTellsEveryChange() {
        QToolTip::hideText();
        TStringGrid grid;
        QVERIFY2(ShowGrid(grid), "the grid's window must become active");
        QGuiApplication::clipboard()->setText(QString::fromUtf8(
            "Łódź\tß\tĐorđe\r\nØ\tÆ\tŒ\r\n\xF0\x9F\x98\x80x\t\"a\r\nb\"\tok\r\n"));
        const QString note = grid.PasteBlock();
        QCOMPARE(RowFields(grid, 1), "Lodz|ss|Dorde|||");
        QCOMPARE(RowFields(grid, 2), "O|AE|OE|||");
        QCOMPARE(RowFields(grid, 3), "x|a b|ok|||");
        for (const QString& part : QStringList{
                 "Часть текста изменена: ", "переводы строк заменены пробелами",
                 "знаки заменены простыми, «Ł» → «L», «ó» → «o», «ź» → «z» и другие",
                 "опущены знаки, которых нет в кодировке файла («😀»)", "Изменено ячеек: 8."}) {
            QVERIFY2(note.contains(part), qPrintable(note));
        }
        QTRY_VERIFY2(QToolTip::isVisible(), "the note is shown at the cell");
        QCOMPARE(QToolTip::text(), note);
        // Below the block, leaving the cells it speaks of in view.
        const QWidget* label = nullptr;
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "qtooltip_label" && w->isVisible()) label = w;
        }
        QVERIFY2(label, "the note is a tooltip");
        const QRect lastRow = grid.visualRect(grid.model()->index(2, 2));
        const int blockFoot = grid.viewport()->mapToGlobal(lastRow.bottomLeft()).y();
        QVERIFY2(label->geometry().top() > blockFoot,
                 qPrintable(QStringLiteral("note at y %1, block ends at %2")
                                .arg(label->geometry().top())
                                .arg(blockFoot)));
    }

    // A paste's note goes when the next paste or a move starts: it would
    // stand next to cells it does not speak of.
    void noteGoesWhenTheNextStarts_data() {
        QTest::addColumn<QString>("next");
        QTest::newRow("clean paste") << "paste";
        QTest::newRow("Down") << "down";
        QTest::newRow("Ctrl+End") << "end";
    }
    void noteGoesWhenTheNextStarts() {
        QFETCH(QString, next);
        QToolTip::hideText();
        TStringGrid grid;
        QVERIFY2(ShowGrid(grid), "the grid's window must become active");
        QGuiApplication::clipboard()->setText("Amélie\tÆon\nx\ty\n");
        QVERIFY2(!grid.PasteBlock().isEmpty(), "the first paste changed letters");
        QTRY_VERIFY2(QToolTip::isVisible(), "the first paste's note is shown");
        if (next == "paste") {
            // Over the same cells, without a move: only the paste takes the
            // note away.
            QGuiApplication::clipboard()->setText("Солярис\t1972\n");
            QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(RowFields(grid, 1), "Солярис|1972||||");
        }
        if (next == "down") QTest::keyClick(&grid, Qt::Key_Down);
        if (next == "end") QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY2(!QToolTip::isVisible(), "the note is gone");
    }

    // Ctrl+C offers an HTML table beside the tab-separated text, as
    // spreadsheets do, with the markup's own characters escaped.
    void copyOffersHtmlBesideText() {
        TStringGrid grid;
        QVERIFY2(ShowGrid(grid), "the grid's window must become active");
        QVERIFY(grid.SetCells(1, 1, "<&>\"") && grid.SetCells(2, 1, "Солярис"));
        grid.selectionModel()->select(
            QItemSelection(grid.model()->index(0, 0), grid.model()->index(0, 1)),
            QItemSelectionModel::ClearAndSelect);
        QGuiApplication::clipboard()->setText("old");
        QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY2(data, "the clipboard holds the copy");
        const QStringList formats = data->formats();
        QVERIFY2(formats.contains("text/plain") && formats.contains("text/html"),
                 qPrintable(formats.join(", ")));
        QCOMPARE(data->text(), "\"<&>\"\"\"\tСолярис\n");
        const QString html = data->html();
        QVERIFY2(html.contains("<table>") &&
                     html.contains("<tr><td>&lt;&amp;&gt;&quot;</td><td>Солярис</td></tr>") &&
                     html.contains("charset=utf-8"),
                 qPrintable(html));
    }

    // A paste that finds both takes the tab-separated text, never the HTML.
    void pasteTakesTextBesideHtml() {
        TStringGrid grid;
        QVERIFY2(ShowGrid(grid), "the grid's window must become active");
        auto* data = new QMimeData;
        data->setText("a\tb\n");
        data->setHtml("<table><tr><td>X</td><td>Y</td></tr></table>");
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(RowFields(grid, 1), "a|b||||");
    }

    // A clipboard holding HTML alone pastes its first table by the rules of
    // the tab-separated text: entities undone, a cell's line breaks made
    // spaces and told, a cell spanning columns in its first one, headings
    // as a row; HTML without a table gives its lines. The table window
    // saves what was pasted.
    void pasteHtmlAlone_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("rows");  // the grid's rows after it
        QTest::addColumn<QString>("note");      // a part the note must hold, or none
        QTest::newRow("spreadsheet's table")
            << "<html><head><meta charset=\"utf-8\"></head><body><table>"
               "<tr><td>Сталкер</td><td>драма</td><td>1979</td></tr>"
               "<tr><td>Солярис &amp; &laquo;Зеркало&raquo;</td><td>фантастика</td></tr>"
               "</table></body></html>"
            << QStringList{"1|Сталкер|драма|1979|||", "2|Солярис & «Зеркало»|фантастика||||"} << "";
        QTest::newRow("line breaks and a spanning cell")
            << "<table><tr><td colspan=\"2\">Брат<br>2</td><td>2000</td></tr></table>"
            << QStringList{"1|Брат 2||2000|||"} << "переводы строк заменены пробелами";
        QTest::newRow("headings and markup")
            << "<table><thead><tr><th>Название</th></tr></thead>"
               "<tbody><tr><td><b>Ёлки</b> <i>2</i></td></tr></tbody></table>"
            << QStringList{"1|Название|||||", "2|Ёлки 2|||||"} << "";
        QTest::newRow("quotes in a cell")
            << "<table><tr><td>\"Брат\"</td><td>a \"b\"</td></tr></table>"
            << QStringList{"1|\"Брат\"|a \"b\"||||"} << "";
        QTest::newRow("the first of two tables")
            << "<p>Фильмы</p><table><tr><td>А</td></tr></table><table><tr><td>Б</td></tr></table>"
            << QStringList{"1|А|||||"} << "";
        QTest::newRow("no table: its lines")
            << "<p>Сталкер</p><p>Солярис</p>" << QStringList{"1|Сталкер|||||", "2|Солярис|||||"}
            << "";
    }
    void pasteHtmlAlone() {
        QFETCH(QString, html);
        QFETCH(QStringList, rows);
        QFETCH(QString, note);
        const QString path = Dir().filePath("html.fff");
        ModalScript script;
        QStringList shown;
        QString told;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 0));
            auto* data = new QMimeData;
            data->setHtml(html);
            QGuiApplication::clipboard()->setMimeData(data);
            told = g->PasteBlock();
            shown = GridRows(g);
            f->BitBtn1->click();
        });
        script.AcceptFile(path);
        Form1->openf(QString(), OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(shown, rows);
        if (note.isEmpty()) {
            QVERIFY2(!told.contains("Часть текста"), qPrintable(told));
        } else {
            QVERIFY2(told.contains(note), qPrintable(told));
        }
        QByteArray expected;
        for (const QString& r : rows) {
            for (const QString& field : r.split(u'|').mid(1)) {
                expected += QByteArray::fromStdString(
                                table::EncodeCp1251(field.toStdU16String()).value_or("?")) +
                            "\r\n";
            }
        }
        QCOMPARE(ReadBytes(path), expected);
    }

    // A paste of thousands of rows is one change for the views, and so are
    // its undo and redo: one dataChanged for the block, one insertion or
    // removal for the appended rows.
    void pasteIsOneModelChange() {
        TStringGrid grid;
        grid.FilmModel()->Initialise();
        QString block;
        for (int i = 0; i < 5000; ++i) block += QString("Фильм %1\tДрама\t1999\r\n").arg(i);
        QGuiApplication::clipboard()->setText(block);
        grid.setCurrentIndex(grid.model()->index(0, 0));
        QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(grid.model(), &QAbstractItemModel::rowsRemoved);
        grid.PasteBlock();
        QCOMPARE(grid.RowCount(), 5001);
        QCOMPARE(grid.Cells(1, 5000), "Фильм 4999");
        QCOMPARE(grid.Cells(0, 5000), "5000");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        grid.History()->undo();
        QCOMPARE(grid.RowCount(), 2);
        QCOMPARE(grid.Cells(1, 1), "");
        QCOMPARE(changed.count(), 2);
        QCOMPARE(removed.count(), 1);
        grid.History()->redo();
        QCOMPARE(grid.Cells(2, 3000), "Драма");
        QCOMPARE(changed.count(), 3);
        QCOMPARE(inserted.count(), 2);
    }

    // A block running past the row limit appends up to it and says so.
    void pasteStopsAtTheRowLimit() {
        ModalScript script;
        int rowCount = 0;
        QString note;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            g->FilmModel()->LowerRowLimit(3);
            g->setCurrentIndex(g->model()->index(0, 0));
            QGuiApplication::clipboard()->setText("a\nb\nc\nd\ne\n");
            note = g->PasteBlock();
            rowCount = g->RowCount();
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(rowCount, 4);
        QVERIFY2(note.contains("Строки сверх предела таблицы не вставлены."), qPrintable(note));
    }
};

QTEST_MAIN(TableBlocksTest)
#include "tst_tableblocks.moc"

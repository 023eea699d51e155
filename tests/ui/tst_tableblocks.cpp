// Blocks between the table window and spreadsheets: copy as tab-separated
// UTF-8, Ctrl+A, and paste of a spreadsheet's block into each mode, with the
// saved bytes checked.
#include <QClipboard>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include "UiTestSupport.h"

namespace {

// Selects the block of film fields (c0, r0)–(c1, r1), table coordinates.
void SelectBlock(TStringGrid* g, int c0, int r0, int c1, int r1) {
    const QModelIndex first = g->model()->index(r0 - 1, c0 - 1);
    g->setCurrentIndex(first);
    g->selectionModel()->select(QItemSelection(first, g->model()->index(r1 - 1, c1 - 1)),
                                QItemSelectionModel::ClearAndSelect);
}

}  // namespace

class TableBlocksTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        list_ = std::make_unique<ListInWindows>(kTwoFilms);
        QVERIFY2(list_->dir.isValid(), "a temporary folder is needed");
    }
    void cleanup() { list_.reset(); }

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
            QGuiApplication::clipboard()->setText("old");
            QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(copied.toUtf8(), utf8);
        if (what != "all") QCOMPARE(ReadBytes(list_->path), kTwoFilms);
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
        const QString path =
            mode == OpenMode::kCreate ? list_->dir.filePath("new.fff") : list_->path;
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
            steps = g->history()->count();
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

    // A paste of thousands of rows is one change for the views, and so are
    // its undo and redo: one dataChanged for the block, one insertion or
    // removal for the appended rows.
    void pasteIsOneModelChange() {
        TStringGrid grid;
        grid.filmModel()->Initialise();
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
        grid.history()->undo();
        QCOMPARE(grid.RowCount(), 2);
        QCOMPARE(grid.Cells(1, 1), "");
        QCOMPARE(changed.count(), 2);
        QCOMPARE(removed.count(), 1);
        grid.history()->redo();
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
            g->filmModel()->LowerRowLimit(3);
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

  private:
    std::unique_ptr<ListInWindows> list_;
};

QTEST_MAIN(TableBlocksTest)
#include "tst_tableblocks.moc"

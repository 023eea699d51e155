// The paste's plan on its own: which fields a block writes, what it keeps,
// how many rows it appends and what its note says, from a table and the
// clipboard's lines, with no grid.
#include <QtTest>
#include <string>

#include "base/CellCodec.h"
#include "grid/PastePlan.h"
#include "model/FilmTable.h"
#include "query/CellBlock.h"

namespace {

// `count` rows of `width` fields of `t` from (`col`, `row`), each row
// "a|b|c", rows joined by ";".
QString BlockText(const table::FilmTable& t, int col, int row, int width, int count) {
    // For the numbered table, column 2, row 1, width 2 and count 2 give "2,1|3,1;2,2|3,2".
    QStringList rows;
    for (int r = row; r < row + count; ++r) {
        QStringList cells;
        for (int c = col; c < col + width; ++c) cells << DecodeCell(t.Cells(c, r));
        rows << cells.join('|');
    }
    return rows.join(';');
}

// A table of `dataRows` rows whose field (c, r) holds "c,r".
table::FilmTable NumberedTable(int dataRows, int rowLimit) {
    table::FilmTable t;
    // The limit counts data rows without the heading: a limit of 3 leaves a table of two data rows
    // room for one more.
    t.LowerRowLimit(rowLimit);
    // The row count includes the heading row, so two data rows make 3.
    t.SetRowCount(dataRows + 1);
    for (int r = 1; r <= dataRows; ++r) {
        for (int c = 1; c < table::FilmTable::kColCount; ++c) {
            t.SetCells(c, r, std::to_string(c) + "," + std::to_string(r));
        }
    }
    return t;
}

}  // namespace

class PastePlanTest : public QObject {
    Q_OBJECT

  private slots:
    void plansTheBlock_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("rowsAddable");
        QTest::addColumn<int>("rowLimit");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("note");
        // The table has two data rows; its fields hold "column,row".
        QTest::newRow("fits") << "a\tb\nc\td\n"
                              << 2 << 1 << true << 100 << 2 << 2 << 0 << "2,1|3,1;2,2|3,2"
                              << "a|b;c|d"
                              << "";
        QTest::newRow("rows appended where rows may be added")
            << "a\nb\nc\n"
            << 1 << 2 << true << 100 << 3 << 1 << 2 << "1,2"
            << "a;b;c"
            << "";
        QTest::newRow("rows below the last left out when opened for reading")
            << "a\nb\nc\n"
            << 1 << 2 << false << 100 << 1 << 1 << 0 << "1,2"
            << "a"
            << "Строки ниже последней не вставлены.";
        QTest::newRow("rows appended up to the row limit")
            << "a\nb\nc\nd\n"
            << 1 << 2 << true << 3 << 2 << 1 << 1 << "1,2"
            << "a;b"
            << "Строки сверх предела таблицы не вставлены.";
        QTest::newRow("columns past the last left out")
            << "a\tb\tc\n"
            << 5 << 1 << true << 100 << 1 << 2 << 0 << "5,1|6,1"
            << "a|b"
            << "Столбцы правее последнего не вставлены.";
        QTest::newRow("a short line keeps the cells after it")
            << "a\tb\nc\n"
            << 1 << 1 << true << 100 << 2 << 2 << 0 << "1,1|2,1;1,2|2,2"
            << "a|b;c|2,2"
            << "";
        QTest::newRow("one field fitted")
            << "Amélie\tb\n"
            << 1 << 1 << true << 100 << 1 << 2 << 0 << "1,1|2,1"
            << "Amelie|b"
            << "Часть текста изменена: знаки заменены простыми, «é» → «e».";
        QTest::newRow("fields fitted are counted, notes in order")
            << "é\tß\tx\n"
            << 5 << 2 << false << 100 << 1 << 2 << 0 << "5,2|6,2"
            << "e|ss"
            << "Часть текста изменена: знаки заменены простыми, «é» → «e», «ß» → «ss». "
               "Изменено ячеек: 2.\n"
               "Столбцы правее последнего не вставлены.";
        // The code page's other Cyrillic letters, whose bytes are not "А"'s
        // plus their distance from it in Unicode.
        QTest::newRow("Cyrillic letters outside А–я kept")
            << "Ёё Ђђ Єє Іі Її Ўў Џџ Ґґ Аа Яя\n"
            << 1 << 1 << true << 100 << 1 << 1 << 0 << "1,1"
            << "Ёё Ђђ Єє Іі Її Ўў Џџ Ґґ Аа Яя"
            << "";
    }
    void plansTheBlock() {
        QFETCH(QString, clipboard);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(bool, rowsAddable);
        QFETCH(int, rowLimit);
        table::FilmTable t = NumberedTable(2, rowLimit);
        const std::u16string_view text = Utf16(clipboard);
        const PastePlan plan = PlanPaste(t, text, col, row, rowsAddable);
        QCOMPARE(plan.col, col);
        QCOMPARE(plan.row, row);
        QTEST(plan.count, "count");
        QTEST(plan.width, "width");
        QTEST(plan.added, "added");
        QCOMPARE(int(plan.after.size()), plan.count);
        // Planned, nothing shows yet.
        QCOMPARE(t.RowCount(), 3);
        QTEST(BlockText(t, col, row, plan.width, plan.count - plan.added), "before");
        for (int i = 0; i < plan.added; ++i) t.AddRow();
        t.PutRows(row, plan.after);
        QTEST(BlockText(t, col, row, plan.width, plan.count), "after");
        QTEST(plan.note, "note");
        QVERIFY2(plan.WritesAny(), "every case writes something");
        // The same block from the clipboard's UTF-8 bytes, as the grid
        // pastes it.
        const QByteArray utf8 = clipboard.toUtf8();
        table::FilmTable fromBytes = NumberedTable(2, rowLimit);
        const PastePlan bytesPlan =
            PlanPasteUtf8(fromBytes, std::string_view(utf8.constData(), std::size_t(utf8.size())),
                          col, row, rowsAddable);
        QTEST(bytesPlan.count, "count");
        QTEST(bytesPlan.width, "width");
        QTEST(bytesPlan.added, "added");
        QCOMPARE(int(bytesPlan.after.size()), bytesPlan.count);
        for (int i = 0; i < bytesPlan.added; ++i) fromBytes.AddRow();
        fromBytes.PutRows(row, bytesPlan.after);
        QTEST(BlockText(fromBytes, col, row, bytesPlan.width, bytesPlan.count), "after");
        QTEST(bytesPlan.note, "note");
    }

    // The clipboard's UTF-8 bytes read a block of rows at a time give the
    // plan its UTF-16 text gives, whatever the block's size: quoted fields
    // over several lines, a quote never closed (kept as typed, though a
    // later line holds a quote), CR LF, a lone CR, a tab at the very end,
    // letters of two and three bytes, and rows past the table's limit.
    void utf8BytesPlanAsTheirText_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("plain rows") << "Солярис\tдрама\n€uro\tb\nc\td\n";
        QTest::newRow("quoted over lines") << "\"a\nb\"\tc\n\"d\"\"e\"\tf\ng\n";
        QTest::newRow("a quote never closed") << "\"a\tb\nc\td\ne\n";
        QTest::newRow("closed on a later line") << "\"a\tb\nc\"\td\ne\n";
        QTest::newRow("CR LF and a lone CR") << "a\tb\r\nc\rd\te\r\n";
        QTest::newRow("tab at the very end") << "a\tb\nc\t";
        QTest::newRow("no line end at the end") << "a\nb\nc";
        QTest::newRow("past the row limit") << QString("x\ty\n").repeated(150);
    }
    void utf8BytesPlanAsTheirText() {
        QFETCH(QString, clipboard);
        const QByteArray utf8 = clipboard.toUtf8();
        table::FilmTable whole = NumberedTable(2, 100);
        const PastePlan expected = PlanPaste(whole, Utf16(clipboard), 2, 1, true);
        for (int i = 0; i < expected.added; ++i) whole.AddRow();
        whole.PutRows(1, expected.after);
        const QString wanted = BlockText(whole, 2, 1, expected.width, expected.count);
        for (const std::size_t block :
             {std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(1) << 20}) {
            table::FilmTable t = NumberedTable(2, 100);
            const PastePlan plan = PlanPasteUtf8(
                t, std::string_view(utf8.data(), std::size_t(utf8.size())), 2, 1, true, block);
            const QString at = QString("blocks of %1 bytes").arg(block);
            QVERIFY2(plan.count == expected.count && plan.width == expected.width &&
                         plan.added == expected.added && plan.note == expected.note,
                     qPrintable(at + QString(": %1 rows, %2 wide, %3 added, note \"%4\"")
                                         .arg(plan.count)
                                         .arg(plan.width)
                                         .arg(plan.added)
                                         .arg(plan.note)));
            for (int i = 0; i < plan.added; ++i) t.AddRow();
            t.PutRows(1, plan.after);
            const QString got = BlockText(t, 2, 1, plan.width, plan.count);
            QVERIFY2(got == wanted, qPrintable(at + ": " + got + " instead of " + wanted));
        }
    }

    // A clipboard without text writes nothing.
    void emptyTextWritesNothing() {
        table::FilmTable t = NumberedTable(2, 100);
        // Position, limit and permission would all allow a write here, so the missing text alone
        // makes the plan empty.
        const PastePlan plan = PlanPaste(t, u"", 1, 1, true);
        QVERIFY2(!plan.WritesAny(), "no field to write");
        QCOMPARE(plan.note, QString());
    }
};

QTEST_MAIN(PastePlanTest)
#include "tst_pasteplan.moc"

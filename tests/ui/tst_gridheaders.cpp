// The table's headings and row numbers as a screen reader reaches them: a
// cell's column and row headers, asked of the cell itself and the way the
// AT-SPI bridge asks the table for them (through row 0 and column 0).
#include <QAccessible>
#include <QtTest>

#include "ListWindowTest.h"
#include "UiTestSupport.h"

namespace {

// The name of the first of `cells`, or "none".
QString FirstName(const QList<QAccessibleInterface*>& cells) {
    return cells.isEmpty() || !cells.first() ? QStringLiteral("none")
                                             : cells.first()->text(QAccessible::Name);
}

}  // namespace

class GridHeadersTest : public ListWindowTest {
    Q_OBJECT

  public:
    GridHeadersTest() : ListWindowTest(kTwoFilms) {}

  private slots:
    // Each cell of the table: its text, the header of its column and the
    // header of its row, as the cell gives them and as a reader over AT-SPI
    // gets them (the column's header through the cell at row 0 of that
    // column, the row's through the cell at column 0 of that row).
    void cellsNameTheirHeaders_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("columnHeader");
        QTest::addColumn<QString>("rowHeader");
        QTest::newRow("year of film 2") << 2 << 3 << "1979"
                                        << "Год"
                                        << "2";
        QTest::newRow("title of film 1") << 1 << 1 << "Солярис"
                                         << "Название"
                                         << "1";
        QTest::newRow("empty genre") << 2 << 2 << ""
                                     << "Жанр"
                                     << "2";
        QTest::newRow("last column") << 2 << 6 << "№1"
                                     << "Оценка"
                                     << "2";
        QTest::newRow("a film's number") << 1 << 0 << "1"
                                         << "№"
                                         << "1";
        QTest::newRow("a heading") << 0 << 3 << "Год"
                                   << "Год"
                                   << "none";
        QTest::newRow("the corner") << 0 << 0 << "№"
                                    << "№"
                                    << "none";
    }
    void cellsNameTheirHeaders() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(QString, columnHeader);
        QFETCH(QString, rowHeader);
        ModalScript script;
        QStringList heard;
        InTableWindow(script, [&](TForm2* f) {
            QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f->StringGrid1);
            QVERIFY2(grid && grid->tableInterface(), "the grid is a table");
            QAccessibleTableInterface* table = grid->tableInterface();
            QAccessibleInterface* cell = table->cellAt(row, col);
            QVERIFY2(cell && cell->tableCellInterface(), "the cell is a table cell");
            QAccessibleTableCellInterface* place = cell->tableCellInterface();
            heard << cell->text(QAccessible::Name) << FirstName(place->columnHeaderCells())
                  << FirstName(place->rowHeaderCells());
            QAccessibleInterface* top = table->cellAt(0, col);
            QAccessibleInterface* left = table->cellAt(row, 0);
            QVERIFY2(top && top->tableCellInterface() && left && left->tableCellInterface(),
                     "row 0 and column 0 are table cells");
            heard << FirstName(top->tableCellInterface()->columnHeaderCells())
                  << FirstName(left->tableCellInterface()->rowHeaderCells());
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(heard, (QStringList{text, columnHeader, rowHeader, columnHeader, rowHeader}));
    }

    // The row headers follow the rows shown: after a row is added its number
    // is there, and a header is one of the table's own cells (a reader finds
    // it among the table's children).
    void headersAreTheTablesOwnCells() {
        ModalScript script;
        QStringList heard;
        InTableWindow(script, [&](TForm2* f) {
            f->Button1->click();
            QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f->StringGrid1);
            QAccessibleTableInterface* table = grid ? grid->tableInterface() : nullptr;
            QVERIFY2(table, "the grid is a table");
            QAccessibleInterface* left = table->cellAt(3, 0);
            QVERIFY2(left && left->tableCellInterface(), "row 3's number is a cell");
            const QList<QAccessibleInterface*> headers =
                left->tableCellInterface()->rowHeaderCells();
            QVERIFY2(!headers.isEmpty(), "row 3 has a header");
            heard << headers.first()->text(QAccessible::Name)
                  << QString::number(grid->indexOfChild(headers.first()));
            QAccessibleInterface* top = table->cellAt(0, 5);
            const QList<QAccessibleInterface*> columns =
                top->tableCellInterface()->columnHeaderCells();
            QVERIFY2(!columns.isEmpty(), "column 5 has a header");
            heard << columns.first()->text(QAccessible::Name)
                  << QString::number(grid->indexOfChild(columns.first()))
                  << (columns.first()->role() == QAccessible::ColumnHeader ? "column header"
                                                                           : "other role");
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(heard, (QStringList{"3", "21", "Режиссер", "5", "column header"}));
    }
};

QTEST_MAIN(GridHeadersTest)
#include "tst_gridheaders.moc"

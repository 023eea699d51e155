// Removing rows in the table window: the current film's row or a block's
// rows, with and without "только совпадающие строки", by Ctrl+Delete and by
// the context menu; one undo step; the list saved without them.
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "ListWindowTest.h"
#include "UiTestSupport.h"
#include "grid/RowFilter.h"
#include "windows/FindBox.h"

namespace {

// Four films, each its six fields "|"-joined.
const QStringList kFilms = {"Солярис|Фантастика|1972|166|Тарковский|5", "Сталкер||1979|163||4",
                            "Зеркало|Драма|1975|106|Тарковский|5",
                            "Брат|Боевик|1997|96|Балабанов|4"};

// `films` as GridRows shows them: numbered 1, 2, ...
QStringList Numbered(const QStringList& films) {
    QStringList rows;
    for (int i = 0; i < films.size(); ++i) rows << QString::number(i + 1) + '|' + films[i];
    return rows;
}

QAction* MenuItem(TForm2* f, const QString& text) {
    for (QAction* a : f->PopupMenu1->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

}  // namespace

class DeleteRowsTest : public ListWindowTest {
    Q_OBJECT

  public:
    DeleteRowsTest() : ListWindowTest(FilmFile(kFilms)) {}

  private slots:
    void deleteUndoRedoSave_data() {
        QTest::addColumn<QString>("filter");    // the find box's text, "" for none
        QTest::addColumn<int>("current");       // shown row made current
        QTest::addColumn<QList<int>>("block");  // shown rows: top, bottom, top, ...; none
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("current row")
            << "" << 1 << QList<int>{} << false << QStringList{kFilms[0], kFilms[2], kFilms[3]};
        QTest::newRow("first row by the menu")
            << "" << 0 << QList<int>{} << true << QStringList{kFilms[1], kFilms[2], kFilms[3]};
        QTest::newRow("last row") << "" << 3 << QList<int>{} << false
                                  << QStringList{kFilms[0], kFilms[1], kFilms[2]};
        QTest::newRow("block") << "" << 1 << QList<int>{1, 2} << false
                               << QStringList{kFilms[0], kFilms[3]};
        QTest::newRow("two blocks")
            << "" << 0 << QList<int>{0, 0, 2, 2} << true << QStringList{kFilms[1], kFilms[3]};
        QTest::newRow("filter, current") << "Тарковский" << 1 << QList<int>{} << false
                                         << QStringList{kFilms[0], kFilms[1], kFilms[3]};
        // The block covers both rows shown; the hidden one between stays.
        QTest::newRow("filter, block")
            << "Тарковский" << 0 << QList<int>{0, 1} << false << QStringList{kFilms[1], kFilms[3]};
        // A list always has a row: an empty one, numbered 1.
        QTest::newRow("every row") << "" << 0 << QList<int>{0, 3} << false << QStringList{"|||||"};
        QTest::newRow("every row shown")
            << "Брат" << 0 << QList<int>{} << true << QStringList{kFilms[0], kFilms[1], kFilms[2]};
    }

    // The rows go at once, come back with one Ctrl+Z where they were, go
    // again with Ctrl+Y, and Save writes the list without them.
    void deleteUndoRedoSave() {
        QFETCH(QString, filter);
        QFETCH(int, current);
        QFETCH(QList<int>, block);
        QFETCH(bool, byMenu);
        QFETCH(QStringList, left);
        ModalScript script;
        QStringList deleted, undone, redone;
        bool menuItem = false;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            if (!filter.isEmpty()) {
                f->FindClick();
                f->Finder()->TextField()->setText(filter);
                f->Finder()->OnlyMatchesBox()->setChecked(true);
                QTRY_VERIFY_WITH_TIMEOUT(!g->Filter()->Searching(), 10000);
            }
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(current, 1));
            // Without a block the current cell alone says which row.
            if (block.isEmpty()) g->selectionModel()->clearSelection();
            for (int i = 0; i + 1 < block.size(); i += 2) {
                g->selectionModel()->select(QItemSelection(g->model()->index(block[i], 0),
                                                           g->model()->index(block[i + 1], 2)),
                                            QItemSelectionModel::Select);
            }
            QAction* item = MenuItem(f, "удалить строку");
            menuItem = item && item->isVisible();
            if (byMenu && item) {
                item->trigger();
            } else {
                QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
            }
            deleted = GridRows(g);
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            undone = GridRows(g);
            QTest::keyClick(g, Qt::Key_Y, Qt::ControlModifier);
            redone = GridRows(g);
            f->BitBtn1->click();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QVERIFY2(menuItem, "the context menu has a visible \"удалить строку\"");
        QCOMPARE(deleted, Numbered(left));
        QVERIFY2(undone == Numbered(kFilms), "one undo puts every row back in its place");
        QCOMPARE(redone, Numbered(left));
        QCOMPARE(ReadBytes(ListPath()), FilmFile(left));
    }

    // A list open for reading keeps its rows: the key does nothing and the
    // menu has no such item.
    void readOnlyKeepsRows() {
        ModalScript script;
        QStringList rows;
        bool menuItem = true;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(1, 1));
            QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
            f->DeleteRowsClick();
            rows = GridRows(g);
            QAction* item = MenuItem(f, "удалить строку");
            menuItem = item && item->isVisible();
        });
        Form1->openf(ListPath(), OpenMode::kRead);
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows, Numbered(kFilms));
        QVERIFY2(!menuItem, "no \"удалить строку\" open for reading");
        QCOMPARE(ReadBytes(ListPath()), FilmFile(kFilms));
    }

    // Removed rows keep their place in the history among other steps: an
    // edit made after them is undone first, then the rows come back.
    void undoAfterLaterEdit() {
        ModalScript script;
        QStringList afterFirstUndo, afterSecondUndo;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 1));
            QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
            g->FilmModel()->setData(g->model()->index(0, 1), "Триллер");
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            afterFirstUndo = GridRows(g);
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            afterSecondUndo = GridRows(g);
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(afterFirstUndo, Numbered({kFilms[1], kFilms[2], kFilms[3]}));
        QCOMPARE(afterSecondUndo, Numbered(kFilms));
    }
};

QTEST_MAIN(DeleteRowsTest)
#include "tst_deleterows.moc"

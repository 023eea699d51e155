// "Найти повторы" in the table window: only the films there more than once,
// grouped, with their numbers and a note of how many; deleting one of them
// and undoing it; the list saved; a sort while they show; the find box's
// filter and the repeats one at a time; every row shown again on leaving.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "UiTestSupport.h"
#include "grid/FilmGridModel.h"
#include "grid/RowFilter.h"
#include "windows/FindBox.h"
#include "windows/RepeatsView.h"

namespace {

// Twelve films, each its six fields "|"-joined: four films there twice,
// written with other case, "ё" for "е" and other spaces, among films there
// once, a film of one title in another year, and two blank rows.
const QStringList kFilms = {
    "Солярис|Фантастика|1972|166|Тарковский|5",  // 1
    "Сталкер||1979|163||4",                      // 2
    "Ёлки|Комедия|2010|90|Бекмамбетов|3",        // 3
    "  солярис |Драма|1972|||",                  // 4
    "Брат|Боевик|1997|96|Балабанов|4",           // 5
    "елки|Комедия|2010|||",                      // 6
    "|||||",                                     // 7
    "СТАЛКЕР||1979|||",                          // 8
    "Солярис||2002|99|Содерберг|3",              // 9
    "|||||",                                     // 10
    "Белое  солнце пустыни|Вестерн|1970|||",     // 11
    "Белое солнце   пустыни||1970|||",           // 12
};

// Films of `films` by their numbers (from 1) as the grid shows them, each
// with the number it has in `films`.
QStringList Rows(const QStringList& films, const QList<int>& numbers) {
    QStringList rows;
    for (const int n : numbers) rows << QString::number(n) + '|' + films[n - 1];
    return rows;
}

// What the grid shows now: the number and six fields of each shown row.
QStringList Shown(const TStringGrid* grid) {
    QStringList rows;
    for (int r = 1; r < grid->ShownRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->ColCount(); ++c) cells << grid->ShownCells(c, r);
        rows << cells.join('|');
    }
    return rows;
}

QList<int> Numbers(int from, int to) {
    QList<int> n;
    for (int i = from; i <= to; ++i) n << i;
    return n;
}

QAction* MenuItem(TForm2* f, const QString& text) {
    for (QAction* a : f->PopupMenu1->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

// What a screen reader is told the note says.
QString AccessibleNote(TForm2* f) {
    QLabel* label = f->Repeats()->findChild<QLabel*>();
    QAccessibleInterface* a = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return a ? a->text(QAccessible::Name) : QString();
}

// The grouped rows of kFilms and the note over them.
const QList<int> kGrouped = {1, 4, 2, 8, 3, 6, 11, 12};
const QString kNote = "Повторов: 4 группы, 8 фильмов";

}  // namespace

class RepeatsTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { list_.reset(); }

    void groupedView_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("editing") << int(OpenMode::kEdit);
        QTest::newRow("reading") << int(OpenMode::kRead);
    }

    // Each group together, the groups in the order of their first films,
    // every film with its own number; the note read by a screen reader too;
    // the menu's entry ticked while they show. Open for reading they show
    // the same, and Ctrl+Delete deletes nothing.
    void groupedView() {
        QFETCH(int, mode);
        Open(FilmFile(kFilms));
        ModalScript script;
        QStringList shown, afterDelete;
        QString note, heard, description;
        bool visible = false, ticked = false, barShown = false;
        InTableWindow(script, [&](TForm2* f) {
            QAction* item = MenuItem(f, "Найти повторы");
            if (!item) return;
            visible = item->isVisible();
            item->trigger();
            ticked = item->isChecked();
            barShown = f->Repeats()->isVisible();
            shown = Shown(f->StringGrid1);
            note = f->Repeats()->Note();
            heard = AccessibleNote(f);
            description = f->StringGrid1->accessibleDescription();
            FocusGrid(f);
            QTest::keyClick(f->StringGrid1, Qt::Key_Delete, Qt::ControlModifier);
            afterDelete = Shown(f->StringGrid1);
        });
        Form1->openf(list_->path, quint8(mode));
        QVERIFY_SCRIPT(script);
        QVERIFY2(visible, "the context menu has a visible \"Найти повторы\"");
        QVERIFY2(ticked && barShown, "the entry is ticked and the note bar shown");
        QCOMPARE(shown, Rows(kFilms, kGrouped));
        QCOMPARE(note, kNote);
        QCOMPARE(heard, kNote);
        QVERIFY2(description.contains(kNote), qPrintable("the grid's description: " + description));
        if (mode == OpenMode::kRead) {
            QVERIFY2(afterDelete == shown, "a list open for reading keeps its rows");
            QCOMPARE(ReadBytes(list_->path), FilmFile(kFilms));
        }
    }

    void noteForms_data() {
        QTest::addColumn<QList<int>>("groups");  // how many films each group has
        QTest::addColumn<QString>("note");
        QTest::newRow("none") << QList<int>{} << "Повторов нет";
        QTest::newRow("1, 2") << QList<int>{2} << "Повторов: 1 группа, 2 фильма";
        QTest::newRow("1, 4") << QList<int>{4} << "Повторов: 1 группа, 4 фильма";
        QTest::newRow("1, 5") << QList<int>{5} << "Повторов: 1 группа, 5 фильмов";
        QTest::newRow("1, 11") << QList<int>{11} << "Повторов: 1 группа, 11 фильмов";
        QTest::newRow("1, 21") << QList<int>{21} << "Повторов: 1 группа, 21 фильм";
        QTest::newRow("2, 5") << QList<int>{2, 3} << "Повторов: 2 группы, 5 фильмов";
        QTest::newRow("3, 22") << QList<int>{2, 10, 10} << "Повторов: 3 группы, 22 фильма";
        QTest::newRow("5, 10") << QList<int>(5, 2) << "Повторов: 5 групп, 10 фильмов";
        QTest::newRow("11, 22") << QList<int>(11, 2) << "Повторов: 11 групп, 22 фильма";
        QTest::newRow("12, 24") << QList<int>(12, 2) << "Повторов: 12 групп, 24 фильма";
        QTest::newRow("14, 28") << QList<int>(14, 2) << "Повторов: 14 групп, 28 фильмов";
        QTest::newRow("21, 42") << QList<int>(21, 2) << "Повторов: 21 группа, 42 фильма";
        QTest::newRow("22, 44") << QList<int>(22, 2) << "Повторов: 22 группы, 44 фильма";
        QTest::newRow("111, 222") << QList<int>(111, 2) << "Повторов: 111 групп, 222 фильма";
        // Thousands apart, by a space that never breaks the line.
        QTest::newRow("1001, 2002")
            << QList<int>(1001, 2) << "Повторов: 1\u00A0001 группа, 2\u00A0002 фильма";
    }

    // The note's words take the form their numbers ask for.
    void noteForms() {
        QFETCH(QList<int>, groups);
        QFETCH(QString, note);
        QStringList films = {"Один|||||"};
        for (int g = 0; g < groups.size(); ++g) {
            for (int i = 0; i < groups[g]; ++i) films << QString("Фильм %1||2000|||").arg(g);
        }
        Open(FilmFile(films));
        ModalScript script;
        QString shownNote;
        int shownRows = -1;
        InTableWindow(script, [&](TForm2* f) {
            f->Repeats()->Start();
            shownNote = f->Repeats()->Note();
            shownRows = f->StringGrid1->ShownRowCount() - 1;
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(shownNote, note);
        QCOMPARE(shownRows, int(films.size()) - 1);
    }

    void deleteUndoSaveLeave_data() {
        QTest::addColumn<QString>("how");           // how the mode is left
        QTest::addColumn<QList<int>>("block");      // shown rows from, to; none: the current
        QTest::addColumn<QList<int>>("deleted");    // films deleted (numbers in kFilms)
        QTest::addColumn<QList<int>>("leftShown");  // films shown after it
        QTest::addColumn<QString>("leftNote");
        QTest::newRow("current film, Escape")
            << "escape" << QList<int>{} << QList<int>{4} << QList<int>{1, 2, 8, 3, 6, 11, 12}
            << "Повторов: 3 группы, 6 фильмов";
        // Rows 2 and 3 shown are films 2 and 8, apart in the list.
        QTest::newRow("two shown rows of a group, the bar's button")
            << "button" << QList<int>{2, 3} << QList<int>{2, 8} << QList<int>{1, 4, 3, 6, 11, 12}
            << "Повторов: 3 группы, 6 фильмов";
        QTest::newRow("rows of two groups, the menu")
            << "menu" << QList<int>{3, 4} << QList<int>{3, 8} << QList<int>{1, 4, 2, 6, 11, 12}
            << "Повторов: 2 группы, 4 фильма";
    }

    // Films deleted from the repeats go at once, numbers of the films below
    // moving up, and the note counts what is left; one Ctrl+Z puts them back
    // where they were; Save writes the list without them; leaving shows
    // every row, the current film still current.
    void deleteUndoSaveLeave() {
        QFETCH(QString, how);
        QFETCH(QList<int>, block);
        QFETCH(QList<int>, deleted);
        QFETCH(QList<int>, leftShown);
        QFETCH(QString, leftNote);
        Open(FilmFile(kFilms));
        QStringList left = kFilms;
        for (int i = deleted.size() - 1; i >= 0; --i) left.removeAt(deleted[i] - 1);
        // The films left shown, numbered as they are after the deletion.
        QStringList expectedAfter;
        for (const int n : leftShown) {
            const int below =
                int(std::count_if(deleted.begin(), deleted.end(), [n](int d) { return d < n; }));
            expectedAfter << QString::number(n - below) + '|' + kFilms[n - 1];
        }
        ModalScript script;
        QStringList afterDelete, afterUndo, afterRedo, afterLeave;
        QString noteAfterDelete, noteAfterUndo, current;
        bool stillOn = true, unticked = false;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->Repeats()->Start();
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(block.isEmpty() ? 1 : block[0], 1));
            if (block.isEmpty()) g->selectionModel()->clearSelection();
            if (!block.isEmpty()) {
                g->selectionModel()->select(
                    QItemSelection(g->model()->index(block[0], 0), g->model()->index(block[1], 2)),
                    QItemSelectionModel::ClearAndSelect);
            }
            QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
            afterDelete = Shown(g);
            QTRY_COMPARE(f->Repeats()->Note(), leftNote);
            noteAfterDelete = f->Repeats()->Note();
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            afterUndo = Shown(g);
            QTRY_COMPARE(f->Repeats()->Note(), kNote);
            noteAfterUndo = f->Repeats()->Note();
            QTest::keyClick(g, Qt::Key_Y, Qt::ControlModifier);
            afterRedo = Shown(g);
            f->BitBtn1->click();
            // The last film shown, film 12, which is not the last row of
            // the list.
            g->setCurrentIndex(g->model()->index(g->model()->rowCount() - 1, 0));
            current = g->currentIndex().data().toString();
            if (how == "escape") {
                FocusGrid(f);
                QTest::keyClick(g, Qt::Key_Escape);
            } else if (how == "button") {
                f->Repeats()->CloseButton()->click();
            } else {
                MenuItem(f, "Найти повторы")->trigger();
            }
            stillOn = f->Repeats()->Active() || f->Repeats()->isVisible();
            unticked = !MenuItem(f, "Найти повторы")->isChecked();
            afterLeave = Shown(g);
            // The film the keyboard was on is still the current one.
            if (g->currentIndex().data().toString() != current ||
                g->currentIndex().row() != int(left.size()) - 1) {
                current = "moved";
            }
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(afterDelete, expectedAfter);
        QCOMPARE(noteAfterDelete, leftNote);
        QCOMPARE(afterUndo, Rows(kFilms, kGrouped));
        QCOMPARE(noteAfterUndo, kNote);
        QCOMPARE(afterRedo, expectedAfter);
        QCOMPARE(ReadBytes(list_->path), FilmFile(left));
        QVERIFY2(!stillOn && unticked, "leaving hides the note and unticks the entry");
        QCOMPARE(afterLeave, Rows(left, Numbers(1, int(left.size()))));
        QVERIFY2(current != "moved", "the current film stays current on leaving");
    }

    // Edits while the repeats show: the view hears of the row an undone edit
    // is on, wherever it shows; the note follows the edits; rows deleted
    // before an edit come back to their places once both are undone; a row
    // added shows after the groups.
    void editsWhileGrouped() {
        Open(FilmFile(kFilms));
        ModalScript script;
        QString noteAfterEdit, noteAfterUndo;
        int undoneTop = -1, undoneBottom = -1;
        QStringList afterBothUndone, afterAdd;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FilmGridModel* model = g->FilmModel();
            f->Repeats()->Start();
            // Shown row 1 is film 4, the second "Солярис".
            model->setData(model->index(1, 0), "Солярис 2");
            QTRY_VERIFY(f->Repeats()->Note() != kNote);
            noteAfterEdit = f->Repeats()->Note();
            QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
            FocusGrid(f);
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            if (!changed.isEmpty()) {
                undoneTop = changed.last().at(0).toModelIndex().row();
                undoneBottom = changed.last().at(1).toModelIndex().row();
            }
            QTRY_COMPARE(f->Repeats()->Note(), kNote);
            noteAfterUndo = f->Repeats()->Note();
            // Film 2 (shown row 2) deleted, then film 1's genre edited.
            g->setCurrentIndex(model->index(2, 0));
            g->selectionModel()->clearSelection();
            QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
            model->setData(model->index(0, 1), "Драма");
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            afterBothUndone = Shown(g);
            f->N1Click();
            afterAdd = Shown(g);
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(noteAfterEdit, "Повторов: 3 группы, 6 фильмов");
        QVERIFY2(undoneTop == 1 && undoneBottom == 1,
                 qPrintable(QString("the undone edit was told for shown rows %1 to %2, not 1")
                                .arg(undoneTop)
                                .arg(undoneBottom)));
        QCOMPARE(noteAfterUndo, kNote);
        QCOMPARE(afterBothUndone, Rows(kFilms, kGrouped));
        QCOMPARE(afterAdd, Rows(kFilms, kGrouped) << "13||||||");
    }

    // A sort while the repeats show sorts the list, and the groups are found
    // again in its new order; undoing the sort brings the first order back.
    void sortWhileGrouped() {
        Open(FilmFile(kFilms));
        ModalScript script;
        QStringList sorted, undone, all;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->Repeats()->Start();
            g->SortByColumn(3);
            QTRY_VERIFY(Shown(g).value(0).startsWith("1|Белое"));
            sorted = Shown(g);
            FocusGrid(f);
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            QTRY_VERIFY(Shown(g).value(0).startsWith("1|Солярис"));
            undone = Shown(g);
            f->Repeats()->Stop();
            all = Shown(g);
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        // By year, the films without one last: 11, 12, 1, 4, 2, 8, 5, 9, 3, 6, 7, 10.
        const QStringList byYear = {kFilms[10], kFilms[11], kFilms[0], kFilms[3],
                                    kFilms[1],  kFilms[7],  kFilms[4], kFilms[8],
                                    kFilms[2],  kFilms[5],  kFilms[6], kFilms[9]};
        QCOMPARE(sorted, Rows(byYear, {1, 2, 3, 4, 5, 6, 9, 10}));
        QCOMPARE(undone, Rows(kFilms, kGrouped));
        QCOMPARE(all, Rows(kFilms, Numbers(1, 12)));
    }

    // Tab goes from the table to the bar's button, whose Space shows every
    // row and gives the keyboard back to the table: a second Space must
    // never press "Сохранить".
    void barButtonByKeyboard() {
        Open(FilmFile(kFilms));
        ModalScript script;
        QString tabbedTo, after;
        bool left = false;
        InTableWindow(script, [&](TForm2* f) {
            f->Repeats()->Start();
            FocusGrid(f);
            QTest::keyClick(f->StringGrid1, Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            tabbedTo = focus ? focus->accessibleName() : QString();
            if (focus) QTest::keyClick(focus, Qt::Key_Space);
            left = !f->Repeats()->Active();
            after = QApplication::focusWidget() == f->StringGrid1 ? "grid" : "elsewhere";
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(tabbedTo, "Показать все строки");
        QVERIFY2(left, "Space on the bar's button shows every row");
        QCOMPARE(after, "grid");
        QCOMPARE(ReadBytes(list_->path), FilmFile(kFilms));
    }

    // The find box's "только совпадающие строки" and the repeats are one at
    // a time: the box's rows end the repeats, the repeats untick the box;
    // a text typed into the box without the tick leaves the repeats be.
    void filterAndRepeatsOneAtATime() {
        Open(FilmFile(kFilms));
        ModalScript script;
        QStringList typedWithoutTick, filtered, repeated;
        bool repeatsEndedByFilter = false, boxUnticked = false;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->Repeats()->Start();
            f->FindClick();
            f->Finder()->TextField()->setText("Брат");
            typedWithoutTick = Shown(g);
            f->Finder()->OnlyMatchesBox()->setChecked(true);
            QTRY_VERIFY_WITH_TIMEOUT(!g->Filter()->Searching(), 10000);
            repeatsEndedByFilter = !f->Repeats()->Active() && !f->Repeats()->isVisible() &&
                                   !MenuItem(f, "Найти повторы")->isChecked();
            filtered = Shown(g);
            MenuItem(f, "Найти повторы")->trigger();
            boxUnticked = !f->Finder()->OnlyMatchesBox()->isChecked();
            repeated = Shown(g);
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(typedWithoutTick, Rows(kFilms, kGrouped));
        QVERIFY2(repeatsEndedByFilter, "the filter's rows end the repeats");
        QCOMPARE(filtered, Rows(kFilms, {5}));
        QVERIFY2(boxUnticked, "the repeats untick \"только совпадающие строки\"");
        QCOMPARE(repeated, Rows(kFilms, kGrouped));
    }

  private:
    void Open(const QByteArray& bytes) {
        list_ = std::make_unique<ListInWindows>(bytes);
        QVERIFY2(list_->dir.isValid(), "a temporary folder is needed");
    }

    std::unique_ptr<ListInWindows> list_;
};

QTEST_MAIN(RepeatsTest)
#include "tst_repeats.moc"

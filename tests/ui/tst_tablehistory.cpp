// The table window's history: undo and redo of an edit, an added row and a
// paste, a new history each time the window is shown, saving keeping it, and
// Ctrl+Z inside a cell editor undoing only the editor's typing.
#include <QClipboard>
#include <QLineEdit>
#include <QUndoStack>
#include <QtTest>

#include "ListWindowTest.h"
#include "UiTestSupport.h"

namespace {

// Types `text` into the grid's current cell, opening its editor, and commits
// it with Enter.
void TypeIntoCell(TStringGrid* g, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(QApplication::focusWidget(), &key);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), g);
}

void Undo(TStringGrid* g) { QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier); }
void RedoShiftZ(TStringGrid* g) {
    QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}
void RedoY(TStringGrid* g) { QTest::keyClick(g, Qt::Key_Y, Qt::ControlModifier); }

}  // namespace

class TableHistoryTest : public ListWindowTest {
    Q_OBJECT

  public:
    TableHistoryTest() : ListWindowTest(kTwoFilms) {}

  private slots:
    // A typed edit, an added row and a paste, undone one step at a time
    // back to the loaded list and redone with both redo keys; saving in
    // between keeps the history.
    void undoAndRedoEachStep() {
        ModalScript script;
        QList<QStringList> seen;
        QByteArray savedAfterEdit;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(1, 1));
            TypeIntoCell(g, "Драма");
            seen << GridRows(g);
            f->BitBtn1->click();
            savedAfterEdit = ReadBytes(ListPath());
            FocusGrid(f);
            f->Button1->click();
            seen << GridRows(g);
            QGuiApplication::clipboard()->setText("Зеркало\t1975\r\nНостальгия\t1983\r\n");
            g->setCurrentIndex(g->model()->index(2, 0));
            FocusGrid(f);
            QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
            seen << GridRows(g);
            for (int i = 0; i < 3; ++i) {
                Undo(g);
                seen << GridRows(g);
            }
            Undo(g);  // nothing left: no change
            seen << GridRows(g);
            RedoShiftZ(g);
            seen << GridRows(g);
            RedoY(g);
            seen << GridRows(g);
            RedoShiftZ(g);
            seen << GridRows(g);
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        const QStringList edited = {kTwoFilmRows[0], "2|Сталкер|Драма|1979|163||№1"};
        const QStringList added = edited + QStringList{"3||||||"};
        const QStringList pasted = {kTwoFilmRows[0], "2|Сталкер|Драма|1979|163||№1",
                                    "3|Зеркало|1975||||", "4|Ностальгия|1983||||"};
        QCOMPARE(seen, (QList<QStringList>{edited, added, pasted, added, edited, kTwoFilmRows,
                                           kTwoFilmRows, edited, added, pasted}));
        QByteArray expected = kTwoFilms;
        expected.replace("\xD1\xF2\xE0\xEB\xEA\xE5\xF0\r\n\r\n",
                         "\xD1\xF2\xE0\xEB\xEA\xE5\xF0\r\n\xC4\xF0\xE0\xEC\xE0\r\n");
        QCOMPARE(savedAfterEdit, expected);
    }

    // Closing clears the history: shown again, there is nothing to undo.
    void historyClearedOnClosing() {
        ModalScript script;
        bool canUndoFirst = false, canUndoAgain = true;
        QStringList rowsAgain;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 0));
            TypeIntoCell(g, "Текст");
            f->Button1->click();
            canUndoFirst = g->History()->canUndo() && g->UndoAction()->isEnabled();
        });
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            canUndoAgain = g->History()->canUndo() || g->UndoAction()->isEnabled();
            Undo(g);
            rowsAgain = GridRows(g);
        });
        Form1->openf("", OpenMode::kCreate);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QVERIFY2(canUndoFirst, "the edit and the row were steps");
        QVERIFY2(!canUndoAgain, "a new showing starts with no history");
        QCOMPARE(rowsAgain, kTwoFilmRows);
    }

    // Ctrl+Z in an open editor undoes the typing there, not the last step.
    void ctrlZInsideEditorIsTheEditors() {
        ModalScript script;
        QString editorText = "not open";
        QStringList rows;
        int steps = -1;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 2));
            TypeIntoCell(g, "1973");
            g->setCurrentIndex(g->model()->index(1, 0));
            QTest::keyClick(g, Qt::Key_F2);
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY2(edit, "F2 opens the editor");
            edit->end(false);
            QTest::keyClicks(edit, "2");
            QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
            editorText = edit->text();
            QTest::keyClick(edit, Qt::Key_Escape);
            rows = GridRows(g);
            steps = g->History()->count();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(editorText, "Сталкер");
        QCOMPARE(rows,
                 (QStringList{"1|Солярис|Фантастика|1973|166|Тарковский|5", kTwoFilmRows[1]}));
        QCOMPARE(steps, 1);
    }

    // Open for reading, an edit on screen is undone and redone too, and no
    // row is ever added.
    void readModeUndoesEdits() {
        ModalScript script;
        QList<QStringList> seen;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 5));
            TypeIntoCell(g, "4");
            seen << GridRows(g);
            Undo(g);
            seen << GridRows(g);
            RedoY(g);
            seen << GridRows(g);
        });
        Form1->openf(ListPath(), OpenMode::kRead);
        QVERIFY_SCRIPT(script);
        const QStringList edited = {"1|Солярис|Фантастика|1972|166|Тарковский|4", kTwoFilmRows[1]};
        QCOMPARE(seen, (QList<QStringList>{edited, kTwoFilmRows, edited}));
        QCOMPARE(ReadBytes(ListPath()), kTwoFilms);
    }
};

QTEST_MAIN(TableHistoryTest)
#include "tst_tablehistory.moc"

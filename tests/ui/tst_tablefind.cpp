// The table window's find: the box and its keys, forward, back, wrapping,
// Russian case folding, nothing found, and the list open for reading.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include "FilmListGenerator.h"
#include "ListWindowTest.h"
#include "UiTestSupport.h"
#include "grid/RowFilter.h"
#include "windows/FindBox.h"

namespace {

// Three films; "ст" is in the title of the second and the genre and the
// title of the first two ("Фантастика", "Сталкер"), never in the third.
const QByteArray kThreeFilms =
    kTwoFilms + "\xB8\xE6\xE8\xEA \xE2 \xF2\xF3\xEC\xE0\xED\xE5\r\n\r\n1975\r\n10\r\n\r\n5\r\n";

// The current cell as "col,row" of the table.
QString Current(const TStringGrid* g) {
    const QModelIndex i = g->currentIndex();
    return i.isValid() ? QString("%1,%2").arg(i.column() + 1).arg(i.row() + 1) : QString("none");
}

}  // namespace

class TableFindTest : public ListWindowTest {
    Q_OBJECT

  public:
    TableFindTest() : ListWindowTest(kThreeFilms) {}

  private slots:
    // "только совпадающие строки" over a list searched in many slices, its
    // keys typed faster than a search ends (each arrives while one runs):
    // once the searches end, the rows shown are exactly those with a field
    // holding the whole text in the box, the first one current. Typing on
    // after a pause searches only the rows shown; a letter taken back, and
    // a row changed while a search runs, are searched again.
    void filterRowsWhileTypingFast_data() {
        QTest::addColumn<QString>("first");  // typed, then the search waited for
        QTest::addColumn<QString>("then");   // typed fast; '<' takes a letter back
        QTest::addColumn<bool>("editWhileSearching");
        QTest::newRow("typed fast from nothing") << ""
                                                 << "стар" << false;
        QTest::newRow("typed on after a pause") << "ст"
                                                << "арый" << false;
        QTest::newRow("letters taken back") << "стары"
                                            << "<<" << false;
        QTest::newRow("a row changed while searching") << ""
                                                       << "ноч" << true;
        QTest::newRow("nothing holds it") << "ст"
                                          << "щщщ" << false;
    }
    void filterRowsWhileTypingFast() {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(bool, editWhileSearching);
        try {
            testsupport::WriteGeneratedFilmList(FsPath(ListPath()), 5000);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ModalScript script;
        QString typed;
        QStringList wrong;
        int shown = -1, expected = -2;
        bool searchedWhileTyping = false;
        QString current;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            // 5000 rows in slices of 100: fifty slices a search.
            g->Filter()->SetSlice(100, 0);
            f->FindClick();
            FindBox* box = f->Finder();
            box->OnlyMatchesBox()->setChecked(true);
            auto type = [&](const QString& text) {
                for (const QChar ch : text) {
                    if (ch == '<') {
                        QTest::keyClick(box->TextField(), Qt::Key_Backspace);
                        continue;
                    }
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(box->TextField(), &key);
                }
            };
            type(first);
            QTRY_VERIFY_WITH_TIMEOUT(!g->Filter()->Searching(), 10000);
            type(then);
            searchedWhileTyping = g->Filter()->Searching();
            if (editWhileSearching) {
                // The first row, searched already, is given the text typed.
                g->SetCells(2, 1, "Ночной " + g->Cells(2, 1));
            }
            QTRY_VERIFY_WITH_TIMEOUT(!g->Filter()->Searching(), 10000);
            typed = box->Text();
            // Every row of the table, checked the plain way.
            QSet<int> shownRows;
            for (int r = 1; r < g->ShownRowCount(); ++r)
                shownRows << g->FilmModel()->TableRow(r - 1);
            shown = int(shownRows.size());
            expected = 0;
            for (int r = 1; r < g->RowCount(); ++r) {
                bool holds = false;
                for (int c = 1; c <= 6; ++c)
                    holds |= g->Cells(c, r).contains(typed, Qt::CaseInsensitive);
                expected += holds;
                if (holds != shownRows.contains(r) && wrong.size() < 5) {
                    wrong << QString("row %1 %2").arg(r).arg(holds ? "hidden" : "shown");
                }
            }
            current =
                g->currentIndex().isValid() ? QString::number(g->currentIndex().row()) : "none";
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QVERIFY2(searchedWhileTyping, "the keys came while a search ran");
        QVERIFY2(wrong.isEmpty(), qPrintable(typed + ": " + wrong.join(", ")));
        QCOMPARE(shown, expected);
        QCOMPARE(current, expected > 0 ? QString("0") : QString("none"));
    }

    // Ctrl+F, typing and Enter; then F3 and Shift+F3 from the grid, and the
    // box's buttons, around the end of the list and back.
    void forwardBackwardAndWrap() {
        ModalScript script;
        QStringList steps;
        bool boxOpened = false, boxClosed = false, windowOpen = false;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 0));
            QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier);
            FindBox* box = f->Finder();
            boxOpened = box->isVisible();
            for (const QChar ch : QStringLiteral("СТ")) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(box->TextField(), &key);
            }
            QTest::keyClick(box->TextField(), Qt::Key_Return);
            steps << Current(g) + " " + box->Note();  // Фантастика
            box->NextButton()->click();
            steps << Current(g) + " " + box->Note();  // Сталкер
            FocusGrid(f);
            QTest::keyClick(g, Qt::Key_F3);
            steps << Current(g) + " " + box->Note();  // past the end: Фантастика
            QTest::keyClick(g, Qt::Key_F3, Qt::ShiftModifier);
            steps << Current(g) + " " + box->Note();  // back past the start: Сталкер
            box->PreviousButton()->click();
            steps << Current(g) + " " + box->Note();  // Фантастика
            box->activateWindow();
            box->TextField()->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), box->TextField());
            QTest::keyClick(box->TextField(), Qt::Key_F3);
            steps << Current(g) + " " + box->Note();  // Сталкер, F3 in the box
            QTest::keyClick(box->TextField(), Qt::Key_F3, Qt::ShiftModifier);
            steps << Current(g) + " " + box->Note();  // Фантастика
            QTest::keyClick(box->TextField(), Qt::Key_Escape);
            boxClosed = !box->isVisible();
            windowOpen = f->isVisible();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QVERIFY2(boxOpened, "Ctrl+F opens the find box");
        QCOMPARE(steps, (QStringList{"2,1 ", "1,2 ", "2,1 поиск продолжен с начала",
                                     "1,2 поиск продолжен с конца", "2,1 ", "1,2 ", "2,1 "}));
        QVERIFY2(boxClosed && windowOpen, "Escape closes the box, not the window");
        QCOMPARE(ReadBytes(ListPath()), kThreeFilms);
    }

    // Each pair differs in case only: found without "с учётом регистра",
    // not found with it.
    void caseFolding_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("query");
        QTest::newRow("ё/Ё") << "Ёжик в тумане"
                             << "ЁЖИК";
        QTest::newRow("Ё/ё") << "ЁЖИК"
                             << "ёж";
        QTest::newRow("Ї/ї") << "Їжак"
                             << "їЖАК";
        QTest::newRow("Ђ/ђ") << "Ђаво"
                             << "ђАВО";
        QTest::newRow("Ў/ў") << "Ўсё"
                             << "ўСЁ";
        QTest::newRow("Є/є") << "Єва"
                             << "єВА";
        QTest::newRow("А–Я") << "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
                             << "абвгдежзийклмнопрстуфхцчшщъыьэюя";
        QTest::newRow("Latin") << "Solaris"
                               << "sOLARIS";
    }
    void caseFolding() {
        QFETCH(QString, cell);
        QFETCH(QString, query);
        ModalScript script;
        QString folded, exact, exactNote;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->Button1->click();
            f->Button1->click();
            QVERIFY(g->SetCells(5, 3, cell));
            g->setCurrentIndex(g->model()->index(0, 0));
            f->Finder()->TextField()->setText(query);
            f->FindAgain(true);
            folded = Current(g);
            g->setCurrentIndex(g->model()->index(0, 0));
            f->Finder()->CaseBox()->setChecked(true);
            f->FindAgain(true);
            exact = Current(g);
            exactNote = f->Finder()->Note();
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(folded, "5,3");
        QCOMPARE(exact, "1,1");
        QCOMPARE(exactNote, "не найдено");
    }

    // "е" finds "ё" and "Е" finds "Ё", in find and in the filter, unless
    // "с учётом регистра" is ticked: then only the same letters match.
    void yeFindsYo_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("found");  // the cell find stops at
        QTest::addColumn<int>("shown");      // rows the filter shows
        QTest::newRow("е finds ё") << "легк" << false << "1,3" << 1;
        QTest::newRow("Е finds Ё") << "ЛЕГК" << false << "1,3" << 1;
        QTest::newRow("ё finds е") << "ещё" << false << "1,2" << 1;
        QTest::newRow("Ё finds Е") << "ЕЩЁ" << false << "1,2" << 1;
        QTest::newRow("е alone finds all") << "е" << false << "1,2" << 3;
        QTest::newRow("with case, е is not ё") << "Легк" << true << "none" << 0;
        QTest::newRow("with case, ё is ё") << "Лёгк" << true << "1,3" << 1;
        QTest::newRow("with case, ё is not е") << "Ещё" << true << "none" << 0;
    }
    void yeFindsYo() {
        QFETCH(QString, query);
        QFETCH(bool, caseSensitive);
        QFETCH(QString, found);
        QFETCH(int, shown);
        ModalScript script;
        QString at, note;
        int rows = -1;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->Button1->click();
            f->Button1->click();
            QVERIFY(g->SetCells(1, 1, "Сталкер"));
            QVERIFY(g->SetCells(1, 2, "Еще раз про любовь"));
            QVERIFY(g->SetCells(1, 3, "Лёгкое дыхание"));
            g->setCurrentIndex(g->model()->index(0, 0));
            f->FindClick();
            FindBox* box = f->Finder();
            box->CaseBox()->setChecked(caseSensitive);
            box->TextField()->setText(query);
            box->NextButton()->click();
            at = box->Note() == "не найдено" ? QString("none") : Current(g);
            box->OnlyMatchesBox()->setChecked(true);
            QTRY_VERIFY_WITH_TIMEOUT(!g->Filter()->Searching(), 10000);
            rows = g->ShownRowCount() - 1;
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(at, found);
        QCOMPARE(rows, shown);
    }

    // Nothing matches: the current cell stays and the note says so, also for a
    // query with a character no cell can hold and for a heading's text.
    void notFound_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("absent") << "Зеркало";
        QTest::newRow("outside Windows-1251") << "ст😀";
        QTest::newRow("a heading's text") << "Жанр";
    }
    void notFound() {
        QFETCH(QString, query);
        ModalScript script;
        QString at, note;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            g->setCurrentIndex(g->model()->index(1, 2));
            f->FindClick();
            f->Finder()->TextField()->setText(query);
            f->Finder()->NextButton()->click();
            at = Current(g);
            note = f->Finder()->Note();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(at, "3,2");
        QCOMPARE(note, "не найдено");
    }

    // The next list starts with an empty box: neither the last list's note
    // nor its ticked "с учётом регистра" is left to make a search fail.
    void nextListStartsWithAFreshBox() {
        ModalScript script;
        QString text, note;
        bool ticked = true;
        QString found;
        InTableWindow(script, [&](TForm2* f) {
            f->FindClick();
            f->Finder()->TextField()->setText("сталкер");
            f->Finder()->CaseBox()->setChecked(true);
            f->Finder()->NextButton()->click();
            QCOMPARE(f->Finder()->Note(), "не найдено");
        });
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier);
            QTRY_VERIFY2(f->Finder()->isVisible(), "Ctrl+F opens the box");
            text = f->Finder()->Text();
            note = f->Finder()->Note();
            ticked = f->Finder()->CaseSensitive();
            f->Finder()->TextField()->setText("сталкер");
            f->Finder()->NextButton()->click();
            found = Current(g) + " " + f->Finder()->Note();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        Form1->openf(ListPath(), OpenMode::kRead);
        QVERIFY_SCRIPT(script);
        QCOMPARE(text, QString());
        QCOMPARE(note, QString());
        QVERIFY2(!ticked, "\"с учётом регистра\" starts unticked");
        QCOMPARE(found, "1,2 ");
    }

    // Open for reading, find works the same and the table stays as loaded.
    void readMode() {
        ModalScript script;
        QStringList steps;
        QStringList rows;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            QTest::keyClick(g, Qt::Key_F3);  // no text yet: opens the box
            QVERIFY2(f->Finder()->isVisible(), "F3 without a text opens the box");
            f->Finder()->TextField()->setText("тумане");
            f->Finder()->NextButton()->click();
            steps << Current(g) + " " + f->Finder()->Note();
            f->Finder()->PreviousButton()->click();
            steps << Current(g) + " " + f->Finder()->Note();
            rows = GridRows(g);
        });
        Form1->openf(ListPath(), OpenMode::kRead);
        QVERIFY_SCRIPT(script);
        QCOMPARE(steps, (QStringList{"1,3 ", "1,3 поиск продолжен с конца"}));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.mid(0, 2), kTwoFilmRows);
        QCOMPARE(ReadBytes(ListPath()), kThreeFilms);
    }
};

QTEST_MAIN(TableFindTest)
#include "tst_tablefind.moc"

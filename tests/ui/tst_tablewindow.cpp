// The table window: its look, Save, adding rows, Escape, reset on closing,
// long file names, the keyboard, the context menu and screen readers.
#include <QAbstractButton>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

#include "ListWindowTest.h"
#include "UiTestSupport.h"
#include "file/FilmFile.h"
#include "windows/FindBox.h"

// Drives the table window through Form1->openf and checks what it looks like, what it tells screen
// readers and which bytes it writes. A test queues its steps with InTableWindow and the answers to
// file dialogs and message boxes on the ModalScript, and does both before openf, because the steps
// run while the window is up. The steps copy what they see into locals captured by reference,
// which are compared after openf returns and QVERIFY_SCRIPT has passed. A failing check inside a
// step leaves just that lambda, so many locals start with a value the later comparison would
// reject. Tests that need a list write its bytes into Dir() first.
class TableWindowTest : public ListWindowTest {
    Q_OBJECT

  private slots:
    // The sizes are pinned in pixels, so this needs a screen the window fits on: it reaches 182 +
    // 748 = 930 across and 195 + 281 = 476 down, and on a smaller screen it is moved from this
    // place.
    void looksAsLaidOut() {
        ModalScript script;
        InTableWindow(script, [](TForm2* f) {
            QCOMPARE(f->windowTitle(), "Form2");
            // The frame geometry counts the title bar and the borders, so these figures hold for
            // the outer window however thick the platform draws its frame.
            QCOMPARE(f->frameGeometry().topLeft(), QPoint(182, 195));
            QCOMPARE(f->frameGeometry().size(), QSize(748, 281));
            QCOMPARE(f->Panel2->height(), 25);
            QCOMPARE(f->Panel2->alignment(), Qt::AlignCenter);
            QCOMPARE(f->Panel2->font().pixelSize(), 13);
            QVERIFY(f->Panel2->font().bold());
            QCOMPARE(f->Panel2->palette().color(QPalette::Window), QColor(0, 0x80, 0));
            QCOMPARE(f->Panel1->height(), 41);
            QCOMPARE(f->Panel1->palette().color(QPalette::Window), QColor(0, 0x80, 0));
            QCOMPARE(f->BitBtn1->geometry(), QRect(8, 8, 75, 25));
            QCOMPARE(f->BitBtn1->text(), "Сохранить");
            QCOMPARE(f->Button1->geometry(), QRect(96, 8, 89, 25));
            QCOMPARE(f->Button1->text(), "добавить строку");
            TStringGrid* g = f->StringGrid1;
            // The grid gets what the 25 px bar above and the 41 px bar below leave. The expected
            // height is worked out from the window's inner height, as the 281 px checked above
            // include the frame.
            QCOMPARE(g->geometry(), QRect(0, 25, f->width(), f->height() - 25 - 41));
            QCOMPARE(g->verticalHeader()->sectionSize(0), 24);
            QCOMPARE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
            QCOMPARE(g->verticalHeader()->width(), 100);
            QCOMPARE(g->horizontalHeader()->sectionSize(0), 100);
            QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
            QCOMPARE(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(g->selectionMode(), QAbstractItemView::ContiguousSelection);
            QVERIFY(g->showGrid());
            QCOMPARE(g->palette().color(QPalette::Base), QColor(0xC0, 0xDC, 0xC0));
            QCOMPARE(g->horizontalHeader()->palette().color(QPalette::Button),
                     QColor(0xB4, 0xB4, 0xB4));
            // No widget has the application's focus until its window is active, which may take a
            // few turns of the event loop, hence the waiting comparison.
            f->activateWindow();
            QTRY_COMPARE(QApplication::focusWidget(), g);
            // The corner carries the number column's heading.
            const QImage corner = g->grab(QRect(0, 0, 100, 24)).toImage();
            // The same area is drawn again with the heading emptied. Comparing the two pictures
            // shows that the text is painted without depending on a font's exact pixels. The
            // heading is put back before the lambda returns.
            const QImage blank = [&] {
                const QString saved = g->Cells(0, 0);
                g->SetCells(0, 0, "");
                QImage img = g->grab(QRect(0, 0, 100, 24)).toImage();
                g->SetCells(0, 0, saved);
                return img;
            }();
            QVERIFY2(corner != blank, "the corner shows \"№\"");
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
    }

    // A list without a name asks for one at each save, so two clicks need two rejected dialogs in
    // the script. The caption starts as "not shown" so that the empty string compared below must
    // have been read from the window.
    void cancelledSaveWritesNothingAndAsksAgain() {
        ModalScript script;
        QString caption = "not shown";
        InTableWindow(script, [&](TForm2* f) {
            f->BitBtn1->click();
            caption = f->Panel2->text();
            f->BitBtn1->click();  // asks again: the second RejectFile
        });
        script.RejectFile().RejectFile();
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);  // a message box would be unexpected
        QCOMPARE(caption, "");
        // Looking at the whole folder also catches a file saved under some other name.
        QVERIFY2(QDir(Dir().path()).isEmpty(), "no file written");
    }

    // The first save asks for a name and the second must use it without asking, so a single answer
    // is queued for two clicks.
    void newNameGetsExtensionAndLaterSavesAreSilent() {
        const QString typed = Dir().filePath("новый");
        const QString saved = typed + ".fff";
        ModalScript script;
        QString caption;
        QByteArray first, second;
        InTableWindow(script, [&](TForm2* f) {
            // Cells and SetCells take the column first and count the number column and the heading
            // row, so (1, 1) is the first film's title. The model's index takes the row first and
            // leaves both out: the same cell there is (0, 0).
            f->StringGrid1->SetCells(1, 1, "Первый");
            f->BitBtn1->click();
            caption = f->Panel2->text();
            first = ReadBytes(saved);
            f->Button1->click();
            f->StringGrid1->SetCells(1, 2, "Второй");
            f->BitBtn1->click();  // no dialog queued: it must not ask
            second = ReadBytes(saved);
        });
        script.AcceptFile(typed);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(caption, AsShown(saved));
        // A film is six lines, each ended by CR LF, empty fields included. The title's six letters
        // become six Windows-1251 bytes, and the five empty fields leave just their line ends.
        QCOMPARE(first, QByteArray("\xCF\xE5\xF0\xE2\xFB\xE9\r\n\r\n\r\n\r\n\r\n\r\n"));
        // The second film follows with no separator, and the first one's bytes are unchanged.
        QCOMPARE(second, first + "\xC2\xF2\xEE\xF0\xEE\xE9\r\n\r\n\r\n\r\n\r\n\r\n");
        // The folder holds the one name with its extension, so nothing was left under the name as
        // typed.
        QCOMPARE(QDir(Dir().path()).entryList(QDir::Files), QStringList{"новый.fff"});
    }

    void existingFileIsOverwrittenWithoutPrompt() {
        const QString path = Dir().filePath("old.fff");
        // The old content is far longer than the 16 bytes written over it, so a save that did not
        // cut the file short would leave a tail of x.
        WriteBytes(path, QByteArray(5000, 'x'));
        ModalScript script;
        InTableWindow(script, [](TForm2* f) {
            // Column 3 is the third line of the film, so two empty lines stand before 1984 in the
            // expected bytes and three after it.
            f->StringGrid1->SetCells(3, 1, "1984");
            f->BitBtn1->click();
        });
        script.AcceptFile(path);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);  // an overwrite question would be unexpected
        QCOMPARE(ReadBytes(path), QByteArray("\r\n\r\n1984\r\n\r\n\r\n\r\n"));
    }

    // The path's folders do not exist, so the file cannot be opened for writing. The name is kept
    // in spite of the failure: the second click goes straight to the write and to its message,
    // which is why one file answer and two message answers are queued.
    void failingSaveShowsMessageAndKeepsName() {
        const QString path = Dir().filePath("no/such/folder/list.fff");
        ModalScript script;
        SeenMessage first, second;
        QString caption;
        bool stillOpen = false;
        InTableWindow(script, [&](TForm2* f) {
            f->BitBtn1->click();
            caption = f->Panel2->text();
            stillOpen = f->isVisible();
            f->BitBtn1->click();  // same name again, no dialog
        });
        script.AcceptFile(path).ConfirmMessage(&first).ConfirmMessage(&second);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(first.text, "Ошибка сохранения в файл");
        // The message carries the program's name as its title, which here is that of the test
        // program.
        QCOMPARE(first.title, "tst_tablewindow");
        QCOMPARE(first.icon, QMessageBox::NoIcon);
        QCOMPARE(first.buttons, 1);
        QCOMPARE(second.text, "Ошибка сохранения в файл");
        QCOMPARE(caption, AsShown(path));
        QVERIFY(stillOpen);
    }

    // A new list has one row. The button makes it two, the menu three and the loop of twenty
    // clicks 23, so rows.at(1) is the button's row and rows.at(2) the menu's.
    void addRowByButtonAndContextMenu() {
        ModalScript script;
        QStringList rows;
        bool scrolled = true;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->Button1->click();
            QPoint at = g->viewport()->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &event);
            // sendEvent returns when the handler does, so the menu can be found here only if the
            // handler shows it without waiting for a choice.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY2(menu, "a right click opens the context menu");
            QCOMPARE(VisibleMenuItems(menu), kEditMenu);
            QCOMPARE(menu->actions().first()->text(), "добавить запись");
            // The click goes to the middle of the item's own rectangle, so the menu's mouse
            // handling is tested and not just its action.
            QTest::mouseClick(menu, Qt::LeftButton, {},
                              menu->actionGeometry(menu->actions().first()).center());
            QTRY_VERIFY(!menu->isVisible());
            for (int i = 0; i < 20; ++i) f->Button1->click();
            QApplication::processEvents();
            // 23 rows of 24 px need 552 px, more than the whole window is high, so the bar has
            // room to move and a value of 0 means that the view stayed at the top.
            scrolled = g->verticalScrollBar()->value() != 0;
            rows = GridRows(g);
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows.size(), 23);
        QCOMPARE(rows.at(1), "2||||||");
        QCOMPARE(rows.at(2), "3||||||");
        QCOMPARE(rows.last(), "23||||||");
        QVERIFY2(!scrolled, "adding rows does not scroll to them");
    }

    // The first showing leaves three rows with text in two of them. The second adds one row, so
    // exactly two empty rows prove that both the text and the extra rows are gone.
    void closingResetsTheTable() {
        ModalScript script;
        QStringList rows;
        InTableWindow(script, [](TForm2* f) {
            f->StringGrid1->SetCells(1, 1, "Текст");
            f->Button1->click();
            f->Button1->click();
            f->StringGrid1->SetCells(2, 3, "Ещё");
        });
        InTableWindow(script, [&](TForm2* f) {
            f->Button1->click();
            rows = GridRows(f->StringGrid1);
        });
        Form1->openf("", OpenMode::kCreate);
        // Checked between the two showings, so the reset has to come from closing and not from the
        // next opening. The 2 counts the heading row and one empty row.
        QCOMPARE(Form2->StringGrid1->RowCount(), 2);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows, (QStringList{"1||||||", "2||||||"}));
    }

    void escapeDoesNotClose() {
        ModalScript script;
        bool open = false;
        InTableWindow(script, [&](TForm2* f) {
            // A QDialog closes on Escape by default. The key is sent to the window and to the
            // grid, since a key that a child ignores goes on to its parent, and the events are
            // processed so that a pending close would show in isVisible.
            QTest::keyClick(f, Qt::Key_Escape);
            QTest::keyClick(f->StringGrid1, Qt::Key_Escape);
            QApplication::processEvents();
            open = f->isVisible();
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QVERIFY2(open, "Escape leaves the window open");
    }

    // The text is still in an open cell editor when the save starts, so saving must first bring it
    // into the table.
    void cellBeingEditedCountsOnSave() {
        const QString path = Dir().filePath("edit.fff");
        WriteBytes(path, "\r\n\r\n\r\n\r\n\r\n\r\n");
        ModalScript script;
        InTableWindow(script, [](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            // Keys go to the focus, which a window has only once active: a
            // loaded machine may run this step before that.
            FocusGrid(f);
            const QModelIndex cell = g->model()->index(0, 1);
            g->setCurrentIndex(cell);
            for (const QChar ch : QStringLiteral("Драма")) {  // typing opens the editor
                // The letter travels as the event's text without a key code, as QTest's own
                // helpers for typing work on ASCII characters. The focus is looked up for each
                // letter: the first goes to the grid and opens the editor, the rest go to that
                // editor.
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(QApplication::focusWidget(), &key);
            }
            QVERIFY2(qobject_cast<QLineEdit*>(QApplication::focusWidget()), "an editor is open");
            // click() presses the button without moving the focus, so the editor is not closed by
            // losing it and the save itself has to commit the text.
            f->BitBtn1->click();
        });
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        // Model column 1 is the film's second line, so the five letters come after one empty line
        // and four empty lines follow.
        QCOMPARE(ReadBytes(path), QByteArray("\r\n\xC4\xF0\xE0\xEC\xE0\r\n\r\n\r\n\r\n\r\n"));
    }

    // Reads bytes from the upper half of the code page, changes one cell and saves. Comparing the
    // whole file shows that the other fields came back byte for byte.
    void russianListRoundTrip() {
        // Every byte 0x80..0xFF, 0x98 and 0xB9 ("№") among them, in the
        // title and the director of three films.
        QByteArray all;
        for (int b = 0x80; b <= 0xFF; ++b) all += char(b);
        // The director is the title's bytes from offset 56 on, that is 0x80 + 56 = 0xB8 up to
        // 0xFF, 72 bytes. With the other fields and the line ends a film takes 222 bytes.
        const QByteArray film =
            all + "\r\n\xC6\xE0\xED\xF0\r\n1975\r\n\x98\r\n" + all.mid(56) + "\r\n\xB9\r\n";
        const QByteArray before = film + film + film;
        const QString path = Dir().filePath("все.fff");
        WriteBytes(path, before);
        ModalScript script;
        QString shown;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            shown = g->model()->data(g->model()->index(1, 5)).toString();
            // The middle one of three equal films is changed, so an edit written to the wrong film
            // would show up in the comparison.
            QVERIFY(g->model()->setData(g->model()->index(1, 1), "Комедия №2"));
            f->BitBtn1->click();
        });
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(shown, "№");
        QByteArray expected = before;
        // The second film's genre starts after one whole film, a title and its line end: 222 + 128
        // + 2 = 352.
        const int genre = film.size() + all.size() + 2;
        // Four bytes give way to ten. The final 2 is written as \x32 because a plain 2 right after
        // \xB9 would be read as a further digit of that escape.
        expected.replace(genre, 4, "\xCA\xEE\xEC\xE5\xE4\xE8\xFF \xB9\x32");
        QCOMPARE(ReadBytes(path), expected);
    }

    // A file name as wide as this one must neither widen the window when it is shown nor stop the
    // user from resizing it; the bar shortens the text and gives the whole of it as a tooltip.
    void longPathNeverSizesTheWindow() {
        // 175 characters, as a deep folder gives.
        QString path = Dir().path() + "/";
        while (path.size() < 175 - 9) path += "папка-с-длинным-именем/";
        // The folder part is cut to 166 characters, or 165 if the cut ended on a slash. The ten
        // characters of "/films.fff" then make 176 or 175, so the check below holds in both cases.
        path = path.left(175 - 9);
        if (path.endsWith('/')) path.chop(1);
        path += "/films.fff";
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        path = QFileInfo(path).absoluteFilePath();
        QVERIFY2(path.size() >= 175, qPrintable(QString::number(path.size())));
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QSize opened, afterResize, reopened;
        QString caption, shown, tip;
        InTableWindow(script, [&](TForm2* f) {
            // A wider size hint takes effect when the pending layout events run, so they are
            // processed before the window is measured.
            QApplication::processEvents();
            opened = f->frameGeometry().size();
            caption = f->Panel2->text();
            shown = f->Panel2->ShownText();
            // The tooltip is asked for with an event of its own, which spares the test from
            // hovering and waiting for the delay.
            QHelpEvent help(QEvent::ToolTip, f->Panel2->rect().center(),
                            f->Panel2->mapToGlobal(f->Panel2->rect().center()));
            QApplication::sendEvent(f->Panel2, &help);
            tip = QToolTip::text();
            QToolTip::hideText();
            // resize sets the size without the frame, so it is compared with size() and not with
            // the frame size taken above.
            f->resize(820, 320);  // as the user drags the frame
            QApplication::processEvents();
            afterResize = f->size();
        });
        InTableWindow(script, [&](TForm2* f) {
            QApplication::processEvents();
            reopened = f->size();
        });
        Form1->openf(path, OpenMode::kEdit);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(opened, QSize(748, 281));
        QCOMPARE(caption, AsShown(path));
        // U+2026 is the ellipsis that stands for the part left out. The next check wants it in the
        // middle, so that both the start of the path and the file's name can be read.
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.size() < path.size(),
                 qPrintable("elided: " + shown));
        QVERIFY2(shown.startsWith(AsShown(path).left(5)) && shown.endsWith("films.fff"),
                 qPrintable("cut in the middle: " + shown));
        QCOMPARE(tip, AsShown(path));
        QCOMPARE(afterResize, QSize(820, 320));
        // The size outlives closing, unlike the table's rows, which closingResetsTheTable expects
        // to be gone.
        QCOMPARE(reopened, afterResize);
    }

    // A cell whose text the column cuts off shows it whole as a tooltip;
    // one shown whole has none.
    void cutOffCellShowsItsTextAsTooltip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tip");
        // 34 characters do not fit a column of 100 px, while the five of the other row do.
        QTest::newRow("cut off") << "Ирония судьбы, или С лёгким паром!" << true;
        QTest::newRow("shown whole") << "Драма" << false;
    }
    void cutOffCellShowsItsTextAsTooltip() {
        QFETCH(QString, text);
        QFETCH(bool, tip);
        ModalScript script;
        QString shown = "not asked";
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            QVERIFY(g->SetCells(1, 1, text));
            QApplication::processEvents();
            QToolTip::hideText();
            const QPoint at = g->visualRect(g->model()->index(0, 0)).center();
            // Item views answer tooltip requests that arrive at their viewport, and visualRect is
            // in the viewport's coordinates too, so the event is sent there and not to the grid.
            QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &help);
            // No tooltip is recorded as an empty string, which stays distinct from "not asked",
            // the value left if the step did not get this far.
            shown = QToolTip::isVisible() ? QToolTip::text() : QString();
            QToolTip::hideText();
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(shown, tip ? text : QString());
    }

    // The counterpart of longPathNeverSizesTheWindow: a name that fits is neither shortened nor
    // repeated in a tooltip.
    void shortPathShownWholeWithoutTooltip() {
        const QString path = Dir().filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QString shown, tip = "not asked";
        InTableWindow(script, [&](TForm2* f) {
            shown = f->Panel2->ShownText();
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), f->Panel2->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(f->Panel2, &help);
            tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        });
        Form1->openf(path, OpenMode::kRead);
        QVERIFY_SCRIPT(script);
        QCOMPARE(shown, AsShown(path));
        QCOMPARE(tip, QString());
    }

    void tabLeavesTheGrid_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("cell selected") << false;
        QTest::newRow("cell being edited") << true;
    }
    // Tab moves between the window's controls and not from cell to cell. Both data rows expect the
    // same order, so a Tab pressed in an open editor must end the edit, keep its text and leave
    // the grid in one go.
    void tabLeavesTheGrid() {
        QFETCH(bool, editing);
        const QString path = Dir().filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QStringList order;
        QString typed;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->activateWindow();
            QTRY_COMPARE(QApplication::focusWidget(), g);
            g->setCurrentIndex(g->model()->index(0, 5));  // the last column
            if (editing) {
                QTest::keyClick(g, Qt::Key_F2);
                QVERIFY2(qobject_cast<QLineEdit*>(QApplication::focusWidget()), "an editor");
                QTest::keyClicks(QApplication::focusWidget(), "9");
            }
            // Three Tabs go round the window: save button, add button and back to the grid. The
            // Backtab after them returns to the add button, which shows that the order works
            // backwards as well.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                order << QApplication::focusWidget()->objectName();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            order << QApplication::focusWidget()->objectName();
            // Column 6 of row 1 is the model's cell (0, 5) chosen above.
            typed = g->Cells(6, 1);
        });
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(order, (QStringList{"BitBtn1", "Button1", "StringGrid1", "Button1"}));
        // F2 selects the cell's text, so the typed "9" replaces it.
        QCOMPARE(typed, editing ? "9" : "5");
    }

    void enterPressesTheFocusedButton() {
        ModalScript script;
        int rowsBefore = 0, rowsAfter = 0;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->activateWindow();
            QTRY_COMPARE(QApplication::focusWidget(), g);
            rowsBefore = g->RowCount();
            // The focus is set directly because a mouse click on a button leaves the keyboard in
            // the table.
            f->Button1->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), f->Button1);
            QTest::keyClick(f->Button1, Qt::Key_Return);
            rowsAfter = g->RowCount();
        });
        Form1->openf(QString(), OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QVERIFY2(rowsAfter == rowsBefore + 1, "Enter on \"добавить строку\" adds a row");
    }

    void arrowsMoveAndEnterStartsEditing() {
        const QString path = Dir().filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QPoint moved;
        bool editorOpened = false, stillOpen = true, reopened = false;
        QString cell;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->activateWindow();
            QTRY_COMPARE(QApplication::focusWidget(), g);
            g->setCurrentIndex(g->model()->index(0, 0));
            QTest::keyClick(g, Qt::Key_Right);
            QTest::keyClick(g, Qt::Key_Down);
            // The point holds column and row as x and y. From (0, 0), one step right and one down
            // give (1, 1), the cell read below as Cells(2, 2).
            moved = QPoint(g->currentIndex().column(), g->currentIndex().row());
            QTest::keyClick(g, Qt::Key_Return);
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            editorOpened = editor != nullptr;
            // Without an editor the rest of the step has nothing to type into. editorOpened is
            // already false, so the check after openf reports the cause.
            if (!editor) return;
            // Selecting everything makes the typed word replace the old text whatever the editor
            // had selected on opening.
            editor->selectAll();
            QTest::keyClicks(editor, "Drama");
            QTest::keyClick(editor, Qt::Key_Return);  // ends the edit, keeps the text
            // The editor closes from the event loop, so the step waits for the focus to return. If
            // it does not, the lambda ends here and stillOpen keeps its initial true, which fails
            // below.
            QTRY_COMPARE(QApplication::focusWidget(), g);
            stillOpen = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
            cell = g->Cells(2, 2);
            QTest::keyClick(g, Qt::Key_Enter);  // the keypad's Enter too
            reopened = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
        });
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(moved, QPoint(1, 1));
        QVERIFY2(editorOpened, "Enter on a cell starts editing it");
        QVERIFY2(!stillOpen, "Enter in the editor ends the edit");
        QCOMPARE(cell, "Drama");
        QVERIFY2(reopened, "Enter starts editing again");
    }

    void contextMenuEverywhere_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("cell") << "cell";
        QTest::newRow("header row") << "header row";
        QTest::newRow("number column") << "number column";
        QTest::newRow("corner") << "corner";
        QTest::newRow("Menu key") << "Menu key";
    }
    // Each data row picks the widget that receives the event and the point near which the menu
    // must open. The items must be the same in all five places.
    void contextMenuEverywhere() {
        QFETCH(QString, where);
        ModalScript script;
        QStringList items;
        QPoint at, near;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            QWidget* target = g->viewport();
            // With columns of 100 px and rows of 24 px this is the middle of the second column in
            // the first row. The corner and the number column are just 100 px wide, so they take x
            // = 20 instead.
            QPoint pos(150, 12);
            auto reason = QContextMenuEvent::Mouse;
            if (where == "header row") target = g->horizontalHeader()->viewport();
            if (where == "number column") target = g->verticalHeader()->viewport();
            if (where == "corner") {
                // QTableView has no accessor for its corner button, so it is found as the grid's
                // only direct child that is a button; the test fails below if there is none.
                target = g->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
                pos = QPoint(20, 12);
            }
            if (where == "number column") pos = QPoint(20, 12);
            if (where == "Menu key") {
                target = g;
                reason = QContextMenuEvent::Keyboard;
                // The current cell lies well away from the position the event carries, so a menu
                // opened at the event's position would miss the 40 px limit.
                g->setCurrentIndex(g->model()->index(0, 2));
                near = g->viewport()->mapToGlobal(g->visualRect(g->currentIndex()).center());
            }
            QVERIFY(target);
            QContextMenuEvent event(reason, pos, target->mapToGlobal(pos));
            QApplication::sendEvent(target, &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            items = VisibleMenuItems(menu);
            at = menu->pos();
            if (reason == QContextMenuEvent::Mouse) near = target->mapToGlobal(pos);
            // The position is read first, then the menu is closed, as an open popup would go on
            // taking the window's mouse and keyboard input.
            menu->close();
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(items, kEditMenu);
        // The distance is |dx| + |dy|, and the allowance leaves room for a style that places a
        // menu slightly off the point asked for.
        QVERIFY2((at - near).manhattanLength() < 40, "the menu opens where it was asked for");
    }

    void numberColumnResizesByDragging() {
        ModalScript script;
        int before = 0, after = 0, heading0 = 0, numbersEnd = 0;
        QRect column0;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            auto* corner = g->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(corner);
            before = g->verticalHeader()->width();
            // The line between "№" and the first heading, dragged 40 px right.
            const QPoint edge(corner->width() - 1, corner->height() / 2);
            // The drag starts on the corner's last pixel column. Positions are relative to the
            // corner, whose left edge stays where it is, so they remain right while it grows from
            // 100 to 140 px.
            QTest::mousePress(corner, Qt::LeftButton, {}, edge);
            QTest::mouseMove(corner, edge + QPoint(20, 0));
            QTest::mouseMove(corner, edge + QPoint(40, 0));
            QTest::mouseRelease(corner, Qt::LeftButton, {}, edge + QPoint(40, 0));
            QApplication::processEvents();
            after = g->verticalHeader()->width();
            column0 = g->visualRect(g->model()->index(0, 0));
            // visualRect counts from the viewport. Adding the viewport's place in the grid makes
            // the three edges comparable in one coordinate system.
            column0.translate(g->viewport()->mapTo(g, QPoint(0, 0)));
            heading0 = g->horizontalHeader()->mapTo(g, QPoint(0, 0)).x();
            // QRect::right() is the last pixel inside the rectangle, so one more gives the first
            // pixel past the numbers, where cells and headings must begin.
            numbersEnd = g->verticalHeader()->geometry().right() + 1;
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(before, 100);
        QCOMPARE(after, 140);
        // The cells and headings move over, none is hidden behind the numbers.
        QCOMPARE(column0.left(), numbersEnd);
        QCOMPARE(heading0, numbersEnd);
    }

    void screenReadersGetNames_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::newRow("window") << "Form2"
                                << "Таблица фильмов" << QAccessible::Dialog;
        QTest::newRow("grid") << "StringGrid1"
                              << "Фильмы" << QAccessible::Table;
        QTest::newRow("top panel") << "Panel2"
                                   << "Файл" << QAccessible::StaticText;
        QTest::newRow("bottom panel") << "Panel1"
                                      << "Команды" << QAccessible::Border;
        QTest::newRow("corner") << "corner"
                                << "№" << QAccessible::ColumnHeader;
    }
    void screenReadersGetNames() {
        QFETCH(QString, part);
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        const QString path = Dir().filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QString seenName, description, value;
        QAccessible::Role seenRole = QAccessible::NoRole;
        InTableWindow(script, [&](TForm2* f) {
            // Starting with the window itself covers the "window" data row, which has no branch of
            // its own.
            QObject* object = f;
            if (part == "StringGrid1") object = f->StringGrid1;
            if (part == "Panel2") object = f->Panel2;
            if (part == "Panel1") object = f->Panel1;
            if (part == "corner") {
                object = f->StringGrid1->findChild<QAbstractButton*>(QString(),
                                                                     Qt::FindDirectChildrenOnly);
            }
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
            QVERIFY2(iface, "an accessible interface");
            seenName = iface->text(QAccessible::Name);
            description = iface->text(QAccessible::Description);
            value = iface->text(QAccessible::Value);
            seenRole = iface->role();
        });
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seenName, name);
        QCOMPARE(seenRole, role);
        // The description must begin with a Russian letter and have another one later. Ё and ё are
        // listed separately because Unicode keeps them outside the range from А to я.
        static const QRegularExpression russian("^[А-Яа-яЁё].*[А-Яа-яЁё]");
        QVERIFY2(russian.match(description).hasMatch(), qPrintable("description: " + description));
        if (part == "Panel2") QCOMPARE(value, AsShown(path));
    }

    // Which file is open reaches a screen reader: the green bar's text (its
    // text interface, as a label's, and its value) and the window's
    // description name it, and both follow the first save of a new list.
    void screenReadersHearTheFile_data() {
        QTest::addColumn<bool>("fresh");
        QTest::newRow("list opened for editing") << false;
        QTest::newRow("new list, then its first save") << true;
    }
    // A list opened from a file is heard once, so first() and last() are the same entry. A new
    // list is heard before and after its first save, so first() has the state without a name and
    // last() the one with it.
    void screenReadersHearTheFile() {
        QFETCH(bool, fresh);
        const QString path = Dir().filePath("films.fff");
        if (!fresh) WriteBytes(path, kTwoFilms);
        ModalScript script;
        QStringList texts, values, descriptions;
        InTableWindow(script, [&](TForm2* f) {
            // The interfaces are asked for again on each call, so the values come from the window
            // as it is at that moment. A failed check in here leaves this inner lambda and not the
            // step around it.
            auto hear = [&] {
                QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(f->Panel2);
                QAccessibleInterface* window = QAccessible::queryAccessibleInterface(f);
                QVERIFY2(bar && window, "accessible interfaces");
                QAccessibleTextInterface* text = bar->textInterface();
                // The placeholder turns a lost text interface into a readable mismatch instead of
                // a null pointer call.
                texts << (text ? text->text(0, text->characterCount()) : "no text interface");
                values << bar->text(QAccessible::Value);
                descriptions << window->text(QAccessible::Description);
            };
            hear();
            if (fresh) {
                f->BitBtn1->click();  // the dialog below names the file
                // No events are processed after the click, so the new name has to be in place when
                // the save returns.
                hear();
            }
        });
        if (fresh) script.AcceptFile(path);
        Form1->openf(fresh ? QString() : path, fresh ? OpenMode::kCreate : OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(texts.last(), AsShown(path));
        QCOMPARE(values.last(), AsShown(path));
        QVERIFY2(descriptions.last().contains(AsShown(path)), qPrintable(descriptions.last()));
        if (fresh) {
            QCOMPARE(texts.first(), QString());
            QVERIFY2(descriptions.first().contains("Новый список"),
                     qPrintable(descriptions.first()));
        }
    }

    // The two top-level windows besides the table window are a window and a
    // dialog to a screen reader, not nameless fillers.
    void topLevelWindowsHaveWindowRoles_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::newRow("main window") << "Form1" << QAccessible::Window;
        QTest::newRow("find box") << "find box" << QAccessible::Dialog;
    }
    void topLevelWindowsHaveWindowRoles() {
        QFETCH(QString, which);
        QFETCH(QAccessible::Role, role);
        // The casts give both branches one common type, which the conditional operator needs.
        // Neither window is shown for this: role and name must be right without that.
        QObject* object = which == "Form1" ? static_cast<QObject*>(Form1)
                                           : static_cast<QObject*>(Form2->Finder());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        QVERIFY2(iface, "an accessible interface");
        QCOMPARE(iface->role(), role);
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), "it has a name");
    }

    // The accessible table counts the headings and the numbers as cells: two films with six fields
    // make 3 rows of 7 columns, 21 children in all.
    void screenReadersReadTheWholeTable() {
        const QString path = Dir().filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QStringList seen;
        // As with a screen reader running: the views then report every
        // change of the model to the table.
        QAccessible::setActive(true);
        InTableWindow(script, [&](TForm2* f) {
            QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(f->StringGrid1);
            QVERIFY2(grid && grid->tableInterface(), "the grid is a table");
            QAccessibleTableInterface* table = grid->tableInterface();
            seen << QString("%1x%2 %3")
                        .arg(table->rowCount())
                        .arg(table->columnCount())
                        .arg(grid->childCount());
            auto describe = [](QAccessibleInterface* cell) {
                if (!cell) return QStringLiteral("none");
                QString role = cell->role() == QAccessible::ColumnHeader ? "column header"
                               : cell->role() == QAccessible::RowHeader  ? "row header"
                               : cell->role() == QAccessible::Cell       ? "cell"
                                                                         : "other";
                return role + ": " + cell->text(QAccessible::Name);
            };
            // cellAt takes the row first, unlike Cells, but also counts from the corner. The
            // corner is reached in three ways, by cell, by child number and by screen position,
            // and all three must describe the same header.
            QAccessibleInterface* corner = table->cellAt(0, 0);
            seen << describe(corner) << table->columnDescription(0);
            seen << describe(grid->child(0));
            QVERIFY2(corner && !corner->rect().isEmpty(), "the corner is on screen");
            seen << describe(
                grid->childAt(corner->rect().center().x(), corner->rect().center().y()));
            // A data cell must lead to its headers: the title of film 1 belongs to the column
            // "Название" and to row 1.
            QAccessibleInterface* title = table->cellAt(1, 1);
            seen << describe(title);
            QAccessibleTableCellInterface* cell = title->tableCellInterface();
            QVERIFY(cell);
            seen << describe(cell->columnHeaderCells().value(0))
                 << describe(cell->rowHeaderCells().value(0));
            QAccessibleInterface* last = table->cellAt(2, 6);
            // Children are numbered row by row, so the last cell is 2 * 7 + 6 = 20. A missing cell
            // gives -1.
            seen << describe(table->cellAt(2, 0)) << describe(last)
                 << QString::number(last ? grid->indexOfChild(last) : -1);
            f->Button1->click();  // a row more: the table grows with it
            // The count must follow the model at once: three films and the heading make 4 rows,
            // and the new row's header reads 3.
            seen << QString::number(table->rowCount()) << describe(table->cellAt(3, 0));
        });
        Form1->openf(path, OpenMode::kEdit);
        // Switched off before the first check that can leave the test, so a failure here does not
        // keep accessibility on for the tests after it.
        QAccessible::setActive(false);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen, (QStringList{"3x7 21", "column header: №", "№", "column header: №",
                                    "column header: №", "cell: Солярис", "column header: Название",
                                    "row header: 1", "row header: 2", "cell: №1", "20", "4",
                                    "row header: 3"}));
    }

    void minimisedAndRestoredWithTheMainWindow() {
        // The window manager minimises and restores a window together with
        // the one it is transient for; a dialog transient for the program as
        // a whole would go alone and strand the blocked main window.
        ModalScript script;
        QWindow* owner = nullptr;
        // The owner is read while the window is up and compared after it has closed. It starts as
        // null, so a step that did not run fails the check as well.
        InTableWindow(script, [&](TForm2* f) { owner = f->windowHandle()->transientParent(); });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QVERIFY2(owner && owner == Form1->windowHandle(), "transient for the main window");
    }

    // The dialog is inspected without being opened. Its default suffix is what turns "новый" into
    // "новый.fff", and DontConfirmOverwrite is what lets existingFileIsOverwrittenWithoutPrompt
    // pass without a question.
    void saveDialogSettings() {
        QFileDialog* d = Form2->SaveDialog1();
        QCOMPARE(d->nameFilters(), QStringList{"база фильмов (*.fff)"});
        QCOMPARE(d->defaultSuffix(), "fff");
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(d->testOption(QFileDialog::DontConfirmOverwrite));
        // The system's common dialog on Windows; Qt's own elsewhere.
#ifdef _WIN32
        QVERIFY(!d->testOption(QFileDialog::DontUseNativeDialog));
#else
        QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
#endif
    }
};

// The include after this is needed because the class with Q_OBJECT is defined in a .cpp file, so
// moc's code for it has to be compiled together with it.
QTEST_MAIN(TableWindowTest)
#include "tst_tablewindow.moc"

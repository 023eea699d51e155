// The main window: its look, its five commands and the modes of openf.
#include <QDir>
#include <QtTest>

#include "UiTestSupport.h"
#include "app/CommandLine.h"
#include "app/Startup.h"

// Drives the main window through its buttons and checks what the user would see and what is left
// on disk. A test first queues the expected dialogs, messages and table windows in a ModalScript,
// then clicks; the queued steps run while those windows are up and copy what they see into locals.
// The script is checked next, so a window that did not come or was not expected fails the test,
// and the copied values are compared after that. Form1, Form2 and a temporary folder come from a
// fixture made anew for each run, so no run sees another's files or windows.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each test function, and before each row of a data-driven one. The
    // wait matters to tests that read the geometry or look at window handles, which need a window
    // really on screen.
    void init() {
        fixture_ = std::make_unique<WindowsInFolder>();
        QVERIFY2(fixture_->dir.isValid(), "a temporary folder is needed");
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    // Runs after a failed test too, so the windows and the folder go before the next init makes
    // new ones.
    void cleanup() { fixture_.reset(); }

    // As tests make it (shown once made), and as start-up does (shown
    // first, its buttons made in it): the same window either way.
    void looksAsLaidOut_data() {
        QTest::addColumn<bool>("whileMade");
        QTest::newRow("shown once made") << false;
        QTest::newRow("shown while made") << true;
    }
    // With whileMade false the fixture's Form1 is examined; with true, a second window made here,
    // which `own` destroys when the function returns. The checks after that are the same for both,
    // so any difference between the two ways of showing it fails one row.
    void looksAsLaidOut() {
        QFETCH(bool, whileMade);
        std::unique_ptr<TForm1> own;
        TForm1* form = Form1;
        if (whileMade) {
            own = std::make_unique<TForm1>(nullptr, TForm1::Showing::kWhileMade);
            form = own.get();
            QVERIFY2(form->isVisible(), "shown by its making");
            QVERIFY(QTest::qWaitForWindowExposed(form));
        }
        QCOMPARE(form->windowTitle(), "База фильмов");
        QCOMPARE(form->size(), QSize(248, 333));
        // The size a window shown while made is mapped at, before its layout.
        QCOMPARE(QSize(TForm1::kClientWidth, TForm1::kClientHeight), form->size());
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY2(flags & Qt::WindowCloseButtonHint, "a close box");
        QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)),
                 "no minimise or maximise box");
        QCOMPARE(form->palette().color(QPalette::Window), QColor(0x00, 0x80, 0x00));
        QCOMPARE(form->font().pixelSize(), 11);
        const QScreen* screen = form->screen();
        // The frame's centre is compared, not the client area's, so the title bar counts; the
        // available area leaves out task bars and the like.
        QCOMPARE(form->frameGeometry().center(), screen->availableGeometry().center());

        // Positions are in the window's own coordinates. The first four buttons are 64 pixels
        // apart, 57 of height and 7 of gap: 8, 72, 136, 200. The fifth keeps the step at 264 but
        // starts one pixel further left.
        const struct {
            QToolButton* button;
            QRect geometry;
            const char* text;
        } buttons[] = {
            {form->SpeedButton1, {8, 8, 233, 57}, "создать файл с базой"},
            {form->SpeedButton2, {8, 72, 233, 57}, "открыть для чтения"},
            {form->SpeedButton3, {8, 136, 233, 57}, "открыть для редактирования"},
            {form->SpeedButton4, {8, 200, 233, 57}, "удалить файл"},
            {form->SpeedButton5, {7, 264, 233, 57}, "выход"},
        };
        for (const auto& b : buttons) {
            const QString name = b.button->objectName();
            QVERIFY2(b.button->isVisible(), qPrintable(name + " is shown"));
            QCOMPARE(b.button->geometry(), b.geometry);
            QCOMPARE(b.button->text(), QString(b.text));
            QVERIFY2(b.button->autoRaise(), qPrintable(name + " is flat"));
            QCOMPARE(b.button->focusPolicy(), Qt::NoFocus);
            QVERIFY2(b.button->font().bold() && b.button->font().underline(),
                     qPrintable(name + " has a bold underlined font"));
            QCOMPARE(b.button->font().pixelSize(), 11);
            QCOMPARE(b.button->palette().color(QPalette::ButtonText), QColor(Qt::white));
        }
    }

    void createShowsAnEmptyNewList() {
        ModalScript script;
        QStringList rows;
        bool panel1 = false, n1 = false, modal = false;
        QString caption = "not shown";
        // The step only copies values, here and in the other tests: a QCOMPARE failing inside a
        // lambda would return from the lambda alone and let the test go on. The starting values
        // are ones the later checks refuse, so a step that never ran cannot pass.
        InTableWindow(script, [&](TForm2* f) {
            rows = GridRows(f->StringGrid1);
            panel1 = f->Panel1->isVisible();
            n1 = f->N1->isVisible();
            caption = f->Panel2->text();
            modal = f->isModal() && QApplication::activeModalWidget() == f;
        });
        Form1->SpeedButton1->click();
        QVERIFY_SCRIPT(script);
        // One row of seven cells, parted by six bars: the number 1 and nothing else filled in.
        QCOMPARE(rows, QStringList{"1||||||"});
        QVERIFY2(panel1 && n1, "Save, add-row button and menu item are offered");
        QCOMPARE(caption, "");
        QVERIFY2(modal, "the table window is modal");
        QVERIFY2(QDir(fixture_->dir.path()).isEmpty(), "no file until Save");
    }

    // The number picks the button, 2 for SpeedButton2 and 3 for SpeedButton3. Both rows open the
    // same file, so the rows and the caption must agree and only the editing controls and the
    // popup menu may differ.
    void openShowsRowsPerMode_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("editable");
        QTest::newRow("read") << 2 << false;
        QTest::newRow("edit") << 3 << true;
    }
    void openShowsRowsPerMode() {
        QFETCH(int, button);
        QFETCH(bool, editable);
        const QString path = fixture_->dir.filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QStringList rows;
        // Started at the opposite of what is wanted, so the comparisons below hold only if the
        // table window was really looked at.
        bool panel1 = !editable, n1 = !editable;
        QStringList popup;
        QString caption;
        script.AcceptFile(path);
        InTableWindow(script, [&](TForm2* f) {
            rows = GridRows(f->StringGrid1);
            panel1 = f->Panel1->isVisible();
            n1 = f->N1->isVisible();
            caption = f->Panel2->text();
            TStringGrid* grid = f->StringGrid1;
            // Emitting the signal stands in for a right click in the grid. The menu is read as
            // soon as the emit returns, so it has to be open by then, and its handler must not
            // wait for the menu to close. It is closed here so that it does not stay up over the
            // table window.
            emit grid->customContextMenuRequested(QPoint(150, 40));
            popup = VisibleMenuItems(QApplication::activePopupWidget());
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        });
        (button == 2 ? Form1->SpeedButton2 : Form1->SpeedButton3)->click();
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows, kTwoFilmRows);
        QCOMPARE(caption, AsShown(path));
        QCOMPARE(panel1, editable);
        QCOMPARE(n1, editable);
        QCOMPARE(popup, editable ? kEditMenu : kReadMenu);
        QCOMPARE(Form2->StringGrid1->RowCount(), 2);  // reset on closing
    }

    // Changes the last cell of the second film and presses BitBtn1. The script holds one file
    // dialog, the one for opening, so a second one asking where to save would be unexpected and
    // fail the test.
    void editModeSavesBackWithoutDialog() {
        const QString path = fixture_->dir.filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        script.AcceptFile(path);
        InTableWindow(script, [](TForm2* f) {
            f->StringGrid1->SetCells(6, 2, "10");
            f->BitBtn1->click();
        });
        Form1->SpeedButton3->click();
        QVERIFY_SCRIPT(script);
        QByteArray expected = kTwoFilms;
        // The old value is matched together with its line end, which keeps the replacement to a
        // last field; the rest of the file must come back byte for byte. The second byte is
        // written as an escape as well, because a hex escape takes in every hex digit that follows
        // it.
        expected.replace("\xB9\x31\r\n", "10\r\n");
        QCOMPARE(ReadBytes(path), expected);
    }

    void readModeThenNewListShowsButtonsAgain() {
        const QString path = fixture_->dir.filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        bool panel1 = false, n1 = false;
        script.AcceptFile(path);
        // Nothing is looked at in the read-only window, but the step must be queued: the script
        // expects each window in order, and the next step is meant for the new list.
        InTableWindow(script, [](TForm2*) {});
        InTableWindow(script, [&](TForm2* f) {
            panel1 = f->Panel1->isVisible();
            n1 = f->N1->isVisible();
        });
        Form1->SpeedButton2->click();
        Form1->SpeedButton1->click();
        QVERIFY_SCRIPT(script);
        QVERIFY2(panel1 && n1, "mode 1 shows what mode 2 hid");
    }

    void openingAMissingFileReportsTheError_data() {
        QTest::addColumn<int>("button");
        QTest::newRow("read") << 2;
        QTest::newRow("edit") << 3;
    }
    void openingAMissingFileReportsTheError() {
        QFETCH(int, button);
        ModalScript script;
        SeenMessage seen;
        // The path is accepted although no such file exists, so the report has to come from the
        // program and not from the file dialog.
        script.AcceptFile(fixture_->dir.filePath("missing.fff")).ConfirmMessage(&seen);
        (button == 2 ? Form1->SpeedButton2 : Form1->SpeedButton3)->click();
        QVERIFY_SCRIPT(script);  // a table window would be unexpected
        QCOMPARE(seen.text, "File not found.");
        QCOMPARE(seen.title, "tst_mainwindow");
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, 1);
        QVERIFY(!Form2->isVisible());
        QCOMPARE(Form2->StringGrid1->RowCount(), 2);
    }

    // A list named on the command line (a file manager's double click) opens
    // for editing as through "открыть для редактирования", a relative name
    // included; a bad name gets the same report as from the dialog.
    void listNamedAtStartOpensForEditing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("a name in the working folder") << "films.fff" << true;
        QTest::newRow("relative to the working folder") << "./sub/../films.fff" << true;
        QTest::newRow("missing file") << "missing.fff" << false;
    }
    // The working folder is changed only while the command line is read. The list is opened after
    // the old folder is back, so the name must have been made absolute in between.
    void listNamedAtStartOpensForEditing() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QString path = fixture_->dir.filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        // The name "./sub/../films.fff" passes through this folder, and on Unix such a path opens
        // only if the folder exists.
        QVERIFY(QDir(fixture_->dir.path()).mkdir("sub"));
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(fixture_->dir.path()));
        // The first argument is the program's name, as in argv; the second is in the file system's
        // 8-bit encoding, as the system would pass it.
        const CommandLine line =
            ReadCommandLine({"filmbase", QFile::encodeName(name).toStdString()});
        // The name as it was given, joined to the working folder.
        const QString given = QDir::currentPath() + "/" + name;
        // Restored before the next check, because a failing QCOMPARE returns at once and would
        // leave the process inside a folder about to be deleted.
        QDir::setCurrent(cwd);
        QCOMPARE(line.error, QString());
        ModalScript script;
        SeenMessage seen;
        QStringList rows;
        QString caption;
        bool editable = false;
        if (exists) {
            InTableWindow(script, [&](TForm2* f) {
                rows = GridRows(f->StringGrid1);
                caption = f->Panel2->text();
                editable = f->Panel1->isVisible() && f->N1->isVisible();
            });
        } else {
            script.ConfirmMessage(&seen);
        }
        OpenListWhenShown(*Form1, line.listFile);
        // Unlike click(), this call may return before the list opens, so the event loop is run
        // until each queued step is done, for ten seconds at most.
        QTRY_VERIFY_WITH_TIMEOUT(script.Pending().isEmpty(), 10000);
        QVERIFY_SCRIPT(script);
        if (exists) {
            QCOMPARE(rows, kTwoFilmRows);
            QCOMPARE(caption, AsShown(given));
            QVERIFY2(editable, "opened for editing");
        } else {
            QCOMPARE(seen.text, "File not found.");
            QCOMPARE(seen.icon, QMessageBox::Critical);
            QVERIFY(!Form2->isVisible());
        }
    }

    void readFailureSaysFileIsEmptyAndGoesOn() {
        // Reading this file fails with an I/O error after it opened fine; the
        // link gives it the extension the dialog would otherwise append.
#ifdef Q_OS_WIN
        QSKIP("needs /proc and a symbolic link; a link made on Windows is a .lnk shortcut");
#endif
        QFile probe("/proc/self/mem");
        // The probe opens the file directly first, so a system without it skips the test instead
        // of failing it.
        if (!probe.open(QIODevice::ReadOnly)) QSKIP("no file here that opens but cannot be read");
        probe.close();
        const QString path = fixture_->dir.filePath("mem.fff");
        QVERIFY(QFile::link("/proc/self/mem", path));
        ModalScript script;
        SeenMessage seen;
        QStringList rows;
        QString caption;
        // The order is part of the test: the dialog, then the message, then the table window,
        // which opens with one blank row and the path as its caption even though nothing was read.
        script.AcceptFile(path).ConfirmMessage(&seen);
        InTableWindow(script, [&](TForm2* f) {
            rows = GridRows(f->StringGrid1);
            caption = f->Panel2->text();
        });
        Form1->SpeedButton3->click();
        QCOMPARE(seen.text, "Файл пуст");
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen.title, "tst_mainwindow");
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(rows, QStringList{"1||||||"});
        QCOMPARE(caption, AsShown(path));
    }

    void cancellingDialogsChangesNothing() {
        const QString path = fixture_->dir.filePath("keep.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        // One refusal for each of the three commands that ask for a file: read, edit and delete.
        script.RejectFile().RejectFile().RejectFile();
        Form1->SpeedButton2->click();
        Form1->SpeedButton3->click();
        Form1->SpeedButton4->click();
        QVERIFY_SCRIPT(script);  // neither a table window nor a message
        QCOMPARE(ReadBytes(path), kTwoFilms);
        QVERIFY(Form1->isVisible());
    }

    // The script ends with the file dialog, so a question before deleting or a message after it
    // would fail the test.
    void deleteRemovesAnExistingFileSilently() {
        const QString path = fixture_->dir.filePath("old.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        script.AcceptFile(path);
        Form1->SpeedButton4->click();
        QVERIFY_SCRIPT(script);
        QVERIFY2(!QFile::exists(path), "the file is gone");
    }

    void deleteFailureShowsMessage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::newRow("missing file") << "missing.fff" << false;
        QTest::newRow("folder") << "folder.fff" << true;
    }
    void deleteFailureShowsMessage() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        const QString path = fixture_->dir.filePath(name);
        if (folder) {
            QVERIFY(QDir(fixture_->dir.path()).mkdir(name));
            // A file inside lets the last check tell that the folder's contents were left alone,
            // not just that a message came up.
            WriteBytes(path + "/inside.fff", kTwoFilms);
        }
        ModalScript script;
        SeenMessage seen;
        // Qt's dialog opens a folder instead of returning it; a native one
        // may return it, which QDialog::accept stands for here.
        script.Then<QFileDialog>("file dialog", [path](QFileDialog* d) {
            d->selectFile(path);
            d->QDialog::accept();
        });
        script.ConfirmMessage(&seen);
        Form1->SpeedButton4->click();
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen.text, "не удаётся удалить файл");
        QCOMPARE(seen.title, "tst_mainwindow");
        QCOMPARE(seen.buttons, 1);
        if (folder) {
            QVERIFY2(QFile::exists(path + "/inside.fff"), "the folder and its files stay");
        }
    }

    // The delete command gets the path and the read command's dialog must offer it, so the two
    // share the last path. The name is offered even though the file itself has just been deleted.
    void openDialogStartsFromTheLastPath() {
        const QString first = fixture_->dir.filePath("first.fff");
        WriteBytes(first, kTwoFilms);
        ModalScript script;
        QString offered;
        script.AcceptFile(first);
        script.Then<QFileDialog>("second dialog", [&](QFileDialog* d) {
            // value(0) gives an empty string when nothing is selected, so the comparison fails
            // cleanly where an index would stop the program.
            offered = d->selectedFiles().value(0);
            d->reject();
        });
        Form1->SpeedButton4->click();
        Form1->SpeedButton2->click();
        QVERIFY_SCRIPT(script);
        QCOMPARE(offered, first);
    }

    void openDialogSettings() {
        QFileDialog* d = Form1->OpenDialog1();
        QCOMPARE(d->nameFilters(), QStringList{"база фильмов (*.fff)"});
        QCOMPARE(d->defaultSuffix(), "fff");
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
        // AnyFile lets the dialog return a name that does not exist, which is how a missing file
        // gets as far as the program's own error message.
        QCOMPARE(d->fileMode(), QFileDialog::AnyFile);
        // The system's common dialog on Windows; Qt's own elsewhere.
#ifdef _WIN32
        QVERIFY(!d->testOption(QFileDialog::DontUseNativeDialog));
#else
        QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
#endif
    }

    // "films" is accepted and "films.fff" must open: the dialog's default suffix is added to a
    // name that has none.
    void typedNameWithoutExtensionGetsFff() {
        const QString path = fixture_->dir.filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QString caption;
        script.AcceptFile(fixture_->dir.filePath("films"));
        InTableWindow(script, [&](TForm2* f) { caption = f->Panel2->text(); });
        Form1->SpeedButton2->click();
        QVERIFY_SCRIPT(script);
        QCOMPARE(caption, AsShown(path));
    }

    void exitClosesTheMainWindow() {
        Form1->SpeedButton5->click();
        QVERIFY(!Form1->isVisible());
    }

    void tableWindowMadeByTheFirstOpen() {
        // As at start-up: the main window alone, the table window not made.
        fixture_->windows.form2.reset();
        Form2 = nullptr;
        // A QPointer turns null when its object is destroyed, so the check at the end can ask
        // whether the table window is gone without touching freed memory.
        QList<QPointer<TForm2>> shown;
        QList<QWindow*> owners;
        QList<int> rowCounts;
        ModalScript script;
        for (int i = 0; i < 2; ++i) {
            InTableWindow(script, [&](TForm2* f) {
                shown << f;
                owners << f->windowHandle()->transientParent();
                rowCounts << f->StringGrid1->RowCount();
                // Adds a row after the count is taken. The first opening records 2 and then grows
                // the grid; the second records 2 again only if closing put the grid back.
                f->N1->trigger();
            });
        }
        Form1->SpeedButton1->click();
        Form1->SpeedButton1->click();
        QVERIFY_SCRIPT(script);
        // Checked before shown[0] and shown[1] are used, since indexing past the end of a list is
        // not allowed; a failure here returns from the test.
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0] && shown[0] == Form2, "the window shown is Form2");
        QVERIFY2(shown[1] == shown[0], "the second open reuses the window the first made");
        QCOMPARE(rowCounts, (QList<int>{2, 2}));  // the added row gone on closing
        for (QWindow* owner : owners) {
            QVERIFY2(owner && owner == Form1->windowHandle(), "transient for the main window");
        }
        // The main window takes the table window it made with it.
        fixture_->windows.form1.reset();
        Form1 = nullptr;
        QVERIFY2(!shown[0], "the table window goes with the main window");
        QVERIFY2(!Form2, "Form2 does not outlive its window");
    }

  private:
    // Holds the windows and the folder between init and cleanup; a test may empty its window
    // pointers early, as the one above does.
    std::unique_ptr<WindowsInFolder> fixture_;
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

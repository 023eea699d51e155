// The file dialogs as people use them: accepted from the name-completion
// list, on read-only files, lists named in Windows-1251 bytes, and leaving
// nothing behind in any settings file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDirIterator>
#include <QListView>
#include <QtTest>

#include "FileBytes.h"
#include "UiTestSupport.h"
#include "windows/OtherNames.h"

namespace {

// Qt's user settings land here for the whole run; see main below.
QTemporaryDir* configHome = nullptr;

// Every file under the settings folder.
QStringList SettingsFiles() {
    QStringList files;
    // Hidden and system entries are included so that nothing written goes unnoticed. Folders are
    // not listed: an empty subfolder does not count as a settings file.
    QDirIterator it(configHome->path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

// Types `prefix` into the dialog's name field once the folder is listed, so
// that the name-completion list shows, and presses Enter in that list.
void AcceptFromCompletion(QFileDialog* d, const QString& folder, const QString& prefix) {
    // A failed check here leaves only this helper, not the test that called it; the failure is
    // still recorded.
    d->setDirectory(folder);
    // Both are looked up by the object names Qt gives the parts of its own dialog. A native dialog
    // has no such children, and the check below then fails.
    auto* list = d->findChild<QListView*>("listView");
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY2(list && edit, "Qt's own dialog with its list and name field");
    // Qt reads the folder in the background; completion needs the listing.
    QTRY_VERIFY2(list->model()->rowCount(list->rootIndex()) >= 2, "the folder is listed");
    edit->setFocus();
    QTest::keyClicks(edit, prefix);
    // The completer may be missing, so the popup is taken only if there is one.
    QAbstractItemView* popup = edit->completer() ? edit->completer()->popup() : nullptr;
    QVERIFY2(popup, "the name field completes names");
    QTRY_VERIFY2(popup->isVisible(), "the completion list shows");
    // Proves that a popup really was open when the dialog was accepted; without it, the callers'
    // later checks that none is left would mean nothing.
    QCOMPARE(QApplication::activePopupWidget(), popup);
    // The list has the keyboard while it shows.
    QTest::keyClick(popup, Qt::Key_Return);
}

// Clicks the middle of `widget` through its window, as the window system
// delivers a click: an open popup gets it first.
void ClickAsUser(QWidget* widget) {
    // A click sent straight to the widget would reach it even under an open popup and hide the
    // fault being tested for. The widget's centre is therefore translated to window coordinates
    // and the click goes to the window.
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
}

}  // namespace

// The steps for the dialogs are queued in a ModalScript before the click that opens the first one,
// because that click returns only once the dialogs are closed. QVERIFY_SCRIPT then fails if a step
// is still waiting or a window came that no step expected. `init` gives each test an empty folder,
// no settings files and new windows.
class FileDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY2(dir_->isValid(), "a temporary folder is needed");
        // dialogsReadNoSettings leaves a settings file behind. It must go before the windows are
        // made, or dialogsWriteNoSettings would count it as written by the program.
        for (const QString& f : SettingsFiles()) QFile::remove(f);
        windows_ = std::make_unique<Windows>();
        // ClickAsUser needs a window that is already on screen.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    // Only the windows go here; the folder stays until the next `init` replaces it, so it outlives
    // whatever the windows still do with it.
    void cleanup() { windows_.reset(); }

    void deleteFromCompletionLeavesNoPopup() {
        WriteBytes(dir_->filePath("films.fff"), kTwoFilms);
        // A second name with the same beginning: AcceptFromCompletion waits for two listed files,
        // and "films" then matches both.
        WriteBytes(dir_->filePath("filmsb.fff"), kTwoFilms);
        ModalScript script;
        const QString folder = dir_->path();
        script.Then<QFileDialog>("delete dialog", [folder](QFileDialog* d) {
            AcceptFromCompletion(d, folder, "films");
        });
        // Meant for the second dialog, which the ClickAsUser below opens. If a leftover popup
        // swallowed that click, this step would stay pending and QVERIFY_SCRIPT would fail.
        script.RejectFile();
        Form1->SpeedButton4->click();
        QVERIFY2(!QFile::exists(dir_->filePath("films.fff")), "the typed name was deleted");
        QVERIFY2(QFile::exists(dir_->filePath("filmsb.fff")), "the other name stays");
        QVERIFY2(!QApplication::activePopupWidget(), "no popup is left open");
        // The next click reaches the button: the dialog comes again.
        ClickAsUser(Form1->SpeedButton4);
        QVERIFY_SCRIPT(script);
    }

    void saveFromCompletionLeavesNoPopup() {
        WriteBytes(dir_->filePath("films.fff"), kTwoFilms);
        WriteBytes(dir_->filePath("filmsb.fff"), kTwoFilms);
        ModalScript script;
        const QString folder = dir_->path();
        QString caption;
        // Starts as a non-null pointer, so the "no popup" check cannot pass unless the table
        // window's step ran and replaced it.
        QObject* leftOpen = this;
        int rowsBefore = 0, rowsAfter = 0;
        // The save dialog opens inside the first click of this step, so the step queued after it
        // runs in the middle of this one. When the click returns, the dialog is closed and a popup
        // left over would show.
        InTableWindow(script, [&](TForm2* f) {
            f->BitBtn1->click();
            caption = f->Panel2->text();
            leftOpen = QApplication::activePopupWidget();
            rowsBefore = f->StringGrid1->RowCount();
            // Button1 adds one row. Had a popup taken the click, both counts would be equal.
            ClickAsUser(f->Button1);
            rowsAfter = f->StringGrid1->RowCount();
        });
        script.Then<QFileDialog>(
            "save dialog", [folder](QFileDialog* d) { AcceptFromCompletion(d, folder, "films"); });
        Form1->SpeedButton1->click();
        QVERIFY_SCRIPT(script);
        QCOMPARE(caption, AsShown(dir_->filePath("films.fff")));
        QVERIFY2(!leftOpen, "no popup is left open");
        QCOMPARE(rowsAfter, rowsBefore + 1);
    }

    // The owner's write bit decides: 0200 cannot be read yet is deleted, while 0555 can be read
    // and run yet is refused. On Unix, removing a file needs write permission on its folder, not
    // on the file, so the refusal has to come from the program's own check.
    void deleteRefusesReadOnlyFiles_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("444") << 0444 << false;
        QTest::newRow("000") << 0 << false;
        QTest::newRow("555") << 0555 << false;
        QTest::newRow("644") << 0644 << true;
        QTest::newRow("200") << 0200 << true;
    }
    void deleteRefusesReadOnlyFiles() {
        QFETCH(int, mode);
        QFETCH(bool, deleted);
        const QString path = dir_->filePath("films.fff");
        WriteBytes(path, kTwoFilms);
        // The mode is set after the content is written, since most of these modes would forbid
        // writing it.
        QCOMPARE(chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
        ModalScript script;
        SeenMessage seen;
        script.AcceptFile(path);
        // A message is expected only for a refusal; the step must be queued before the click that
        // brings it.
        if (!deleted) script.ConfirmMessage(&seen);
        Form1->SpeedButton4->click();
        QVERIFY_SCRIPT(script);  // a message after a deletion would be unexpected
        QCOMPARE(QFile::exists(path), !deleted);
        if (!deleted) {
            QCOMPARE(seen.text, "не удаётся удалить файл");
            QCOMPARE(seen.title, "tst_filedialogs");
            QCOMPARE(seen.buttons, 1);
        }
    }

    // `command` is an index into the `buttons` array of the test, whose slot 0 is empty so that 1
    // to 4 match the SpeedButton numbers.
    void dialogsWriteNoSettings_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("accept");
        QTest::newRow("read, accepted") << 2 << true;
        QTest::newRow("edit, cancelled") << 3 << false;
        QTest::newRow("delete, accepted") << 4 << true;
        QTest::newRow("save, accepted") << 1 << true;
    }
    void dialogsWriteNoSettings() {
        QFETCH(int, command);
        QFETCH(bool, accept);
        const QString path = dir_->filePath("films.fff");
        // For command 1 the file must not exist yet: its presence afterwards is the proof that the
        // list was saved.
        if (command != 1) WriteBytes(path, kTwoFilms);
        ModalScript script;
        // Steps are queued in the order the windows appear. A new list shows its table window
        // first and the file dialog on Save; opening a list shows the file dialog first, so its
        // table window is queued further down.
        if (command == 1) {
            InTableWindow(script, [](TForm2* f) { f->BitBtn1->click(); });
        }
        if (accept) {
            script.AcceptFile(path);
        } else {
            script.RejectFile();
        }
        // Only the accepted read gets here: the cancelled edit opens no table, and neither does
        // deleting.
        if (command == 2 && accept) InTableWindow(script, [](TForm2*) {});
        QToolButton* buttons[] = {nullptr, Form1->SpeedButton1, Form1->SpeedButton2,
                                  Form1->SpeedButton3, Form1->SpeedButton4};
        buttons[command]->click();
        QVERIFY_SCRIPT(script);
        // These two checks make sure that the dialog did its work, so an empty settings folder is
        // not just the result of nothing having happened.
        if (command == 1) QVERIFY2(QFile::exists(path), "the list was saved");
        if (command == 4) QVERIFY2(!QFile::exists(path), "the file was deleted");
        // Qt's dialogs keep their state when they go, with the windows.
        windows_.reset();
        QVERIFY2(SettingsFiles().isEmpty(), qPrintable("written: " + SettingsFiles().join(", ")));
    }

    void dialogsReadNoSettings() {
        // What Qt's dialog of another program left in the user's settings.
        const QString elsewhere = dir_->filePath("elsewhere");
        // The folder has to exist: a dialog that did read the setting might otherwise pass by
        // falling back from a missing folder.
        QVERIFY(QDir().mkpath(elsewhere));
        QDir().mkpath(configHome->path());
        // Qt keeps the state of its own file dialog in this file, under the group written below.
        QFile conf(configHome->filePath("QtProject.conf"));
        QVERIFY2(conf.open(QIODevice::WriteOnly), qPrintable(conf.errorString()));
        conf.write("[FileDialog]\nlastVisited=" + QUrl::fromLocalFile(elsewhere).toEncoded() +
                   "\nviewMode=List\nhistory=" + QUrl::fromLocalFile(elsewhere).toEncoded() + "\n");
        // Closing puts the text on disk before the dialog could read it.
        conf.close();
        ModalScript script;
        QString folder;
        // Starts as the mode planted in the settings, so the comparison with Detail fails unless
        // the dialog's own mode was read.
        QFileDialog::ViewMode view = QFileDialog::List;
        QStringList history{"not seen"};
        script.Then<QFileDialog>("open dialog", [&](QFileDialog* d) {
            folder = d->directory().absolutePath();
            view = d->viewMode();
            history = d->history();
            d->reject();
        });
        Form1->SpeedButton2->click();
        QVERIFY_SCRIPT(script);
        QVERIFY2(folder != elsewhere, "the dialog does not start where another program left");
        QCOMPARE(view, QFileDialog::Detail);
        QVERIFY2(!history.contains(elsewhere), qPrintable(history.join(", ")));
    }

    // Both files look the same as text, so a typed name means the one really named so, if it
    // exists. Without a twin, the typed name falls to the file whose bytes read that way; picking
    // always means the bytes.
    void windows1251NameOpensFromTheDialog_data() {
        QTest::addColumn<bool>("twin");    // a file named "Фильмы.fff" as text beside it
        QTest::addColumn<bool>("picked");  // picked in the list, else typed
        QTest::addColumn<bool>("opensBytes");
        QTest::newRow("picked") << false << true << true;
        QTest::newRow("typed") << false << false << true;
        QTest::newRow("picked beside its twin") << true << true << true;
        QTest::newRow("typed beside its twin") << true << false << false;
    }
    // Qt's dialog leaves out names that are not text in the system's
    // encoding; the open dialog shows such lists below its own, and the one
    // chosen opens, by its bytes.
    void windows1251NameOpensFromTheDialog() {
#ifdef _WIN32
        QSKIP("Windows names are UTF-16: there is no name of bytes that are not text");
#else
        QFETCH(bool, twin);
        QFETCH(bool, picked);
        QFETCH(bool, opensBytes);
        const QByteArray name = "\xD4\xE8\xEB\xFC\xEC\xFB.fff";  // "Фильмы.fff"
        // In UTF-8, \xD4 must be followed by a byte from \x80 to \xBF, and \xE8 is not one, so
        // decoding and encoding again changes the name. If it comes back unchanged, the encoding
        // can express it and Qt's dialog would have no reason to hide it.
        if (QFile::encodeName(QFile::decodeName(name)) == name) {
            QSKIP("the system's names are 8-bit here: such a name is plain text");
        }
        // Joined as bytes: a QString path could not hold this name and another file would be
        // created.
        const std::string bytesPath =
            QFile::encodeName(dir_->path()).toStdString() + "/" + name.toStdString();
        testsupport::WriteBytes(bytesPath, std::string(kTwoFilms.constData(), kTwoFilms.size()));
        // One film in six lines, of which only the name and the year are filled; it is shown as
        // "1|Other||2000|||", unlike the two films in the other file.
        const QByteArray other = "Other\r\n\r\n2000\r\n\r\n\r\n\r\n";
        const QString shown = dir_->filePath("Фильмы.fff");
        if (twin) WriteBytes(shown, other);
        ModalScript script;
        QStringList listed;
        // Set only after the row count has matched: a failed check leaves just the lambda, and the
        // test would otherwise go on unaware.
        bool hiddenByQt = false;
        script.Then<QFileDialog>("open dialog", [&](QFileDialog* d) {
            d->setDirectory(dir_->path());
            auto* names = d->findChild<OtherNames*>();
            QVERIFY2(names, "the open dialog lists the other names");
            QTRY_VERIFY(names->isVisible());
            for (int i = 0; i < names->count(); ++i) listed << names->item(i)->text();
            auto* view = d->findChild<QListView*>("listView");
            // The twin is ordinary text and belongs to Qt's own list, so that list has one row
            // with it and none without. The list of other names holds one entry in both cases.
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), twin ? 1 : 0);
            hiddenByQt = true;
            auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
            if (picked) {
                names->setCurrentRow(0);
                // Picking fills the field with the same text that the other branch types, so the
                // text alone cannot tell the dialog which file is meant.
                QCOMPARE(edit->text(), "Фильмы.fff");
            } else {
                edit->setText("Фильмы.fff");
            }
            // QFileDialog declares `accept` protected, while in QDialog it is public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(d)->accept();
        });
        QStringList rows;
        QString caption;
        InTableWindow(script, [&](TForm2* f) {
            rows = GridRows(f->StringGrid1);
            caption = f->Panel2->text();
        });
        Form1->SpeedButton3->click();
        QVERIFY_SCRIPT(script);
        QCOMPARE(listed, QStringList{"Фильмы.fff"});
        QVERIFY2(hiddenByQt, "Qt's own list leaves the name out");
        // The caption is the same whichever file opened; only the rows below tell them apart.
        QCOMPARE(caption, shown);
        if (opensBytes) {
            QCOMPARE(rows, kTwoFilmRows);
        } else {
            QCOMPARE(rows, QStringList{"1|Other||2000|||"});
        }
#endif
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Declared after the folder and so destroyed before it.
    std::unique_ptr<Windows> windows_;
};

// Qt finds the user's settings folder once, on first use, so it is set
// before the application exists.
int main(int argc, char** argv) {
    // Declared before the application, so the folder is removed only after the application has
    // gone.
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    configHome = &config;
    // On Unix, Qt takes the settings folder from this variable, which keeps the tests away from
    // the user's real settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    FileDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filedialogs.moc"

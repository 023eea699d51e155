// Where the file dialogs start: on first use in a run, in the documents on
// Windows (not the working folder, which a shortcut may make the program's
// own) and in the working folder elsewhere; then beside the last file opened
// or chosen, a list named on the command line included. The functions run
// in this order: the first one needs a run in which nothing was chosen yet.
#include <QStandardPaths>
#include <QtTest>

#include "UiTestSupport.h"
#include "app/Startup.h"
#include "base/CorePath.h"

namespace {

// The folder each list dialog of a command starts in: the command's
// dialog is cancelled, or, for a new list's Save, the table window's.
QString StartOf(int command) {
    ModalScript script;
    QString folder = "not shown";
    if (command == 1) InTableWindow(script, [](TForm2* f) { f->BitBtn1->click(); });
    script.Then<QFileDialog>("file dialog", [&](QFileDialog* d) {
        folder = d->directory().absolutePath();
        d->reject();
    });
    QToolButton* buttons[] = {nullptr, Form1->SpeedButton1, Form1->SpeedButton2,
                              Form1->SpeedButton3, Form1->SpeedButton4};
    buttons[command]->click();
    if (!script.Clean()) return "script: " + script.Pending().join(", ");
    return folder;
}

// Accepts `path` in the dialog of `command` (2 read, 1 a new list's Save).
void Choose(int command, const QString& path) {
    ModalScript script;
    if (command == 1) {
        InTableWindow(script, [](TForm2* f) { f->BitBtn1->click(); });
    }
    script.AcceptFile(path);
    if (command == 2) InTableWindow(script, [](TForm2*) {});
    (command == 1 ? Form1->SpeedButton1 : Form1->SpeedButton2)->click();
    QVERIFY_SCRIPT(script);
}

}  // namespace

class DialogFoldersTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY2(dir_->isValid(), "a temporary folder is needed");
        windows_ = std::make_unique<Windows>();
    }
    void cleanup() {
        windows_.reset();
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }

    void firstDialogsStartInTheFirstFolder_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("open for reading") << 2;
        QTest::newRow("open for editing") << 3;
        QTest::newRow("delete") << 4;
        QTest::newRow("save of a new list") << 1;
    }
    void firstDialogsStartInTheFirstFolder() {
        QFETCH(int, command);
        // As a shortcut starts the program in its own folder.
        const QString working = dir_->filePath("program");
        QVERIFY(QDir().mkpath(working) && QDir::setCurrent(working));
        const QString start = StartOf(command);
#ifdef _WIN32
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(!documents.isEmpty() && QFileInfo(documents).isDir(), qPrintable(documents));
        QCOMPARE(start, QDir(documents).absolutePath());
#else
        QCOMPARE(start, working);
#endif
    }

    // A file chosen in one dialog: the dialogs made after it start in its
    // folder, whichever command they serve.
    void laterDialogsStartBesideTheFileChosen_data() {
        QTest::addColumn<int>("chosenWith");
        QTest::addColumn<int>("laterCommand");
        QTest::newRow("opened, then a new list saved") << 2 << 1;
        QTest::newRow("a new list saved, then opened for editing") << 1 << 3;
        QTest::newRow("a new list saved, then a file deleted") << 1 << 4;
    }
    void laterDialogsStartBesideTheFileChosen() {
        QFETCH(int, chosenWith);
        QFETCH(int, laterCommand);
        const QString folder = dir_->filePath(QString("фильмы %1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/films.fff";
        if (chosenWith == 2) WriteBytes(path, kTwoFilms);
        Choose(chosenWith, path);
        QVERIFY2(QFile::exists(path), "the list was there or saved");
        // A fresh main window and table window make their dialogs anew.
        windows_.reset();
        windows_ = std::make_unique<Windows>();
        QCOMPARE(StartOf(laterCommand), folder);
    }

    // A list named on the command line: the first dialog starts in its
    // folder, a relative name taken from the working folder.
    void aListByArgumentGivesItsFolder_data() {
        QTest::addColumn<bool>("relative");
        QTest::newRow("full path") << false;
        QTest::newRow("relative to the working folder") << true;
    }
    void aListByArgumentGivesItsFolder() {
        QFETCH(bool, relative);
        const QString folder = dir_->filePath(relative ? "рабочая/списки" : "списки");
        QVERIFY(QDir().mkpath(folder));
        WriteBytes(folder + "/films.fff", kTwoFilms);
        QVERIFY(QDir::setCurrent(dir_->filePath(relative ? "рабочая" : ".")));
        ModalScript script;
        InTableWindow(script, [](TForm2*) {});
        OpenListWhenShown(*Form1, CorePath(relative ? "списки/films.fff" : folder + "/films.fff"));
        QTRY_VERIFY_WITH_TIMEOUT(script.Clean(), 10000);
        QCOMPARE(StartOf(2), folder);
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Windows> windows_;
};

QTEST_MAIN(DialogFoldersTest)
#include "tst_dialogfolders.moc"

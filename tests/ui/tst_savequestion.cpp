// Save in the table window when writing could harm the list's file: a list
// read only in part, a file another program changed since it was opened (or
// made a symbolic link), the question and both answers; a save that has to
// wait for another, one that left the file damaged, and a copy an unfinished
// save left, shown on opening.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QtTest>
#include <cstdio>

#include "UiTestSupport.h"
#include "file/FilmFileBytes.h"
#include "save/FileReplace.h"
#include "save/SaveTestSeams.h"
#include "windows/SaveQuestions.h"

namespace {

// What another program left in the file.
const QByteArray kOtherList = "Other\r\n\r\n2000\r\n\r\n\r\n\r\n";

// The two films with the first one's year edited in the window.
QByteArray EditedTwoFilms() {
    QByteArray bytes = kTwoFilms;
    bytes.replace("1972", "1973");
    return bytes;
}

// What another program does to the file while the list is open.
enum class Change { kReplaced, kRewritten, kRemoved };

// How the user answers the question.
enum class Answer { kWriteOver, kSaveAs, kDontSave, kEscape, kCloseBox };

// Clicks the answer's button of a question box, or closes it as `answer` says.
void Give(Answer answer, QMessageBox* box) {
    switch (answer) {
        case Answer::kWriteOver:
        case Answer::kSaveAs:
        case Answer::kDontSave: {
            const QString text = answer == Answer::kWriteOver ? "Записать поверх"
                                 : answer == Answer::kSaveAs  ? "Сохранить как…"
                                                              : "Не сохранять";
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == text) b->click();
            }
            break;
        }
        case Answer::kEscape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Answer::kCloseBox:
            box->close();
            break;
    }
}

// What a question box showed.
struct SeenQuestion {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Waits for the question, records it into `seen` and answers it.
void AnswerQuestion(ModalScript& script, const QString& what, SeenQuestion* seen, Answer answer) {
    script.Then<QMessageBox>(what, [seen, answer](QMessageBox* box) {
        seen->text = box->text();
        seen->title = box->windowTitle();
        seen->icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen->buttons << b->text();
        Give(answer, box);
    });
}

// Checks that `seen` was the question `text` as every save question is: a
// warning with the program's title and the three answers.
void ExpectQuestion(const SeenQuestion& seen, const QString& text) {
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.title, "tst_savequestion");
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QStringList buttons = seen.buttons;
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Записать поверх", "Не сохранять", "Сохранить как…"}));
}

void Apply(Change change, const QString& path) {
    switch (change) {
        case Change::kReplaced: {
            const QString other = path + ".new";
            WriteBytes(other, kOtherList);
#ifdef _WIN32
            // Windows' rename does not replace: the old name goes first.
            QVERIFY(QFile::remove(path) && QFile::rename(other, path));
#else
            QVERIFY(std::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(path).constData()) == 0);
#endif
            break;
        }
        case Change::kRewritten:
            WriteBytes(path, kOtherList);
            break;
        case Change::kRemoved:
            QVERIFY(QFile::remove(path));
            break;
    }
}

}  // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Answer)

class SaveQuestionTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        table::SetLockWaitForTest(-1);
        table::SetFileReadHookForTest({});
    }

    void changedFileAsksFirst_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("question");
        const QString replaced = QStringLiteral(
            "Под именем %1 теперь другой файл, не тот, из которого открыт список. "
            "Записать список поверх него?");
        const QString rewritten = QStringLiteral(
            "Файл %1 изменён другой программой после того, как список был открыт. "
            "Записать список поверх этих изменений?");
        const QString removed = QStringLiteral(
            "Файл %1 удалён или переименован другой программой после того, как список был "
            "открыт. Записать список под этим именем?");
        QTest::newRow("replaced, write over")
            << Change::kReplaced << Answer::kWriteOver << replaced;
        QTest::newRow("replaced, don't save") << Change::kReplaced << Answer::kDontSave << replaced;
        QTest::newRow("rewritten, write over")
            << Change::kRewritten << Answer::kWriteOver << rewritten;
        QTest::newRow("rewritten, don't save")
            << Change::kRewritten << Answer::kDontSave << rewritten;
        QTest::newRow("rewritten, Escape") << Change::kRewritten << Answer::kEscape << rewritten;
        QTest::newRow("rewritten, close box")
            << Change::kRewritten << Answer::kCloseBox << rewritten;
        QTest::newRow("removed, write over") << Change::kRemoved << Answer::kWriteOver << removed;
        QTest::newRow("removed, don't save") << Change::kRemoved << Answer::kDontSave << removed;
        QTest::newRow("rewritten, save as") << Change::kRewritten << Answer::kSaveAs << rewritten;
        QTest::newRow("removed, save as") << Change::kRemoved << Answer::kSaveAs << removed;
    }

    void changedFileAsksFirst() {
        QFETCH(Change, change);
        QFETCH(Answer, answer);
        QFETCH(QString, question);
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        ModalScript script;
        bool stillOpen = false;
        QByteArray afterAnswer;
        QString shown;
        const QString elsewhere = list.dir.filePath("elsewhere.fff");
        InTableWindow(script, [&](TForm2* f) {
            Apply(change, list.path);
            f->StringGrid1->SetCells(3, 1, "1973");
            f->BitBtn1->click();
            stillOpen = f->isVisible();
            afterAnswer = QFile::exists(list.path) ? ReadBytes(list.path) : QByteArray("(none)");
            shown = f->Panel2->text();
        });
        SeenQuestion seen;
        AnswerQuestion(script, "the question", &seen, answer);
        if (answer == Answer::kSaveAs) script.AcceptFile(elsewhere);
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        ExpectQuestion(seen, question.arg(AsShown(list.path)));
        if (QTest::currentTestFailed()) return;
        QVERIFY2(stillOpen, "the list must stay open whatever the answer");
        if (answer == Answer::kWriteOver) {
            QCOMPARE(afterAnswer, EditedTwoFilms());
        } else {
            QCOMPARE(afterAnswer, change == Change::kRemoved ? QByteArray("(none)") : kOtherList);
        }
        if (answer == Answer::kSaveAs) {
            QCOMPARE(ReadBytes(elsewhere), EditedTwoFilms());
            QCOMPARE(shown, AsShown(elsewhere));
        } else {
            QVERIFY2(!QFile::exists(elsewhere), "no other file is written");
        }
    }

    void partListAsksFirst_data() {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("write over") << Answer::kWriteOver;
        QTest::newRow("don't save") << Answer::kDontSave;
        QTest::newRow("Escape") << Answer::kEscape;
        QTest::newRow("close box") << Answer::kCloseBox;
        QTest::newRow("save as") << Answer::kSaveAs;
    }

    // A list that holds only part of its file is never written over the
    // whole of it unasked; once written, the list is the file's, and the
    // next Save is silent.
    void partListAsksFirst() {
        QFETCH(Answer, answer);
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        // Another program adds a film while the list is read: the window
        // holds the two films, the file three.
        const QByteArray whole = kTwoFilms + kOtherList;
        table::SetFileReadHookForTest([path = list.path, added = false]() mutable {
            if (!added) WriteBytes(path, kTwoFilms + kOtherList);
            added = true;
        });
        ModalScript script;
        SeenMessage empty;
        script.ConfirmMessage(&empty);
        bool stillOpen = false;
        QByteArray afterAnswer;
        QByteArray afterNextSave;
        // A list saved under another name holds all of that file.
        const QString elsewhere = list.dir.filePath("elsewhere.fff");
        const QString savedTo = answer == Answer::kSaveAs ? elsewhere : list.path;
        InTableWindow(script, [&](TForm2* f) {
            table::SetFileReadHookForTest({});
            f->StringGrid1->SetCells(3, 1, "1973");
            f->BitBtn1->click();
            stillOpen = f->isVisible();
            afterAnswer = ReadBytes(list.path);
            if (answer != Answer::kWriteOver && answer != Answer::kSaveAs) return;
            f->StringGrid1->SetCells(3, 1, "1972");
            f->BitBtn1->click();  // no question: the script would find it
            afterNextSave = ReadBytes(savedTo);
        });
        SeenQuestion seen;
        AnswerQuestion(script, "the question", &seen, answer);
        if (answer == Answer::kSaveAs) script.AcceptFile(elsewhere);
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(empty.text, "Файл пуст");
        ExpectQuestion(seen,
                       QStringLiteral("Список прочитан не полностью: файл %1 не удалось прочитать "
                                      "целиком (чтение прервалось, или файл в это время "
                                      "менялся). Если сохранить список, то, что есть в окне, "
                                      "будет записано поверх всего файла, и фильмы, которых в "
                                      "окне нет, пропадут. Записать список поверх файла?")
                           .arg(AsShown(list.path)));
        if (QTest::currentTestFailed()) return;
        QVERIFY2(stillOpen, "the list must stay open whatever the answer");
        if (answer == Answer::kWriteOver) {
            QCOMPARE(afterAnswer, EditedTwoFilms());
            QCOMPARE(afterNextSave, kTwoFilms);
        } else {
            QCOMPARE(afterAnswer, whole);
        }
        if (answer == Answer::kSaveAs) {
            QCOMPARE(afterNextSave, kTwoFilms);
            QCOMPARE(ReadBytes(list.path), whole);
        }
    }

    void changeQuestionSaysWhatTheNameIs_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("linkTarget");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("question");
        const int replaced = int(table::FileChangedError::Kind::kReplaced);
        const int gone = int(table::FileChangedError::Kind::kGone);
        const QString link = QStringLiteral(
            "Под именем %1 теперь символическая ссылка, а не файл, из которого открыт список. "
            "Ссылка ведёт к %2. Записать список поверх?");
        QTest::newRow("a link, write over")
            << replaced << QByteArray("/home/other/trap.fff") << Answer::kWriteOver
            << link.arg("/lists/films.fff", AsShown("/home/other/trap.fff"));
        QTest::newRow("a link, don't save")
            << replaced << QByteArray("/etc/passwd") << Answer::kDontSave
            << link.arg("/lists/films.fff", AsShown("/etc/passwd"));
        QTest::newRow("a link, Escape") << replaced << QByteArray("../x.fff") << Answer::kEscape
                                        << link.arg("/lists/films.fff", AsShown("../x.fff"));
#ifndef _WIN32
        // Names on Windows are UTF-8 to the core: no name there is such bytes.
        QTest::newRow("a link to a Windows-1251 name, close box")
            << replaced << QByteArray("/lists/\xD4\xE8\xEB\xFC\xEC\xFB.fff") << Answer::kCloseBox
            << link.arg("/lists/films.fff", AsShown("/lists/Фильмы.fff"));
#endif
        QTest::newRow("a link where the file was removed")
            << gone << QByteArray("/tmp/planted") << Answer::kDontSave
            << link.arg("/lists/films.fff", AsShown("/tmp/planted"));
        QTest::newRow("another file, no link")
            << replaced << QByteArray() << Answer::kWriteOver
            << QStringLiteral(
                   "Под именем /lists/films.fff теперь другой файл, не тот, из которого открыт "
                   "список. Записать список поверх него?");
    }

    // What the question says comes from the save's refusal; only "Записать
    // поверх" writes.
    void changeQuestionSaysWhatTheNameIs() {
        QFETCH(int, kind);
        QFETCH(QByteArray, linkTarget);
        QFETCH(Answer, answer);
        QFETCH(QString, question);
        Windows windows;
        const table::SaveConflict conflict(table::FileChangedError::Kind(kind), "refused",
                                           linkTarget.toStdString());
        ModalScript script;
        SeenQuestion seen;
        AnswerQuestion(script, "the question", &seen, answer);
        const SaveAnswer given = AskWriteOverChanged(Form2, conflict, "/lists/films.fff");
        QVERIFY_SCRIPT(script);
        ExpectQuestion(seen, question);
        QCOMPARE(given == SaveAnswer::kWriteOver, answer == Answer::kWriteOver);
    }

    void saveAsThenSave_data() {
        QTest::addColumn<QString>("typed");  // the name typed into the dialog
        QTest::addColumn<QString>("file");   // the file written
        QTest::addColumn<bool>("byKey");
        QTest::newRow("no extension, Ctrl+Shift+S") << "copy"
                                                    << "copy.fff" << true;
        QTest::newRow("no extension, menu") << "copy"
                                            << "copy.fff" << false;
        QTest::newRow("own extension") << "copy.txt"
                                       << "copy.txt" << true;
    }

    // "Сохранить как…" writes the list to the name chosen (".fff" added
    // when none is typed), leaves the old file as it was, names the new one
    // in the green bar, and the next Save writes there.
    void saveAsThenSave() {
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(bool, byKey);
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        const QString copy = list.dir.filePath(file);
        ModalScript script;
        QByteArray afterSaveAs, afterSave;
        QString shown;
        InTableWindow(script, [&](TForm2* f) {
            f->StringGrid1->SetCells(3, 1, "1973");
            if (byKey) {
                FocusGrid(f);
                QTest::keyClick(f->StringGrid1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            } else {
                for (QAction* a : f->PopupMenu1->actions()) {
                    if (a->text() == "Сохранить как…" && a->isVisible()) a->trigger();
                }
            }
            afterSaveAs = QFile::exists(copy) ? ReadBytes(copy) : QByteArray("(none)");
            shown = f->Panel2->text();
            f->StringGrid1->SetCells(3, 1, "1974");
            f->BitBtn1->click();
            afterSave = ReadBytes(copy);
        });
        script.AcceptFile(list.dir.filePath(typed));
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(afterSaveAs, EditedTwoFilms());
        QCOMPARE(shown, AsShown(copy));
        QByteArray again = kTwoFilms;
        again.replace("1972", "1974");
        QCOMPARE(afterSave, again);
        QVERIFY2(ReadBytes(list.path) == kTwoFilms, "the old file is left as it was");
    }

    // A name that cannot be written is reported, and the list keeps its file.
    void failedSaveAsKeepsTheFile() {
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        ModalScript script;
        QString shown;
        InTableWindow(script, [&](TForm2* f) {
            f->StringGrid1->SetCells(3, 1, "1973");
            f->SaveAsClick();
            shown = f->Panel2->text();
            f->BitBtn1->click();
        });
        script.AcceptFile(list.dir.filePath("no such folder/copy.fff"));
        SeenMessage error;
        script.ConfirmMessage(&error);
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(error.text, "Ошибка сохранения в файл");
        QCOMPARE(shown, AsShown(list.path));
        QCOMPARE(ReadBytes(list.path), EditedTwoFilms());
    }

    void damagedSaveNamesTheCopy_data() {
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<QString>("text");
        QTest::newRow("a copy beside the list")
            << QByteArray("/lists/.films.fff.filmbase-old-Ab12Cd")
            << QStringLiteral(
                   "Ошибка сохранения в файл: файл списка /lists/films.fff повреждён. Прежний "
                   "список целиком сохранён в файле %1. Список в этом окне цел: сохраните его "
                   "ещё раз.")
                   .arg(AsShown("/lists/.films.fff.filmbase-old-Ab12Cd"));
#ifndef _WIN32
        QTest::newRow("a copy with a Windows-1251 name")
            << QByteArray("/state/\xF1\xEF\xE8\xF1\xEE\xEA.old")
            << QStringLiteral(
                   "Ошибка сохранения в файл: файл списка /lists/films.fff повреждён. Прежний "
                   "список целиком сохранён в файле /state/список.old. Список в этом окне "
                   "цел: сохраните его ещё раз.");
#endif
        QTest::newRow("no copy could be kept")
            << QByteArray()
            << QStringLiteral(
                   "Ошибка сохранения в файл: файл списка /lists/films.fff повреждён, и "
                   "прежний список сохранить не удалось. Список в этом окне цел: не "
                   "закрывайте окно и сохраните его ещё раз.");
    }

    // A save that damaged the list's own file says so and where the old list
    // is, and never blames another program.
    void damagedSaveNamesTheCopy() {
        QFETCH(QByteArray, copy);
        QFETCH(QString, text);
        const QString said = DamagedSaveText(table::SaveDamaged("write failed", copy.toStdString()),
                                             "/lists/films.fff");
        QCOMPARE(said, text);
        QVERIFY2(!said.contains("другой программ"),
                 "the program's own write is no other program's");
    }

#ifndef _WIN32
    // Another user's link planted at the list's name: the question says the
    // name is a link now and where it leads, and "Не сохранять" leaves both
    // files as they were.
    void aLinkAtTheListsNameIsNamedInTheQuestion() {
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        const QString precious = list.dir.filePath("precious.fff");
        WriteBytes(precious, kOtherList);
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) {
            QVERIFY(QFile::remove(list.path) && QFile::link(precious, list.path));
            f->StringGrid1->SetCells(3, 1, "1973");
            f->BitBtn1->click();
        });
        SeenQuestion seen;
        AnswerQuestion(script, "the question", &seen, Answer::kDontSave);
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        ExpectQuestion(seen, QStringLiteral("Под именем %1 теперь символическая ссылка, а не файл, "
                                            "из которого открыт список. Ссылка ведёт к %2. "
                                            "Записать список поверх?")
                                 .arg(list.path, precious));
        QCOMPARE(ReadBytes(precious), kOtherList);
        QVERIFY(QFileInfo(list.path).isSymLink());
    }

    // A save in place that runs out of room after it began to write over the
    // list (a second link keeps it in place) says that the file is damaged
    // and where the old list is whole, never "another program"; once there
    // is room the next Save writes the list without a question.
    void aDamagingSaveSaysSoAndNamesTheCopy() {
        QByteArray many;
        for (int i = 0; i < 20000; ++i) many += kTwoFilms;
        ListInWindows list(many);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        QVERIFY(::link(QFile::encodeName(list.path),
                       QFile::encodeName(list.dir.filePath("second.fff"))) == 0);
        ModalScript script;
        QByteArray afterRetry;
        InTableWindow(script, [&](TForm2* f) {
            f->StringGrid1->SetCells(3, 1, "1973");
            table::FailFileWritesFromForTest(2, ENOSPC);
            f->BitBtn1->click();
            table::FailNthFileWriteForTest(0);
            f->BitBtn1->click();  // no question: the script would find it
            afterRetry = ReadBytes(list.path);
        });
        SeenMessage seen;
        script.ConfirmMessage(&seen);
        Form1->openf(list.path, OpenMode::kEdit);
        table::FailNthFileWriteForTest(0);
        QVERIFY_SCRIPT(script);
        const auto copies = table::LeftoverCopiesOf(CorePath(list.path));
        QCOMPARE(copies.size(), std::size_t(1));
        QCOMPARE(seen.text, DamagedSaveText(table::SaveDamaged("", copies[0]), AsShown(list.path)));
        QVERIFY2(!seen.text.contains("другой программ"), qPrintable(seen.text));
        QCOMPARE(ReadBytes(ShownPath(copies[0])), many);
        QByteArray edited = many;
        edited.replace(0, kTwoFilms.size(), EditedTwoFilms());
        QCOMPARE(afterRetry, edited);
    }
#endif

    // Our own saves are no change: the second Save asks nothing either.
    void unchangedFileSavesSilentlyEveryTime() {
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        ModalScript script;
        QByteArray first;
        InTableWindow(script, [&](TForm2* f) {
            f->StringGrid1->SetCells(3, 1, "1973");
            f->BitBtn1->click();
            first = ReadBytes(list.path);
            f->StringGrid1->SetCells(3, 1, "1972");
            f->BitBtn1->click();
        });
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);  // a question would be unexpected
        QCOMPARE(first, EditedTwoFilms());
        QCOMPARE(ReadBytes(list.path), kTwoFilms);
    }

    // After the user said no, the next Save asks again; after writing over,
    // the file is the list's own and the next Save is silent.
    void theAnswerHoldsForTheSaveItWasGivenFor() {
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) {
            WriteBytes(list.path, kOtherList);
            f->BitBtn1->click();  // no
            f->BitBtn1->click();  // asked again: over
            f->BitBtn1->click();  // silent
        });
        const auto answer = [](const QString& button) {
            return [button](QMessageBox* box) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == button) b->click();
                }
            };
        };
        script.Then<QMessageBox>("first question", answer("Не сохранять"))
            .Then<QMessageBox>("second question", answer("Записать поверх"));
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(ReadBytes(list.path), kTwoFilms);
    }

    void aSaveHeldByAnotherProgramIsReported() {
#ifdef _WIN32
        QSKIP("Windows has no save lock yet; the other program's hold is an OFD lock");
#else
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        const int held = ::open(QFile::encodeName(list.path), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ModalScript script;
        bool stillOpen = false;
        InTableWindow(script, [&](TForm2* f) {
            // Held only once the list is read: a load waits for a save too.
            QVERIFY(::fcntl(held, F_OFD_SETLK, &fl) == 0);
            table::SetLockWaitForTest(50);
            f->StringGrid1->SetCells(3, 1, "1973");
            f->BitBtn1->click();
            stillOpen = f->isVisible();
        });
        SeenMessage seen;
        script.ConfirmMessage(&seen);
        Form1->openf(list.path, OpenMode::kEdit);
        ::close(held);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen.text,
                 "Список сохраняется другой программой. Попробуйте сохранить его позже.");
        QCOMPARE(seen.buttons, 1);
        QVERIFY(stillOpen);
        QCOMPARE(ReadBytes(list.path), kTwoFilms);
#endif
    }

    // A save in place that could not put the old list back kept it in a
    // copy beside the file: opening the list says where it is, and it stays.
    void aCopyLeftByAnUnfinishedSaveIsShownOnOpening() {
#ifdef _WIN32
        QSKIP("a save on Windows puts the old list back from memory and keeps no copy");
#else
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        const QString copy = list.dir.filePath(".films.fff.filmbase-old-Ab12Cd");
        WriteBytes(copy, kOtherList);
        ModalScript script;
        SeenMessage seen;
        script.ConfirmMessage(&seen);
        InTableWindow(script, [](TForm2*) {});
        Form1->openf(list.path, OpenMode::kRead);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen.text,
                 QStringLiteral("Сохранение этого списка однажды не завершилось; прежний "
                                "список сохранён в файле %1")
                     .arg(copy));
        QCOMPARE(ReadBytes(copy), kOtherList);
#endif
    }
};

QTEST_MAIN(SaveQuestionTest)
#include "tst_savequestion.moc"

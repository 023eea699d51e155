// Save in the table window when another program changed the list's file
// since it was opened: the question and both answers, a save that has to
// wait for another, and a copy an unfinished save left, shown on opening.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QtTest>
#include <cstdio>

#include "FileReplace.h"
#include "SaveTestSeams.h"
#include "UiTestSupport.h"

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
enum class Answer { kWriteOver, kDontSave, kEscape, kCloseBox };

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
    void cleanup() { table::SetLockWaitForTest(-1); }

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
        InTableWindow(script, [&](TForm2* f) {
            Apply(change, list.path);
            f->StringGrid1->SetCells(3, 1, "1973");
            f->BitBtn1->click();
            stillOpen = f->isVisible();
            afterAnswer = QFile::exists(list.path) ? ReadBytes(list.path) : QByteArray("(none)");
        });
        QString text;
        QStringList buttons;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        script.Then<QMessageBox>("the question", [&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            switch (answer) {
                case Answer::kWriteOver:
                case Answer::kDontSave:
                    for (QAbstractButton* b : box->buttons()) {
                        if (b->text() ==
                            (answer == Answer::kWriteOver ? "Записать поверх" : "Не сохранять")) {
                            b->click();
                        }
                    }
                    break;
                case Answer::kEscape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
                case Answer::kCloseBox:
                    box->close();
                    break;
            }
        });
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(text, question.arg(AsShown(list.path)));
        QCOMPARE(title, "tst_savequestion");
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, (QStringList{"Записать поверх", "Не сохранять"}));
        QVERIFY2(stillOpen, "the list must stay open whatever the answer");
        if (answer == Answer::kWriteOver) {
            QCOMPARE(afterAnswer, EditedTwoFilms());
        } else {
            QCOMPARE(afterAnswer, change == Change::kRemoved ? QByteArray("(none)") : kOtherList);
        }
    }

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

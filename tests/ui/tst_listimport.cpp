// "Импорт…": a CSV or TSV file's films appended after the last row as one
// step, through the paste's rules and note, and an exported list imported
// back to the same bytes.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolTip>
#include <QtTest>

#include "FilmListGenerator.h"
#include "ListWindowTest.h"
#include "UiTestSupport.h"
#include "grid/FilmGridModel.h"
#include "windows/ListImport.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Picks `filter` in a file dialog as a user does, names `path` and accepts.
void PickFile(ModalScript& script, const QString& what, const QString& filter,
              const QString& path) {
    script.Then<QFileDialog>(what, [filter, path](QFileDialog* d) {
        if (!filter.isEmpty()) {
            auto* types = d->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY2(types, "the dialog's file type box");
            const int i = types->findText(filter);
            QVERIFY2(i >= 0, qPrintable("the filter " + filter));
            types->setCurrentIndex(i);
            emit types->textActivated(filter);
        }
        d->selectFile(path);
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
        static_cast<QDialog*>(d)->accept();
    });
}

// The table window's context menu item `text`, triggered.
void Choose(TForm2* f, const QString& text) {
    for (QAction* a : f->PopupMenu1->actions()) {
        if (a->text() == text) {
            a->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no menu item " + text));
}

// Generated films, then fields an export quotes or could lose on the way:
// separators, quotes, spaces at the ends, the code page's signs and every
// letter and sign it has, a film of empty fields.
QByteArray AwkwardList() {
    std::string bytes = testsupport::GeneratedFilmList(200);
    std::string signs;
    for (int b = 0x20; b < 0x100; ++b) {
        if (b != 0x98) signs += char(b);  // the one byte with no character
    }
    const auto cp = [](const QString& s) {
        return QByteArray::fromStdString(*table::EncodeCp1251(s.toStdU16String()));
    };
    QByteArray list = QByteArray::fromStdString(bytes);
    list += QByteArray::fromStdString(signs) + "\r\na;b,c\r\n\"\r\n\"\"x\"\r\n lead\r\ntrail \r\n";
    list += "\r\n\r\n\r\n\r\n\r\n\r\n";
    list += cp("«Зеркало» — 1974\r\n;\r\n,\r\n  \r\n№5\r\nТарковский\r\n");
    return list;
}

}  // namespace

class ListImportTest : public ListWindowTest {
    Q_OBJECT

  public:
    ListImportTest() : ListWindowTest(kTwoFilms) {}

  private slots:
    // A list exported in each CSV form, imported into a new list and saved:
    // the same bytes as the list's own file.
    void anExportImportsBackToTheSameList_data() {
        QTest::addColumn<QString>("filter");
        QTest::newRow("UTF-8, semicolons") << "CSV, UTF-8, точка с запятой (*.csv)";
        QTest::newRow("UTF-8, commas") << "CSV, UTF-8, запятая (*.csv)";
        QTest::newRow("Windows-1251, semicolons") << "CSV, Windows-1251, точка с запятой (*.csv)";
        QTest::newRow("Windows-1251, commas") << "CSV, Windows-1251, запятая (*.csv)";
    }
    void anExportImportsBackToTheSameList() {
        QFETCH(QString, filter);
        const QByteArray list = AwkwardList();
        WriteBytes(ListPath(), list);
        const QString csv = Dir().filePath("films.csv");
        const QString again = Dir().filePath("again.fff");
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) { Choose(f, "Экспорт…"); });
        PickFile(script, "export dialog", filter, csv);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QVERIFY2(QFile::exists(csv), "the export is written");

        ModalScript back;
        int rows = 0;
        int steps = -1;
        InTableWindow(back, [&](TForm2* f) {
            Choose(f, "Импорт…");
            rows = f->StringGrid1->RowCount();
            steps = f->StringGrid1->History()->count();
            f->BitBtn1->click();
        });
        PickFile(back, "import dialog", "", csv);
        PickFile(back, "save dialog", "", again);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(back);
        QCOMPARE(rows, 200 + 3 + 1);  // the films and the header row
        QCOMPARE(steps, 1);
        const QByteArray saved = ReadBytes(again);
        QVERIFY2(saved == list, qPrintable(QString("%1 bytes saved of %2, first difference at %3")
                                               .arg(saved.size())
                                               .arg(list.size())
                                               .arg([&] {
                                                   qsizetype i = 0;
                                                   while (i < saved.size() && i < list.size() &&
                                                          saved[i] == list[i])
                                                       ++i;
                                                   return i;
                                               }())));
    }

    // What a file adds to the list: its films after the last one (in the
    // one empty row of a new list), fitted as a paste fits them and told in
    // the same note; one step that Ctrl+Z takes back whole.
    void filmsAreAppendedAsOneStep_data() {
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("noted");
        QTest::newRow("after the last film")
            << false << QByteArray("Зеркало;Драма;1974\r\nНостальгия;;1983\r\n")
            << (kTwoFilmRows + QStringList{"3|Зеркало|Драма|1974|||", "4|Ностальгия||1983|||"})
            << QStringList{};
        QTest::newRow("into a new list's empty row")
            << true
            << QByteArray(
                   "\xEF\xBB\xBFНазвание,Жанр,Год,Время,Режиссер,Оценка\r\n"
                   "Зеркало,Драма,1974,,Тарковский,5\r\n")
            << QStringList{"1|Зеркало|Драма|1974||Тарковский|5"} << QStringList{};
        QTest::newRow("the paste's rules and note")
            << false
            << QByteArray(
                   "\"Amélie\r\nPoulain\";Комедия;2001;122;Жёне;5;лишнее\r\n"
                   "Солнце 😀;Драма\r\n")
            << (kTwoFilmRows +
                QStringList{"3|Amelie Poulain|Комедия|2001|122|Жёне|5", "4|Солнце |Драма||||"})
            << QStringList{"Столбцы правее последнего не вставлены.", "«é» → «e»",
                           "Изменено ячеек: 2."};
        QTest::newRow("Windows-1251 and tabs")
            << false << QByteArray::fromStdString(*table::EncodeCp1251(u"Брат\tБоевик\t1997\r\n"))
            << (kTwoFilmRows + QStringList{"3|Брат|Боевик|1997|||"}) << QStringList{};
        QTest::newRow("an empty file")
            << false << QByteArray() << kTwoFilmRows << QStringList{"В файле нет фильмов."};
    }
    void filmsAreAppendedAsOneStep() {
        QFETCH(bool, fresh);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, noted);
        const QString path = Dir().filePath("films.csv");
        WriteBytes(path, file);
        ModalScript script;
        QStringList before, after, undone;
        QString note = "not imported";
        int steps = -1;
        InTableWindow(script, [&](TForm2* f) {
            before = GridRows(f->StringGrid1);
            const int was = f->StringGrid1->History()->count();
            note = ImportNote(f, path);
            after = GridRows(f->StringGrid1);
            steps = f->StringGrid1->History()->count() - was;
            f->StringGrid1->History()->undo();
            undone = GridRows(f->StringGrid1);
        });
        Form1->openf(fresh ? QString() : ListPath(), fresh ? OpenMode::kCreate : OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(after, rows);
        for (const QString& n : noted) QVERIFY2(note.contains(n), qPrintable(note));
        if (noted.isEmpty()) QCOMPARE(note, QString());
        QCOMPARE(steps, after == before ? 0 : 1);
        if (steps == 1) QCOMPARE(undone, before);
    }

    // Only matching rows shown: nothing is imported, and the note says why.
    void notWhileOnlyMatchingRowsAreShown() {
        const QString path = Dir().filePath("films.csv");
        WriteBytes(path, "Зеркало;Драма;1974\r\n");
        ModalScript script;
        QString note;
        int rows = 0;
        InTableWindow(script, [&](TForm2* f) {
            f->StringGrid1->FilmModel()->ShowOnly({2});
            note = ImportNote(f, path);
            f->StringGrid1->FilmModel()->ShowAll();
            rows = f->StringGrid1->RowCount();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(note, "Импорт недоступен, пока показаны только совпадающие строки.");
        QCOMPARE(rows, 3);
    }

    // The dialog gives the window back its activation, and its focus, only
    // once the import is done, and a tooltip goes at either: the note is
    // there after both.
    void theNoteOutlastsTheWindowComingBack() {
        const QString path = Dir().filePath("films.csv");
        WriteBytes(path, "\"Москва\r\nслезам не верит\";Драма;1979\r\n");
        ModalScript script;
        QString shown = "not imported";
        InTableWindow(script, [&](TForm2* f) {
            QApplication::setActiveWindow(nullptr);
            ImportList(f->StringGrid1, path);
            QApplication::setActiveWindow(f);
            f->StringGrid1->setFocus();
            // The note comes once the events of the activation are done.
            QElapsedTimer waited;
            waited.start();
            while (!QToolTip::isVisible() && waited.elapsed() < 1500) QTest::qWait(10);
            shown = QToolTip::isVisible() ? QToolTip::text() : "no note";
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(shown, "Часть текста изменена: переводы строк заменены пробелами.");
    }

#ifdef Q_OS_UNIX
    // A file that cannot be read, here a FIFO nobody writes to, is refused
    // with the message at once rather than waited on.
    void anUnreadableFileIsReported() {
        const QString fifo = Dir().filePath("pipe.csv");
        QVERIFY2(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0, "a FIFO is made");
        ModalScript script;
        SeenMessage seen;
        QStringList rows;
        InTableWindow(script, [&](TForm2* f) {
            Choose(f, "Импорт…");
            rows = GridRows(f->StringGrid1);
        });
        PickFile(script, "import dialog", "", fifo);
        script.ConfirmMessage(&seen);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen.text, "Ошибка импорта из файла");
        QCOMPARE(rows, kTwoFilmRows);
    }
#endif

  private:
    // Imports `path` through the menu and its dialog; the note shown.
    static QString ImportNote(TForm2* f, const QString& path) {
        ModalScript dialog;
        PickFile(dialog, "import dialog", "", path);
        Choose(f, "Импорт…");
        if (!dialog.Clean()) return "the dialog did not run";
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

QTEST_MAIN(ListImportTest)
#include "tst_listimport.moc"

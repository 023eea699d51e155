// Printing with no printer installed: the print command says so and offers
// "Сохранить в PDF…", which writes the pages a print would have.
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QtTest>

#include "UiTestSupport.h"
#include "base/CorePath.h"
#include "windows/ListPrint.h"
#include "windows/PdfInstead.h"

namespace {

// Checks the offer to save a list as PDF when nothing can print it. The data-driven test calls
// OfferPdfInstead directly, with the answers to each message box and file dialog queued beforehand
// in a ModalScript, then checks the texts seen and the files left in a fresh temporary folder. A
// PDF that was written is compared with one PrintList makes through a QPrinter. The last test
// reaches the same offer from the table window with Ctrl+P, and needs Windows with no printer
// installed.
const QString kNoPrinter = QStringLiteral(
    "Принтер не установлен. Список можно сохранить в файл PDF, чтобы напечатать его позже "
    "или на другом компьютере.");

// The first page's size as a PDF gives it.
QString MediaBox(const QByteArray& pdf) {
    // Latin-1 turns each byte into one character, so binary streams in the PDF do no harm to the
    // search. With no match the result is an empty string.
    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[([^\\]]*)\\]"));
    return box.match(QString::fromLatin1(pdf)).captured(1).simplified();
}

// `rows` films, one of them with a long title that wraps.
table::FilmTable Films(int rows) {
    table::FilmTable films;
    films.Initialise();
    // Row 0 is not a film, hence the extra row: 150 films take 151 rows, numbered 1 to 150.
    films.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) films.SetCells(1, r, "Film " + std::to_string(r));
    // Replaces the title just given to row 3, so `rows` must be at least 3.
    films.SetCells(1, 3, std::string(2000, 'W'));
    return films;
}

std::vector<int> AllRows(int rows) {
    std::vector<int> all(static_cast<std::size_t>(rows));
    // Film rows count from 1: for 3 rows the result is 1, 2, 3, and row 0 stays out.
    for (int i = 0; i < rows; ++i) all[std::size_t(i)] = i + 1;
    return all;
}

// What printing does on a printer writing PDF, for comparison.
QByteArray PrintedAsPdf(const QString& path, const table::FilmTable& films, int rows) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The file is read while `printer` is still alive, so PrintList has to have ended its painting
    // by the time it returns.
    PrintList(printer, films, AllRows(rows), "films.fff");
    return ReadBytes(path);
}

// Answers the question "Принтер не установлен…": takes the PDF or not.
void AnswerNoPrinter(ModalScript& script, bool takePdf, QString* text, QStringList* buttons) {
    // The pointers are captured by value and written to when the box appears, so what they point
    // to must outlive the script's run.
    script.Then<QMessageBox>("no printer", [=](QMessageBox* box) {
        *text = box->text();
        // The texts are all recorded before a click can close the box.
        for (QAbstractButton* b : box->buttons()) *buttons << b->text();
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == (takePdf ? "Сохранить в PDF…" : "Отмена")) b->click();
        }
    });
}

// What the file dialog is given: a name without extension, a cancel, the open list's path, a path
// in a missing folder, or a PDF already there.
enum class Name { kBare, kCancel, kListItself, kNoFolder, kExisting };

}  // namespace

// Lets QFETCH and the data columns carry the enum.
Q_DECLARE_METATYPE(Name)

class PdfInsteadTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each data row, so files written for one row are never seen by the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY2(dir_->isValid(), "a temporary folder is needed");
    }

    void pdfOffered_data() {
        QTest::addColumn<bool>("takePdf");
        QTest::addColumn<Name>("name");
        // An empty `written` means no new PDF is expected; an empty `message` means no error box
        // is.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("a bare name gets .pdf") << true << Name::kBare << "печать.pdf" << QString();
        QTest::newRow("an existing file replaced after asking")
            << true << Name::kExisting << "old.pdf" << QString();
        QTest::newRow("not taken") << false << Name::kCancel << QString() << QString();
        QTest::newRow("dialog cancelled") << true << Name::kCancel << QString() << QString();
        QTest::newRow("the list's own file") << true << Name::kListItself << QString()
                                             << "Сохранение PDF в файл самого списка невозможно";
        QTest::newRow("a folder that is not there")
            << true << Name::kNoFolder << QString() << "Ошибка сохранения в файл PDF";
    }
    void pdfOffered() {
        QFETCH(bool, takePdf);
        QFETCH(Name, name);
        QFETCH(QString, written);
        QFETCH(QString, message);
        // Enough films for the three pages or more demanded below.
        const int rows = 150;
        const table::FilmTable films = Films(rows);
        const QString list = dir_->filePath("films.fff");
        WriteBytes(list, kTwoFilms);
        WriteBytes(dir_->filePath("old.pdf"), "old");
        ModalScript script;
        QString text;
        QStringList buttons;
        AnswerNoPrinter(script, takePdf, &text, &buttons);
        QString suggested;
        if (takePdf) {
            // kCancel also falls through to the last path, but its dialog is rejected before
            // anything is typed.
            const QString typed = name == Name::kBare         ? dir_->filePath("печать")
                                  : name == Name::kExisting   ? dir_->filePath("old.pdf")
                                  : name == Name::kListItself ? list
                                                              : dir_->filePath("нет/x.pdf");
            // `typed` is copied because it goes out of scope before the dialog opens; the names
            // captured by reference live until the test ends.
            script.Then<QFileDialog>("PDF dialog", [&, typed](QFileDialog* d) {
                suggested = d->selectedFiles().value(0);
                if (name == Name::kCancel) {
                    d->reject();
                    return;
                }
                // As ModalScript::AcceptFile types it: the whole name in the
                // name field, whether or not the folder is listed yet.
                d->selectFile(typed);
                if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(typed);
                // accept() is protected in QFileDialog but public in QDialog; being virtual, it
                // still runs the file dialog's own checks.
                static_cast<QDialog*>(d)->accept();
            });
            // Both names are there: the dialog asks before it gives them.
            if (name == Name::kExisting || name == Name::kListItself) {
                script.Then<QMessageBox>("replace question", [](QMessageBox* box) {
                    box->button(QMessageBox::Yes)->click();
                });
            }
        }
        SeenMessage seen;
        // Queued last, as the error follows the dialog and the replace question.
        if (!message.isEmpty()) script.ConfirmMessage(&seen);
        // The list's own file, as the table window knows it.
        table::ListDocument document;
        table::FilmTable loaded;
        loaded.Initialise();
        QVERIFY(document.Load(CorePath(list), loaded));
        OfferPdfInstead(nullptr, films, AllRows(rows), "films.fff", document);
        QVERIFY_SCRIPT(script);
        QCOMPARE(text, kNoPrinter);
        QCOMPARE(buttons, (QStringList{"Сохранить в PDF…", "Отмена"}));
        if (takePdf) QCOMPARE(QFileInfo(suggested).fileName(), "films.pdf");
        QCOMPARE(seen.text, message);
        QCOMPARE(ReadBytes(list), kTwoFilms);
        const QStringList pdfs = QDir(dir_->path()).entryList({"*.pdf"}, QDir::Files);
        // entryList sorts by name, so old.pdf comes before печать.pdf; replacing old.pdf adds no
        // entry.
        const QStringList expected = written.isEmpty() || written == "old.pdf"
                                         ? QStringList{"old.pdf"}
                                         : QStringList{"old.pdf", written};
        QCOMPARE(pdfs, expected);
        if (written.isEmpty()) {
            QCOMPARE(ReadBytes(dir_->filePath("old.pdf")), QByteArray("old"));
            return;
        }
        // The pages a print gives, at the printer's page size.
        const QByteArray pdf = ReadBytes(dir_->filePath(written));
        // Ends in .out and is made after the folder was listed, so it is not counted among the
        // PDFs.
        const QByteArray printed = PrintedAsPdf(dir_->filePath("printed.pdf.out"), films, rows);
        QVERIFY2(pdf.startsWith("%PDF"), pdf.left(20).constData());
        QVERIFY2(PdfPages(printed) >= 3, qPrintable(QString::number(PdfPages(printed))));
        // Page count and page size are compared, not bytes, since a PDF also records when it was
        // made.
        QCOMPARE(PdfPages(pdf), PdfPages(printed));
        QCOMPARE(MediaBox(pdf), MediaBox(printed));
    }

    // The print command itself, where no printer is installed: Windows'
    // print dialog would not open; the offer comes instead.
    void printCommandWithoutPrinterOffersPdf() {
#ifndef _WIN32
        QSKIP("Qt's own print dialog, used here, offers a PDF file itself");
#endif
        if (!QPrinterInfo::availablePrinterNames().isEmpty()) QSKIP("a printer is installed");
        ListInWindows list(kTwoFilms);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        ModalScript script;
        // The steps are queued before openf, because the window is worked while that call runs.
        InTableWindow(script, [](TForm2* f) {
            FocusGrid(f);
            QTest::keyClick(f->StringGrid1, Qt::Key_P, Qt::ControlModifier);
        });
        QString text;
        QStringList buttons;
        AnswerNoPrinter(script, true, &text, &buttons);
        // Typed without an extension; the file is read back as список.pdf.
        script.AcceptFile(list.dir.filePath("список"));
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(text, kNoPrinter);
        const QByteArray pdf = ReadBytes(list.dir.filePath("список.pdf"));
        QVERIFY2(pdf.startsWith("%PDF") && PdfPages(pdf) == 1, pdf.left(20).constData());
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_MAIN(PdfInsteadTest)
#include "tst_pdfinstead.moc"

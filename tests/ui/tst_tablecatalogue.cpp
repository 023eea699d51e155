// What catalogue programs do with a list: sort it by a column heading,
// print it, export it.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QtTest>

#include "FilmListGenerator.h"
#include "ListWindowTest.h"
#include "UiTestSupport.h"
#include "windows/FindBox.h"
#include "windows/ListPrint.h"
#include "windows/PrintPages.h"

namespace {

// Three films: "Солярис" (1972), "Сталкер" (1979), "Ёжик в тумане" (1975).
const QByteArray kSolaris =
    "\xD1\xEE\xEB\xFF\xF0\xE8\xF1\r\n\xD4\xE0\xED\xF2\xE0\xF1\xF2\xE8\xEA\xE0\r\n1972\r\n"
    "166\r\n\xD2\xE0\xF0\xEA\xEE\xE2\xF1\xEA\xE8\xE9\r\n5\r\n";
const QByteArray kStalker = "\xD1\xF2\xE0\xEB\xEA\xE5\xF0\r\n\r\n1979\r\n163\r\n\r\n\xB9\x31\r\n";
const QByteArray kHedgehog =
    "\xA8\xE6\xE8\xEA \xE2 \xF2\xF3\xEC\xE0\xED\xE5\r\n\r\n1975\r\n10\r\n\r\n5\r\n";

// The title of each row with its number: "1 Солярис|2 Сталкер|...".
QString Titles(const TStringGrid* g) {
    QStringList out;
    for (int r = 1; r < g->RowCount(); ++r) out << g->Cells(0, r) + " " + g->Cells(1, r);
    return out.join('|');
}

// Clicks the heading of film field column `col` (1 to 6).
void ClickHeading(TStringGrid* g, int col) {
    QHeaderView* h = g->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(col - 1) + h->sectionSize(col - 1) / 2,
                    h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

// Picks `filter` in the export dialog, names `path` and accepts.
void ExportTo(ModalScript& script, const QString& filter, const QString& path) {
    script.Then<QFileDialog>("export dialog", [filter, path](QFileDialog* d) {
        // As a user picks it, so that the dialog hears of the choice.
        auto* types = d->findChild<QComboBox*>("fileTypeCombo");
        QVERIFY2(types, "the dialog's file type box");
        const int i = types->findText(filter);
        QVERIFY2(i >= 0, qPrintable("the filter " + filter));
        types->setCurrentIndex(i);
        emit types->activated(i);
        emit types->textActivated(filter);
        d->selectFile(path);
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
        static_cast<QDialog*>(d)->accept();
    });
}

// Prints to the PDF file `path` through the print dialog, as a user does:
// the printer "Print to File (PDF)", the file's name, and with `selection`
// the choice "selection" (which must be offered), or else what the dialog
// chose itself (all pages).
void PrintToPdf(ModalScript& script, const QString& path, bool selection = false) {
    script.Then<QPrintDialog>("print dialog", [path, selection](QPrintDialog* d) {
        auto* printers = d->findChild<QComboBox*>("printers");
        auto* name = d->findChild<QLineEdit*>("filename");
        QVERIFY2(printers && name, "the print dialog's printer box and file name");
        const int i = printers->findText("PDF", Qt::MatchContains);
        QVERIFY2(i >= 0, "a PDF printer");
        printers->setCurrentIndex(i);
        name->setText(path);
        auto* chosen = d->findChild<QAbstractButton*>("printSelection");
        QVERIFY2(chosen, "the dialog's choice of the selection");
        if (selection) {
            QVERIFY2(chosen->isEnabled(), "the selection offered with rows selected");
            chosen->click();
        }
        d->accept();
    });
}

// A page that keeps the text painted on it, piece by piece, in order.
class TextRecorder : public QPaintEngine {
  public:
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        texts << item.text();
        lowest = std::max(lowest, at.y());
    }
    Type type() const override { return User; }
    QStringList texts;
    double lowest = 0;  // the lowest baseline
};

class RecordingPage : public QPaintDevice {
  public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextRecorder engine;

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return 1600;
            case PdmHeight:
                return 2260;
            case PdmWidthMM:
                return 169;
            case PdmHeightMM:
                return 239;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 240;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return 1;
        }
    }
};

QString Arrow(const TStringGrid* g) {
    const QHeaderView* h = g->horizontalHeader();
    if (h->sortIndicatorSection() < 0) return "none";
    return QString("%1 %2")
        .arg(h->sortIndicatorSection() + 1)
        .arg(h->sortIndicatorOrder() == Qt::AscendingOrder ? "up" : "down");
}

}  // namespace

class TableCatalogueTest : public ListWindowTest {
    Q_OBJECT

  public:
    TableCatalogueTest() : ListWindowTest(kSolaris + kStalker + kHedgehog) {}

  private slots:
    // A heading click sorts ascending, a second one descending, each one
    // step of the history; the numbers stay places, and Save writes the rows
    // in the order shown.
    void headingClickSortsAndUndoes() {
        ModalScript script;
        QStringList seen;
        QByteArray saved;
        int selectedColumns = -1;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            auto look = [&] { seen << Arrow(g) + ": " + Titles(g); };
            look();
            ClickHeading(g, 1);
            selectedColumns = int(g->selectionModel()->selectedColumns().size());
            look();
            ClickHeading(g, 1);
            look();
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            look();
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            look();
            QTest::keyClick(g, Qt::Key_Y, Qt::ControlModifier);
            look();
            ClickHeading(g, 3);  // "Год": numbers
            look();
            f->BitBtn1->click();
            saved = ReadBytes(ListPath());
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen, (QStringList{
                           "none: 1 Солярис|2 Сталкер|3 Ёжик в тумане",
                           "1 up: 1 Ёжик в тумане|2 Солярис|3 Сталкер",
                           "1 down: 1 Сталкер|2 Солярис|3 Ёжик в тумане",
                           "1 up: 1 Ёжик в тумане|2 Солярис|3 Сталкер",
                           "none: 1 Солярис|2 Сталкер|3 Ёжик в тумане",
                           "1 up: 1 Ёжик в тумане|2 Солярис|3 Сталкер",
                           "3 up: 1 Солярис|2 Ёжик в тумане|3 Сталкер",
                       }));
        QCOMPARE(selectedColumns, 0);
        QCOMPARE(saved, kSolaris + kHedgehog + kStalker);
    }

    // Opened for reading the list sorts too; nothing is written.
    void readModeSortsTheView() {
        ModalScript script;
        QString titles;
        InTableWindow(script, [&](TForm2* f) {
            ClickHeading(f->StringGrid1, 6);  // "Оценка": the sign of "№1" first, then 5, 5
            titles = Titles(f->StringGrid1);
        });
        Form1->openf(ListPath(), OpenMode::kRead);
        QVERIFY_SCRIPT(script);
        QCOMPARE(titles, "1 Сталкер|2 Солярис|3 Ёжик в тумане");
        QCOMPARE(ReadBytes(ListPath()), kSolaris + kStalker + kHedgehog);
    }

    // Numbers inside text sort as numbers in any column: running times by
    // minutes, and "Брат 2" before "Брат 10"; Save writes that order.
    void numbersInsideTextSortAsNumbers() {
        // "Брат 10" 163 мин, "Брат 2" 95 мин, "Брат" 120 мин.
        const QByteArray brother10 = "\xC1\xF0\xE0\xF2 10\r\n\r\n\r\n163 \xEC\xE8\xED\r\n\r\n\r\n";
        const QByteArray brother2 = "\xC1\xF0\xE0\xF2 2\r\n\r\n\r\n95 \xEC\xE8\xED\r\n\r\n\r\n";
        const QByteArray brother = "\xC1\xF0\xE0\xF2\r\n\r\n\r\n120 \xEC\xE8\xED\r\n\r\n\r\n";
        ListInWindows list(brother10 + brother2 + brother);
        QVERIFY2(list.dir.isValid(), "a temporary folder is needed");
        ModalScript script;
        QByteArray byTime, byTitle;
        InTableWindow(script, [&](TForm2* f) {
            FocusGrid(f);
            ClickHeading(f->StringGrid1, 4);  // "Время"
            f->BitBtn1->click();
            byTime = ReadBytes(list.path);
            ClickHeading(f->StringGrid1, 1);  // "Название"
            f->BitBtn1->click();
            byTitle = ReadBytes(list.path);
        });
        Form1->openf(list.path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(byTime, brother2 + brother + brother10);
        QCOMPARE(byTitle, brother + brother2 + brother10);
    }

    // A new showing starts with no arrow, in the file's order.
    void nextShowingHasNoArrow() {
        ModalScript script;
        QString arrow;
        InTableWindow(script, [&](TForm2* f) { ClickHeading(f->StringGrid1, 2); });
        InTableWindow(script, [&](TForm2* f) { arrow = Arrow(f->StringGrid1); });
        Form1->openf(ListPath(), OpenMode::kEdit);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(arrow, "none");
    }

    // "Экспорт…" writes the shown rows in the order shown, in the kind the
    // dialog's filter names; the list itself is left as it is.
    void exportThroughTheDialog_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("holds");
        QTest::newRow("CSV, UTF-8, ;") << "CSV, UTF-8, точка с запятой (*.csv)"
                                       << "out.csv" << QByteArray("\xEF\xBB\xBFНазвание;Жанр;Год;")
                                       << QByteArray(
                                              "\r\nЁжик в тумане;;1975;10;;5\r\n"
                                              "Солярис;Фантастика;1972;166;Тарковский;5\r\n");
        QTest::newRow("CSV, Windows-1251, ,")
            << "CSV, Windows-1251, запятая (*.csv)"
            << "out.csv" << QByteArray("\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5,")
            << QByteArray("\r\n\xD1\xF2\xE0\xEB\xEA\xE5\xF0,,1979,163,,\xB9\x31\r\n");
        QTest::newRow("HTML, suffix added")
            << "Страница HTML (*.html *.htm)"
            << "page" << QByteArray("<!DOCTYPE html>") << QByteArray("<title>films.fff</title>");
    }
    void exportThroughTheDialog() {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, holds);
        const QString path = Dir().filePath(name);
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) {
            ClickHeading(f->StringGrid1, 1);
            f->ExportClick();
        });
        ExportTo(script, filter, path);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        const QString written = name == "page" ? path + ".html" : path;
        QVERIFY2(QFile::exists(written), qPrintable(written + " is written"));
        const QByteArray bytes = ReadBytes(written);
        QVERIFY2(bytes.startsWith(start), bytes.left(60).constData());
        QVERIFY2(bytes.contains(holds), bytes.constData());
        QCOMPARE(ReadBytes(ListPath()), kSolaris + kStalker + kHedgehog);
    }

    // The list's own file is never an export's target.
    void exportRefusesTheListItself() {
        ModalScript script;
        SeenMessage seen;
        InTableWindow(script, [&](TForm2* f) { f->ExportClick(); });
        ExportTo(script, "CSV, UTF-8, запятая (*.csv)", ListPath());
        script.Then<QMessageBox>("overwrite question", [](QMessageBox* box) {
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
        });
        script.ConfirmMessage(&seen);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen.text, "Экспорт в файл самого списка невозможен");
        QCOMPARE(ReadBytes(ListPath()), kSolaris + kStalker + kHedgehog);
    }

    // "Печать…" through the print dialog to a PDF file: every row, and a
    // long field wrapped onto more pages rather than cut.
    void printToAPdfFile() {
#ifdef Q_OS_WIN
        QSKIP(
            "Windows' print dialog is the system's own, which a test cannot fill in; "
            "printListToAPdfWriter prints the same way without it");
#endif
        try {
            testsupport::WriteGeneratedFilmList(FsPath(ListPath()), 300);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const QString plain = Dir().filePath("plain.pdf");
        const QString withLong = Dir().filePath("long.pdf");
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) {
            FocusGrid(f);
            QTest::keyClick(f->StringGrid1, Qt::Key_P, Qt::ControlModifier);
            // A long field without a space, which must wrap, not run off.
            f->StringGrid1->SetCells(1, 2, QString(3000, u'Ж'));
            FocusGrid(f);
            QTest::keyClick(f->StringGrid1, Qt::Key_P, Qt::ControlModifier);
        });
        for (const QString& pdf : {plain, withLong}) PrintToPdf(script, pdf);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        const QByteArray first = ReadBytes(plain), second = ReadBytes(withLong);
        QVERIFY2(first.startsWith("%PDF") && second.startsWith("%PDF"), "PDF files");
        if (qEnvironmentVariableIsSet("FILMBASE_KEEP_PDF")) {
            QFile::copy(withLong, qEnvironmentVariable("FILMBASE_KEEP_PDF"));
        }
        // A page of 9-point lines holds fewer than 80 rows; 3000 letters in a
        // third of a page's width take more than a page of their own.
        const int pages = PdfPages(first), longer = PdfPages(second);
        QVERIFY2(pages >= 300 / 80, qPrintable(QString("300 rows on %1 pages").arg(pages)));
        QVERIFY2(
            longer >= pages + 1,
            qPrintable(QString("%1 pages with the long field, %2 without").arg(longer).arg(pages)));
    }

    // A print stopped from its progress window, by "Отмена" or Escape: an
    // earlier file of the same name is left as it was (no half PDF, no
    // temporary file beside it), the list and its file are untouched, and
    // the window goes on working.
    void cancelledPrintLeavesTheFile_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Отмена") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelledPrintLeavesTheFile() {
#ifdef Q_OS_WIN
        QSKIP("Windows' print dialog is the system's own, which a test cannot fill in");
#endif
        QFETCH(bool, escape);
        // Enough films for a print of many seconds, so that it is stopped
        // well before its end.
        try {
            testsupport::WriteGeneratedFilmList(FsPath(ListPath()), 50000);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const QByteArray listBytes = ReadBytes(ListPath());
        const QString pdf = Dir().filePath("films.pdf");
        WriteBytes(pdf, "an earlier print");
        ModalScript script;
        QString label, firstTitle, edited;
        bool stopped = false;
        InTableWindow(script, [&](TForm2* f) {
            FocusGrid(f);
            QTest::keyClick(f->StringGrid1, Qt::Key_P, Qt::ControlModifier);
            stopped = QApplication::activeModalWidget() == f;
            firstTitle = f->StringGrid1->Cells(1, 1);
            // Usable: the grid takes an edit at once.
            FocusGrid(f);
            f->StringGrid1->setCurrentIndex(f->StringGrid1->model()->index(0, 0));
            QTest::keyClick(f->StringGrid1, Qt::Key_F2);
            QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "X");
            QApplication::sendEvent(QApplication::focusWidget(), &key);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), f->StringGrid1);
            edited = f->StringGrid1->Cells(1, 1);
        });
        PrintToPdf(script, pdf);
        script.Then<QProgressDialog>("progress window", [&](QProgressDialog* d) {
            label = d->labelText();
            if (escape) {
                QTest::keyClick(d, Qt::Key_Escape);
            } else {
                auto* cancel = d->findChild<QPushButton*>();
                QVERIFY2(cancel && cancel->text() == "Отмена", "the button \"Отмена\"");
                cancel->click();
            }
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QVERIFY2(label.startsWith("Печать…"), qPrintable("the progress window said " + label));
        QCOMPARE(ReadBytes(pdf), QByteArray("an earlier print"));
        QCOMPARE(QDir(Dir().path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"films.fff", "films.pdf"}));
        QCOMPARE(ReadBytes(ListPath()), listBytes);
        QVERIFY2(stopped, "the table window modal again after the print");
        // F2 selects the cell's text, which the letter typed replaces.
        QVERIFY2(!firstTitle.isEmpty() && edited == "X",
                 qPrintable(QString("the first title %1 became %2").arg(firstTitle, edited)));
    }

    // With a block selected, the print dialog's "selection" prints only its
    // rows: two short rows make one page, a row with a title of about three
    // pages that many, the whole list (300 rows, the long one among them)
    // more.
    void printOfASelection_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        // Row 1 (shown row 0) holds the long title.
        QTest::newRow("two short rows") << 2 << 3 << true << 1 << 1;
        QTest::newRow("the long row and one more") << 0 << 1 << true << 2 << 5;
        QTest::newRow("a block, the whole list printed") << 2 << 3 << false << 6 << 1000;
    }
    void printOfASelection() {
#ifdef Q_OS_WIN
        QSKIP("Windows' print dialog is the system's own, which a test cannot fill in");
#endif
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(bool, selection);
        QFETCH(int, fewest);
        QFETCH(int, most);
        try {
            testsupport::WriteGeneratedFilmList(FsPath(ListPath()), 300);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const QString pdf = Dir().filePath("films.pdf");
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            // 3000 letters in under a third of a page's width: pages of them.
            g->SetCells(1, 1, QString(3000, u'Ж'));
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(top, 0));
            g->selectionModel()->select(
                QItemSelection(g->model()->index(top, 0), g->model()->index(bottom, 5)),
                QItemSelectionModel::ClearAndSelect);
            QTest::keyClick(g, Qt::Key_P, Qt::ControlModifier);
        });
        PrintToPdf(script, pdf, selection);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        const int pages = PdfPages(ReadBytes(pdf));
        QVERIFY2(pages >= fewest && pages <= most,
                 qPrintable(QString("%1 pages, not %2 to %3").arg(pages).arg(fewest).arg(most)));
    }

    // The printing itself, on a PDF writer: every row on pages of their
    // own size, a long field wrapped onto more of them.
    void printListToAPdfWriter() {
        table::FilmTable films;
        films.Initialise();
        films.SetRowCount(301);
        for (int r = 1; r <= 300; ++r) films.SetCells(1, r, "Film " + std::to_string(r));
        std::vector<int> rows(300);
        for (int i = 0; i < 300; ++i) rows[std::size_t(i)] = i + 1;
        auto print = [&](const QString& path) {
            QPdfWriter pdf(path);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            return PrintList(pdf, films, rows, "films.fff");
        };
        const int pages = print(Dir().filePath("plain.pdf"));
        films.SetCells(2, 7, std::string(3000, 'W'));
        const int longer = print(Dir().filePath("long.pdf"));
        QCOMPARE(PdfPages(ReadBytes(Dir().filePath("plain.pdf"))), pages);
        QVERIFY2(pages >= 300 / 80, qPrintable(QString("300 rows on %1 pages").arg(pages)));
        QVERIFY2(
            longer >= pages + 1,
            qPrintable(QString("%1 pages with the long field, %2 without").arg(longer).arg(pages)));
    }

    // A field of many pages is printed whole, each line once, in order, as
    // the page before left it: what every page painted of it, put together,
    // is the field itself; the rows around it are printed too.
    void aFieldOfManyPagesPrintedWhole_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("column");
        QTest::newRow("title of about six pages") << 4000 << 1;
        QTest::newRow("rating of many more") << 3000 << 6;
        QTest::newRow("a short field") << 3 << 2;
    }
    void aFieldOfManyPagesPrintedWhole() {
        QFETCH(int, words);
        QFETCH(int, column);
        table::FilmTable films;
        films.Initialise();
        films.SetRowCount(4);
        std::string field;
        for (int w = 1; w <= words; ++w) field += (w > 1 ? " w" : "w") + std::to_string(w);
        films.SetCells(1, 1, "before");
        films.SetCells(column, 2, field);
        films.SetCells(1, 3, "after");
        const std::vector<int> rows{1, 2, 3};
        RecordingPage page;
        PrintPages pages(page, QRectF(0, 0, 1600, 2260), films, rows);
        QVERIFY2(pages.Measure({}), "measured without being stopped");
        {
            QPainter painter(&page);
            for (int p = 0; p < pages.PageCount(); ++p) pages.Paint(painter, p, "films.fff");
        }
        static const QRegularExpression piece(QStringLiteral("^(w\\d+ ?)+$"));
        QString printed;
        QStringList others;
        for (const QString& text : page.engine.texts) {
            if (piece.match(text).hasMatch()) {
                printed += text;
            } else {
                others << text;
            }
        }
        QCOMPARE(printed, QString::fromStdString(field));
        QVERIFY2(others.contains("before") && others.contains("after"),
                 qPrintable(others.mid(0, 20).join('|')));
        if (words > 100) QVERIFY2(pages.PageCount() > 2, "the field takes pages of its own");
        QVERIFY2(page.engine.lowest < 2260,
                 qPrintable(QString("a line at %1, below the page").arg(page.engine.lowest)));
    }

    // "только совпадающие строки": only the rows holding the text are shown,
    // numbered by their places; editing, adding a row, find, sort and copy
    // go on in them; Save writes every row; unticking or closing the box
    // shows all again, and so does the next showing. The heading clicked
    // sorts one shown film against the added empty row, or two shown films
    // that change places: the rows shown follow them to their new order.
    void onlyMatchingRowsAreShown_data() {
        QTest::addColumn<QString>("text");       // the find box's text at the click
        QTest::addColumn<int>("heading");        // the film field column clicked
        QTest::addColumn<QString>("foundAt");    // the shown row F3 went to
        QTest::addColumn<QString>("sorted");     // the rows shown after the click
        QTest::addColumn<QString>("matching");   // those shown when ticked again
        QTest::addColumn<QStringList>("order");  // every title in the sorted order
        QTest::newRow("a film and the added row, by title")
            << "сталкер" << 1 << "0"
            << "3 Сталкер|4 "
            << "3 Сталкер" << QStringList{"Ёжик в тумане", "Солярис", "Сталкер", ""};
        QTest::newRow("two films changing places, by genre")
            << "с" << 2 << "0"
            << "1 Сталкер|2 Солярис"
            << "1 Сталкер|2 Солярис" << QStringList{"Сталкер", "Солярис", "Ёжик в тумане", ""};
    }
    void onlyMatchingRowsAreShown() {
        QFETCH(QString, text);
        QFETCH(int, heading);
        QFETCH(QString, foundAt);
        QFETCH(QString, sorted);
        QFETCH(QString, matching);
        QFETCH(QStringList, order);
        ModalScript script;
        QStringList seen;
        QString copied, foundRow, pasteNote;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            auto look = [&](const QString& what) {
                QStringList rows;
                for (int r = 1; r < g->ShownRowCount(); ++r) {
                    rows << g->ShownCells(0, r) + " " + g->ShownCells(1, r);
                }
                seen << what + ": " + rows.join('|');
            };
            f->FindClick();
            f->Finder()->TextField()->setText("с");  // in "Солярис" and "Сталкер", not the hedgehog
            f->Finder()->OnlyMatchesBox()->setChecked(true);
            look("ticked");
            f->Finder()->TextField()->setText("сталкер");
            look("typed on");
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 1));
            QTest::keyClick(g, Qt::Key_F2);
            for (const QChar ch : QStringLiteral("Драма")) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(QApplication::focusWidget(), &key);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(QApplication::focusWidget(), g);
            f->Button1->click();  // a new row is shown
            look("row added");
            g->setCurrentIndex(g->model()->index(0, 0));
            QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            QGuiApplication::clipboard()->setText("x\ty\n");
            pasteNote = g->PasteBlock();
            g->setCurrentIndex(g->model()->index(1, 0));
            f->Finder()->TextField()->setText(text);
            FocusGrid(f);
            QTest::keyClick(g, Qt::Key_F3);
            foundRow = QString::number(g->currentIndex().row());
            ClickHeading(g, heading);  // the shown rows stay the same films
            look("sorted");
            f->BitBtn1->click();
            f->Finder()->OnlyMatchesBox()->setChecked(false);
            look("unticked");
            f->Finder()->OnlyMatchesBox()->setChecked(true);
            look("ticked again");
            f->Finder()->hide();
            look("box closed");
        });
        InTableWindow(script, [&](TForm2* f) {
            QStringList rows;
            for (int r = 1; r < f->StringGrid1->ShownRowCount(); ++r) {
                rows << f->StringGrid1->ShownCells(1, r);
            }
            seen << "next showing: " + rows.join('|') +
                        (f->Finder()->OnlyMatchesBox()->isChecked() ? " (ticked)" : "");
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QStringList all;
        for (int i = 0; i < order.size(); ++i) all << QString::number(i + 1) + " " + order[i];
        QCOMPARE(seen, (QStringList{
                           "ticked: 1 Солярис|2 Сталкер",
                           "typed on: 2 Сталкер",
                           "row added: 2 Сталкер|4 ",
                           "sorted: " + sorted,
                           "unticked: " + all.join('|'),
                           "ticked again: " + matching,
                           "box closed: " + all.join('|'),
                           "next showing: " + order.join('|'),
                       }));
        QCOMPARE(copied.trimmed(), "Сталкер");
        QCOMPARE(pasteNote, "Вставка блока недоступна, пока показаны только совпадающие строки.");
        QCOMPARE(foundRow, foundAt);
        // Save wrote every row, the hidden ones too, in the order of the sort,
        // with the edit made in a shown row.
        QByteArray stalker = kStalker;
        stalker.replace("\r\n\r\n1979", "\r\n\xC4\xF0\xE0\xEC\xE0\r\n1979");  // "Драма"
        const QMap<QString, QByteArray> films = {{"Солярис", kSolaris},
                                                 {"Сталкер", stalker},
                                                 {"Ёжик в тумане", kHedgehog},
                                                 {"", "\r\n\r\n\r\n\r\n\r\n\r\n"}};
        QByteArray expected;
        for (const QString& title : order) expected += films.value(title);
        QCOMPARE(ReadBytes(ListPath()), expected);
    }
};

QTEST_MAIN(TableCatalogueTest)
#include "tst_tablecatalogue.moc"

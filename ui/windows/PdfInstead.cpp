#include "windows/PdfInstead.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <functional>
#include <memory>

#include "base/CorePath.h"
#include "base/Messages.h"
#include "windows/ListDialog.h"
#include "windows/ListPrint.h"
#include "windows/PrintProgress.h"

bool PrintDialogCanPrint() {
#ifdef Q_OS_WIN
    return !QPrinterInfo::availablePrinterNames().isEmpty() ||
           !QPrinterInfo::defaultPrinterName().isEmpty();
#else
    return true;
#endif
}

namespace {

// The question: true when the user takes the PDF.
bool AskForPdf(QWidget* parent) {
    QMessageBox box(QMessageBox::Information, ApplicationTitle(),
                    QStringLiteral("Принтер не установлен. Список можно сохранить в файл PDF, "
                                   "чтобы напечатать его позже или на другом компьютере."),
                    QMessageBox::NoButton, parent);
    QPushButton* pdf = box.addButton(QStringLiteral("Сохранить в PDF…"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(pdf);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == pdf;
}

// The PDF's name, asked for under the list's name; empty when cancelled.
QString AskPdfName(QWidget* parent, const QString& title) {
    const std::unique_ptr<QFileDialog> dialog(MakeListDialog(parent, QFileDialog::AcceptSave));
    dialog->setWindowTitle(QStringLiteral("Сохранить в PDF"));
    // Unlike a list's own Save, a PDF asks before it replaces a file.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setNameFilter(QStringLiteral("Документ PDF (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(QFileInfo(title).completeBaseName() + QStringLiteral(".pdf"));
    if (dialog->exec() != QDialog::Accepted) return {};
    return dialog->selectedFiles().value(0);
}

// Writes the pages a print of the list would have, with the page size and
// margins a printer is given here, showing how far it is. Returns the pages
// written, kPrintStopped when the user stopped it, 0 when the file could not
// be written whole. A file that was there stays as it was unless the new
// one is complete.
int WritePdf(QWidget* parent, const QString& path, const table::FilmTable& table,
             const std::vector<int>& rows, const QString& title) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("База фильмов"));
        PrintProgress progress(parent);
        pages = PrintList(pdf, table, rows, title, std::ref(progress));
    }
    if (pages == kPrintStopped) return pages;  // the file is left as it was
    return pages > 0 && file.commit() ? pages : 0;
}

}  // namespace

void OfferPdfInstead(QWidget* parent, const table::FilmTable& table, const std::vector<int>& rows,
                     const QString& title, const table::ListDocument& list) {
    if (!AskForPdf(parent)) return;
    const QString path = AskPdfName(parent, title);
    if (path.isEmpty()) return;
    // The list's own file is never written over, whatever it is named.
    if (list.IsListFile(CorePath(path))) {
        ShowMessage(QStringLiteral("Сохранение PDF в файл самого списка невозможно"));
        return;
    }
    int pages = 0;
    try {
        pages = WritePdf(parent, path, table, rows, title);
    } catch (...) {
    }
    if (pages == 0) ShowMessage(QStringLiteral("Ошибка сохранения в файл PDF"));
}

/*
 * Paints a list's rows as numbered pages on a printer or PDF writer, reporting progress through a
 * callback that can stop the job. The printer entry point takes the page range from the printer,
 * then either prints on it directly or sends the same pages through a temporary save file. Both
 * ways share one painting loop, whose result decides whether that file is committed.
 */
#include "windows/ListPrint.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "windows/PrintPages.h"

int PrintList(QPagedPaintDevice& device, const table::FilmTable& table,
              const std::vector<int>& rows, const QString& title, const PrintTick& tick,
              int fromPage, int toPage) {
    QPainter painter(&device);
    if (!painter.isActive()) return 0;
    PrintPages pages(device, painter.viewport(), table, rows);
    const auto stop = [&] {
        // A printer's job goes nowhere; a file writer's output is its
        // caller's to throw away.
        if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->abort();
        return kPrintStopped;
    };
    // An empty tick counts as consent to go on; Measure must finish first, since the page count
    // comes from it.
    if (!pages.Measure([&](std::size_t) { return !tick || tick(0, 0); })) return stop();
    const int count = pages.PageCount();
    // Bounds outside the list are pulled in, not refused: with 5 pages, a range of 9 to 3 gives
    // first 5 and last 5, so page 5 alone is painted.
    const int first = fromPage > 0 ? std::min(fromPage, count) : 1;
    const int last = toPage > 0 ? std::clamp(toPage, first, count) : count;
    for (int p = first; p <= last; ++p) {
        // Counts within the range, before painting: pages 3 to 5 report 0, 1 and 2 of 3, and the
        // call after the loop reports 3 of 3.
        if (tick && !tick(p - first, last - first + 1)) return stop();
        // The device starts with its first page open, so a new one is asked for only between
        // pages.
        if (p > first && !device.newPage()) return 0;
        pages.Paint(painter, p - 1,
                    QStringLiteral("%1 — стр. %2 из %3").arg(title).arg(p).arg(count));
    }
    if (tick && !tick(last - first + 1, last - first + 1)) return stop();
    return painter.end() ? last - first + 1 : 0;
}

int PrintOnPrinter(QPrinter& printer, const table::FilmTable& table, const std::vector<int>& rows,
                   const QString& title, const PrintTick& tick) {
    const bool range = printer.printRange() == QPrinter::PageRange;
    const int from = range ? printer.fromPage() : 0;
    const int to = range ? printer.toPage() : 0;
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
        return PrintList(printer, table, rows, title, tick, from, to);
    }
    // The PDF is written beside the file it replaces and takes its place at
    // the end, as the list's own file is saved.
    QSaveFile file(printer.outputFileName());
    if (!file.open(QIODevice::WriteOnly)) return 0;
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        // Layout and resolution come before PrintList, whose painter's viewport becomes the page
        // area.
        pdf.setPageLayout(printer.pageLayout());
        pdf.setResolution(printer.resolution());
        pdf.setTitle(printer.docName());
        pdf.setCreator(printer.creator());
        pages = PrintList(pdf, table, rows, title, tick, from, to);
    }
    // A stopped or failed print never reaches commit; a failed commit returns 0.
    if (pages <= 0 || !file.commit()) {
        file.cancelWriting();
        return pages == kPrintStopped ? kPrintStopped : 0;
    }
    return pages;
}

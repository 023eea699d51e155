// A print of a whole film list to a PDF file: its time and the memory it
// adds, each size in a fresh copy of this program, against the print that
// laid the whole list out as one text document first (on the sizes where
// that one finishes in reasonable time), the two run alternately. Prints
// one JSON object a line.
// Run: print_pdf [films...] (default: 1k, 100k, 1M, and 10M with
// FILMBASE_BENCH_10M set); FILMBASE_BENCH_PRINT_OLD_MAX (default 10000) is
// the largest list the old way is timed on.
#include <malloc.h>
#include <unistd.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FilmData.h"
#include "base/CellCodec.h"
#include "file/FilmFile.h"
#include "windows/ListPrint.h"

namespace {

// The print as it was: the whole list one QTextDocument, then its pages.
int WholeDocumentPrint(QPagedPaintDevice& device, const table::FilmTable& table,
                       const std::vector<int>& rows, const QString& title) {
    QPainter painter(&device);
    if (!painter.isActive()) return 0;
    const QRect page = painter.viewport();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    const QFontMetrics metrics(font, &device);
    const int headerHeight = metrics.height() * 2;
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&device);
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption wrap = document.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrap);
    document.setPageSize(QSizeF(page.width(), page.height() - headerHeight));
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderCollapse(true);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    const int cols = table::FilmTable::kFieldCount;
    QTextTable* grid = cursor.insertTable(int(rows.size()) + 1, cols, format);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int c = 0; c < cols; ++c) {
        grid->cellAt(0, c).firstCursorPosition().insertText(
            DecodeCell(table::FilmTable::HeaderText(c + 1)), bold);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < cols; ++c) {
            grid->cellAt(int(i) + 1, c)
                .firstCursorPosition()
                .insertText(DecodeCell(table.Cells(c + 1, rows[i])));
        }
    }
    cursor.endEditBlock();
    const int pages = document.pageCount();
    const QSizeF body = document.pageSize();
    for (int p = 0; p < pages; ++p) {
        if (p > 0) device.newPage();
        painter.setFont(font);
        const QString caption =
            QStringLiteral("%1 — стр. %2 из %3").arg(title).arg(p + 1).arg(pages);
        painter.drawText(QRect(0, 0, page.width(), headerHeight), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(caption, Qt::ElideMiddle, page.width()));
        painter.save();
        painter.translate(0, headerHeight - p * body.height());
        const QRectF clip(0, p * body.height(), body.width(), body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        painter.setClipRect(clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return pages;
}

// One print to `path`; its time in seconds, or -1 on a failure.
template <typename Print>
double TimePrint(const QString& path, Print&& print, int& pages) {
    QElapsedTimer timer;
    timer.start();
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(1200);
        pages = print(pdf);
    }
    const double s = timer.nsecsElapsed() / 1e9;
    return pages > 0 && QFile(path).size() > 0 ? s : -1;
}

int Measure(int argc, char** argv, std::size_t films) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    table::FilmTable table;
    if (!table::LoadFilmFile(bench::FilmFile(films), table)) return 1;
    std::vector<int> rows(films);
    for (std::size_t i = 0; i < films; ++i) rows[i] = int(i) + 1;
    const QString path = QDir(QString::fromStdString(bench::BenchDir())).filePath("print.pdf");
    // A first small print brings the code and the fonts in, which are not
    // the print's memory.
    {
        int warm = 0;
        const std::vector<int> one{1};
        TimePrint(
            path, [&](QPdfWriter& pdf) { return PrintList(pdf, table, one, "films.fff"); }, warm);
    }
    malloc_trim(0);
    const bool peakReset = bench::ResetPeakRss();
    const long long rssBefore = bench::StatusBytes("VmRSS");
    int pages = 0;
    const double streamed = TimePrint(
        path, [&](QPdfWriter& pdf) { return PrintList(pdf, table, rows, "films.fff"); }, pages);
    const long long hwm = bench::StatusBytes("VmHWM");
    const long long pdfBytes = QFile(path).size();
    const std::size_t oldMax =
        std::size_t(qEnvironmentVariableIntValue("FILMBASE_BENCH_PRINT_OLD_MAX"))
            ?: std::size_t(10000);
    double oldSum = 0, newSum = 0;
    int oldPages = 0, rounds = 0;
    if (films <= oldMax) {
        // Alternately, each first in turn, so both see the same load.
        for (rounds = 0; rounds < 2; ++rounds) {
            for (int side = 0; side < 2; ++side) {
                int n = 0;
                if ((side == 0) == (rounds % 2 == 0)) {
                    newSum += TimePrint(
                        path, [&](QPdfWriter& pdf) { return PrintList(pdf, table, rows, "f"); }, n);
                } else {
                    oldSum += TimePrint(
                        path,
                        [&](QPdfWriter& pdf) { return WholeDocumentPrint(pdf, table, rows, "f"); },
                        oldPages);
                }
            }
        }
    }
    QFile::remove(path);
    std::printf(
        "{\"films\": %zu, \"pages\": %d, \"pdf_bytes\": %lld, \"seconds\": %.3f, "
        "\"peak_reset\": %s, \"peak_added_mb\": %.1f",
        films, pages, pdfBytes, streamed, peakReset ? "true" : "false", (hwm - rssBefore) / 1e6);
    if (rounds > 0) {
        std::printf(
            ", \"alternate_new_s\": %.3f, \"alternate_whole_document_s\": %.3f, "
            "\"whole_document_pages\": %d, \"ratio_new_over_old\": %.3f",
            newSum / rounds, oldSum / rounds, oldPages, newSum / oldSum);
    }
    std::printf("}\n");
    std::fflush(stdout);
    return streamed > 0 && peakReset ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) {
        return Measure(argc, argv, std::strtoull(argv[2], nullptr, 10));
    }
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = bench::GoalFilmCounts();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    int failed = 0;
    for (const std::size_t films : counts) {
        (void)bench::FilmFile(films);  // generated outside the child's figures
        const std::string command =
            std::string("'") + self + "' --measure " + std::to_string(films);
        if (std::system(command.c_str()) != 0) failed = 1;
    }
    return failed;
}

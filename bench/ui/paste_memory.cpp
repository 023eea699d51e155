// Peak memory of the window's paste of a whole film list, as a multiple of
// the size of the file that holds the same films. Each paste runs in a fresh
// copy of this program, so nothing another size left behind is in its peak;
// the growth is counted from the moment the clipboard's text is there. A
// list whose paste would not fit in the memory the machine has free is
// skipped, and says so. Prints one JSON object a line.
// Run: paste_memory [films...] (default: 1k, 100k, 1M, and 10M with
// FILMBASE_BENCH_10M set).
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FilmData.h"
#include "PasteRun.h"
#include "grid/FilmGridModel.h"
#include "grid/TStringGrid.h"

namespace {

int Measure(int argc, char** argv, std::size_t films) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList lastRow;
    // The clipboard's bytes, as another program's copy leaves them: they are
    // there before the paste, and not its memory.
    const QByteArray utf8 = bench::CopiedListUtf8(films, lastRow);
    const double fileBytes = double(bench::FileSize(bench::FilmFile(films)));
    // One film is pasted first, so that the code of pasting is in memory
    // before the count starts: the pages of the program and of Qt that a
    // first paste touches are not the paste's memory, and at a thousand
    // films they are most of the figure.
    {
        TStringGrid warm;
        warm.FilmModel()->Initialise();
        (void)bench::PasteThroughGrid(warm, QByteArray("a\tb\tc\td\te\tf\n"));
    }
    TStringGrid grid;
    grid.FilmModel()->Initialise();
    // Through the window's own paste (TStringGrid::PasteBlock), which reads
    // the clipboard itself.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    QGuiApplication::clipboard()->setMimeData(data);
    grid.setCurrentIndex(grid.model()->index(0, 0));
    // The copy's table is gone; what it freed goes back to the system, so
    // the paste cannot grow into it unseen.
    malloc_trim(0);
    const bool peakReset = bench::ResetPeakRss();
    const long long rssBefore = bench::StatusBytes("VmRSS");
    grid.PasteBlock();
    const int rows = grid.RowCount() - 1;
    const long long hwmAfter = bench::StatusBytes("VmHWM");
    const long long rssAfter = bench::StatusBytes("VmRSS");
    const bool complete =
        std::size_t(rows) == films && bench::LastRowIs(*grid.FilmModel(), lastRow);
    std::printf(
        "{\"films\": %zu, \"file_bytes\": %.0f, \"text_bytes\": %lld, \"complete\": %s, "
        "\"peak_reset\": %s, \"rss_before\": %lld, \"hwm_after\": %lld, \"rss_after\": %lld, "
        "\"peak_growth_ratio\": %.3f, \"retained_ratio\": %.3f}\n",
        films, fileBytes, static_cast<long long>(utf8.size()), complete ? "true" : "false",
        peakReset ? "true" : "false", rssBefore, hwmAfter, rssAfter,
        double(hwmAfter - rssBefore) / fileBytes, double(rssAfter - rssBefore) / fileBytes);
    std::fflush(stdout);
    return complete && peakReset ? 0 : 1;
}

// Runs the paste of `films` in a fresh copy of this program and echoes its
// line; `peakPerByte` gets its peak growth a file byte. False on a failure.
bool MeasureInChild(std::size_t films, double& peakPerByte) {
    // popen runs a shell, whose /proc/self/exe is not this program.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = '\0';
    std::string command = "'";
    command += self;
    command += "' --measure ";
    command += std::to_string(films);
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return false;
    std::string line;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, child)) line += buf;
    const int status = ::pclose(child);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    const char* ratio = std::strstr(line.c_str(), "\"peak_growth_ratio\": ");
    if (ratio) peakPerByte = std::strtod(ratio + std::strlen("\"peak_growth_ratio\": "), nullptr);
    return status == 0 && ratio;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) {
        return Measure(argc, argv, std::strtoull(argv[2], nullptr, 10));
    }
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long long films = std::strtoull(argv[i], &end, 10);
        if (films == 0 || *end != '\0') {
            std::fprintf(stderr, "usage: %s [films...]\n", argv[0]);
            return 2;
        }
        counts.push_back(films);
    }
    if (counts.empty()) counts = bench::GoalFilmCounts();
    int failed = 0;
    double peakPerByte = 0;  // of the last size measured
    for (const std::size_t films : counts) {
        // Generated here, so that the list's making is in no child's peak.
        const double fileBytes = double(bench::FileSize(bench::FilmFile(films)));
        const double need = bench::EstimatedPasteBytes(fileBytes, peakPerByte);
        const long long available = bench::AvailableMemoryBytes();
        if (available > 0 && need > double(available)) {
            std::printf(
                "{\"films\": %zu, \"file_bytes\": %.0f, \"skipped\": true, \"estimated_bytes\": "
                "%.0f, \"available_bytes\": %lld}\n",
                films, fileBytes, need, available);
            std::fflush(stdout);
            continue;
        }
        if (!MeasureInChild(films, peakPerByte)) failed = 1;
    }
    return failed;
}

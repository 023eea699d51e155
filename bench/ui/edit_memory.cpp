// Memory of one committed edit of a long cell, as a multiple of the cell: a
// list whose title is hundreds of megabytes is loaded, the title opened in
// the long cell editor, a letter typed at its start and the edit committed,
// as Enter commits it. The peak and what stays resident are counted from the
// moment before the commit; then the edit is undone and redone, and what
// that adds is counted too. Prints one JSON object.
// Run: edit_memory [megabytes] (default 256), offscreen.
#include <malloc.h>

#include <QApplication>
#include <QTest>
#include <QUndoStack>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FilmData.h"
#include "file/FilmFileBytes.h"
#include "grid/FilmGridModel.h"
#include "grid/TStringGrid.h"
#include "longcell/LongCellEditor.h"

namespace {

// A list of one film whose title is `titleBytes` long.
std::string ListWithTitle(std::size_t titleBytes) {
    std::string bytes(titleBytes, 'a');
    for (std::size_t i = 7; i < titleBytes; i += 8) bytes[i] = ' ';
    bytes += "\r\nDrama\r\n1979\r\n163\r\nTarkovsky\r\n5\r\n";
    return bytes;
}

// Opens the long cell editor on the first title of `grid`, types a letter at
// its start and commits it; `beforeCommit` runs just before the commit. False
// when the editor did not open.
template <typename F>
bool EditFirstTitle(TStringGrid& grid, F beforeCommit) {
    const QModelIndex cell = grid.model()->index(0, 0);
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    auto* editor = grid.findChild<LongCellEditor*>();
    if (!editor) return false;
    editor->SetCursorPosition(0);
    editor->InsertText(QStringLiteral("x"));
    beforeCommit();
    grid.CommitEdit();  // what Enter does
    // The closed editor is deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    if (megabytes == 0) {
        std::fprintf(stderr, "usage: %s [megabytes]\n", argv[0]);
        return 2;
    }
    const std::size_t cellBytes = megabytes << 20;

    // A first edit of a short long cell, so that the code of editing and
    // committing is in memory before the count starts.
    {
        TStringGrid warm;
        warm.resize(600, 300);
        warm.show();
        warm.FilmModel()->Load([](table::FilmTable& t) {
            table::LoadFilmBytes(ListWithTitle(100'000), t);
            return true;
        });
        (void)EditFirstTitle(warm, [] {});
    }

    TStringGrid grid;
    grid.resize(600, 300);
    grid.show();
    (void)QTest::qWaitForWindowExposed(&grid);
    grid.FilmModel()->Load([&](table::FilmTable& t) {
        table::LoadFilmBytes(ListWithTitle(cellBytes), t);
        return true;
    });
    bool peakReset = false;
    long long rssBefore = -1;
    const bool opened = EditFirstTitle(grid, [&] {
        malloc_trim(0);
        peakReset = bench::ResetPeakRss();
        rssBefore = bench::StatusBytes("VmRSS");
    });
    const long long hwmAfter = bench::StatusBytes("VmHWM");
    const long long rssAfter = bench::StatusBytes("VmRSS");
    const std::string_view title = grid.Table().Cells(1, 1);
    const bool committed = opened && title.size() == cellBytes + 1 && title.front() == 'x' &&
                           grid.History()->count() == 1;

    // Undoing and redoing the edit puts its rows back; it writes no text.
    grid.History()->undo();
    const bool undone = grid.Table().Cells(1, 1).size() == cellBytes;
    grid.History()->redo();
    const bool redone = grid.Table().Cells(1, 1).size() == cellBytes + 1;
    malloc_trim(0);
    const long long rssUndoRedo = bench::StatusBytes("VmRSS");

    const bool complete = committed && undone && redone;
    const double cell = double(cellBytes);
    std::printf(
        "{\"cell_bytes\": %zu, \"complete\": %s, \"peak_reset\": %s, \"rss_before\": %lld, "
        "\"hwm_after\": %lld, \"rss_after\": %lld, \"rss_after_undo_redo\": %lld, "
        "\"peak_growth_ratio\": %.3f, \"retained_ratio\": %.3f, \"undo_redo_ratio\": %.3f}\n",
        cellBytes, complete ? "true" : "false", peakReset ? "true" : "false", rssBefore, hwmAfter,
        rssAfter, rssUndoRedo, double(hwmAfter - rssBefore) / cell,
        double(rssAfter - rssBefore) / cell, double(rssUndoRedo - rssAfter) / cell);
    return complete && peakReset ? 0 : 1;
}

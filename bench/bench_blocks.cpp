// Copying and pasting a block of 10,000 rows by six fields of the generated
// film list: the tab-separated UTF-8 text made from the cells, and that text
// (as the clipboard hands it over, UTF-16) split back into fields. The
// window's whole copy must stay within 0.2 s and its paste within 0.5 s; the
// "share_of_target" counter is the time taken here over that limit.
#include <benchmark/benchmark.h>
#include <file/FilmFile.h>
#include <model/FilmTable.h>
#include <query/CellBlock.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <string>

#include "FilmData.h"

namespace {

constexpr int kBlockRows = 10000;

struct Block {
    table::FilmTable table;
    int r0 = 0;
    int r1 = 0;
    bool ok = false;

    Block() {
        table.Initialise();
        ok = table::LoadFilmFile(bench::FilmFile(bench::DefaultFilmCount()), table) &&
             table.RowCount() > kBlockRows;
        // From the middle of the list, where a user scrolled to.
        r0 = std::max(1, (table.RowCount() - kBlockRows) / 2);
        r1 = r0 + kBlockRows - 1;
    }
    std::string Format() const { return table::FormatCellBlock(table, 1, r0, 6, r1); }
};

const Block& TheBlock() {
    static const Block block;
    return block;
}

using Clock = std::chrono::steady_clock;

// Bytes a second, and the mean time of an iteration over the window's limit.
void Report(benchmark::State& state, std::size_t bytes, double seconds, double limitSeconds) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    if (state.iterations() > 0) {
        state.counters["share_of_target"] =
            seconds / static_cast<double>(state.iterations()) / limitSeconds;
    }
}

void BM_CopyBlock(benchmark::State& state) {
    const Block& b = TheBlock();
    if (!b.ok) {
        state.SkipWithError("load failed");
        return;
    }
    std::size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::string text = b.Format();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["block_bytes"] = static_cast<double>(bytes);
    Report(state, bytes, seconds, 0.2);
}

void BM_PasteBlock(benchmark::State& state) {
    const Block& b = TheBlock();
    if (!b.ok) {
        state.SkipWithError("load failed");
        return;
    }
    const std::string utf8 = b.Format();
    const QString clip = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const std::u16string_view text(reinterpret_cast<const char16_t*>(clip.utf16()),
                                   static_cast<std::size_t>(clip.size()));
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const table::CellBlockRows rows = table::ParseCellBlock(text);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (rows.size() != kBlockRows || rows.back().size() != 6) {
            state.SkipWithError("the block did not come back whole");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    Report(state, utf8.size(), seconds, 0.5);
}

BENCHMARK(BM_CopyBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

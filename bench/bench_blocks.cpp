// Copying and pasting a block of 10,000 rows by six fields of the generated
// film list: the tab-separated UTF-8 text made from the cells, and that text
// (as the clipboard hands it over, UTF-16) split back into fields. The
// window's whole copy must stay within 0.2 s and its paste within 0.5 s; the
// "share_of_target" counter is the time taken here over that limit.
#include <CellBlock.h>
#include <FilmFile.h>
#include <FilmTable.h>
#include <benchmark/benchmark.h>

#include <QString>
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

void Report(benchmark::State& state, std::size_t bytes, double limitSeconds) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["share_of_target"] =
        benchmark::Counter(1.0 / limitSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void BM_CopyBlock(benchmark::State& state) {
    const Block& b = TheBlock();
    if (!b.ok) {
        state.SkipWithError("load failed");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = b.Format();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["block_bytes"] = static_cast<double>(bytes);
    Report(state, bytes, 0.2);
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
    for (auto _ : state) {
        const table::CellBlockRows rows = table::ParseCellBlock(text);
        if (rows.size() != kBlockRows || rows.back().size() != 6) {
            state.SkipWithError("the block did not come back whole");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    Report(state, utf8.size(), 0.5);
}

BENCHMARK(BM_CopyBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

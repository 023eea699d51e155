// How the table's own operations grow with its size: adding a row should cost
// the same at any size, resetting at most in proportion to the rows.
#include <benchmark/benchmark.h>
#include <file/FilmFile.h>
#include <model/FilmTable.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "FilmData.h"

namespace {

using Clock = std::chrono::steady_clock;

// A table of `rows` data rows, as left by loading a list of that many films.
bool LoadTable(table::FilmTable& t, std::size_t rows) {
    t.Reset();
    t.Initialise();
    return table::LoadFilmFile(bench::FilmFile(rows), t) &&
           static_cast<std::size_t>(t.RowCount()) == rows + 1;
}

// Per-call time of AddRow on a table of n loaded rows. Each cycle loads n
// rows afresh (untimed) and times the n calls that double the table, so every
// vector growth on the way from n to 2n is inside the timed calls: the
// per-call time is the amortised cost at size n. An iteration runs cycles
// until a million calls are timed, whatever n.
void BM_AddRow(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::size_t cycles = std::max<std::size_t>(1, 1000000 / n);
    table::FilmTable t;
    bench::FilmFile(n);  // generated before timing starts
    for (auto _ : state) {
        double seconds = 0;
        for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
            if (!LoadTable(t, n)) {
                state.SkipWithError("load failed");
                return;
            }
            const auto t0 = Clock::now();
            for (std::size_t i = 0; i < n; ++i) t.AddRow();
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
            if (static_cast<std::size_t>(t.RowCount()) != 2 * n + 1 ||
                t.Cells(0, static_cast<int>(2 * n)) != std::to_string(2 * n)) {
                state.SkipWithError("added rows are not numbered");
                return;
            }
        }
        state.SetIterationTime(seconds / static_cast<double>(cycles * n));
    }
    state.SetComplexityN(state.range(0));
}

bool InitialThenRow2Empty(const table::FilmTable& t) {
    if (t.RowCount() != 3 || t.Cells(0, 1) != "1" || t.Cells(0, 2) != "2") return false;
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c < table::FilmTable::kColCount; ++c) {
            if (!t.Cells(c, r).empty()) return false;
        }
    }
    return true;
}

// Only the Reset call is timed; loading the rows before it and checking the
// table after it are not.
void BM_Reset(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    table::FilmTable t;
    bench::FilmFile(n);  // generated before timing starts
    for (auto _ : state) {
        if (!LoadTable(t, n)) {
            state.SkipWithError("load failed");
            break;
        }
        const auto t0 = Clock::now();
        t.Reset();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        t.AddRow();
        if (!InitialThenRow2Empty(t)) {
            state.SkipWithError("after Reset and AddRow, row 2 is not six empty fields");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}

// Fixed iteration counts: every iteration loads a list first, and letting the
// library pick the count from the (tiny) timed part would load thousands.
BENCHMARK(BM_AddRow)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Complexity(benchmark::o1);
BENCHMARK(BM_Reset)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

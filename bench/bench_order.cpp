// Sorting a list by a column and keeping only the rows that match a search,
// each against a load of the same list (a sort is to take at most twice a
// load, a filter at most one load). Each pair runs alternately in one
// benchmark: "ratio" is the sort's or the filter's time over the load's.
#include <benchmark/benchmark.h>

#include <string>

#include "Alternating.h"
#include "FilmData.h"
#include "FilmFile.h"
#include "FilmFilter.h"
#include "FilmFind.h"
#include "FilmOrder.h"

namespace {

bool Load(table::FilmTable& t) {
    t.Initialise();
    return table::LoadFilmFile(bench::BigFile(), t);
}

// Sorting by a text column (the title) and by a number column (the year),
// the rows then put in that order, as a click on a heading does.
void BM_SortAgainstLoad(benchmark::State& state) {
    const int col = static_cast<int>(state.range(0));
    table::FilmTable sorted, loaded;
    if (!Load(sorted)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    bool descending = false;
    bench::TimeAlternately(
        state, "sort", "load", "a load failed", [] {},
        [&] {
            descending = !descending;
            sorted.ReorderRows(table::SortedRowOrder(sorted, col, descending));
            return true;
        },
        [&] { return Load(loaded); });
    state.counters["films"] = static_cast<double>(sorted.RowCount() - 1);
}

// A Cyrillic query found in some rows, case ignored.
void BM_FilterAgainstLoad(benchmark::State& state) {
    table::FilmTable t, loaded;
    if (!Load(t)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    const table::FilmFind find(u"драма", false);
    std::size_t kept = 0;
    bench::TimeAlternately(
        state, "filter", "load", "a load failed", [] {},
        [&] {
            kept = table::MatchingRows(t, find).size();
            return true;
        },
        [&] { return Load(loaded); });
    state.counters["kept"] = static_cast<double>(kept);
}

}  // namespace

BENCHMARK(BM_SortAgainstLoad)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("col")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
BENCHMARK(BM_FilterAgainstLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

BENCHMARK_MAIN();

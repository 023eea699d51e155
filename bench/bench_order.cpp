// Sorting a list by a column and keeping only the rows that match a search,
// each against a load of the same list (a sort is to take at most twice a
// load, a filter at most one load). Each pair runs alternately in one
// benchmark: "ratio" is the sort's or the filter's time over the load's.
#include <benchmark/benchmark.h>

#include <chrono>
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

// Sorting by a text column (the title), by a column of numbers (the year)
// and by one of numbers inside text (the running time, "95 мин"), the rows
// then put in that order, as a click on a heading does.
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

// The sort by title against a load of the same list at each goal size (1k,
// 100k, 1M, and 10M with FILMBASE_BENCH_10M): "ns_per_film" shows whether
// the cost a film stays flat; the goal is a ratio of at most 1.2 on many
// cores and 1.5 on one (run under taskset -c 0).
void BM_SortByTitleGoal(benchmark::State& state) {
    const auto films = static_cast<std::size_t>(state.range(0));
    const std::string path = bench::FilmFile(films);
    table::FilmTable sorted, loaded;
    sorted.Initialise();
    if (!table::LoadFilmFile(path, sorted)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    bool descending = false;
    double sortSum = 0;
    bench::TimeAlternately(
        state, "sort", "load", "a load failed", [] {},
        [&] {
            descending = !descending;
            const auto t0 = std::chrono::steady_clock::now();
            sorted.ReorderRows(table::SortedRowOrder(sorted, 1, descending));
            sortSum += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return true;
        },
        [&] {
            loaded.Initialise();
            return table::LoadFilmFile(path, loaded);
        });
    state.counters["films"] = double(films);
    state.counters["ns_per_film"] = 1e9 * sortSum / double(state.iterations()) / double(films);
}

void GoalSizes(benchmark::internal::Benchmark* b) {
    for (const std::size_t films : bench::GoalFilmCounts()) b->Arg(std::int64_t(films));
    b->ArgName("films")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

}  // namespace

BENCHMARK(BM_SortByTitleGoal)->Apply(GoalSizes);
BENCHMARK(BM_SortAgainstLoad)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("col")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
BENCHMARK(BM_FilterAgainstLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

BENCHMARK_MAIN();

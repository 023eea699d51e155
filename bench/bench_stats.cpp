// The statistics window's count of a whole list: the copy of the shown rows'
// fields it counts on (FilmStatsSnapshot) and the count itself, against a
// load of the same list, the two alternately in one benchmark, on lists of
// 1k, 100k, 1M (and 10M with FILMBASE_BENCH_10M) films. The goal is that the
// window opens within 0.5 s at 1M films: "copy_ms" is what the window's own
// thread spends, "count_ms" what its counting thread does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "Alternating.h"
#include "FilmData.h"
#include "file/FilmFile.h"
#include "query/FilmStats.h"

namespace {

void BM_StatisticsOfAList(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto films = static_cast<std::size_t>(state.range(0));
    const std::string path = bench::FilmFile(films);
    table::FilmTable t;
    t.Initialise();
    if (!table::LoadFilmFile(path, t)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    std::vector<int> rows(films);
    std::iota(rows.begin(), rows.end(), 1);
    double copyMs = 0, countMs = 0;
    std::size_t titles = 0;
    bench::TimeAlternately(
        state, "stats", "load", "the list did not load or count", [] {},
        [&] {
            const auto t0 = Clock::now();
            const table::FilmStatsSnapshot snapshot(t, rows);
            const auto t1 = Clock::now();
            const std::optional<table::FilmStats> st = table::CountFilmStats(snapshot);
            const auto t2 = Clock::now();
            copyMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
            countMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
            if (!st || st->films != films) return false;
            titles = st->titles;
            return true;
        },
        [&] {
            table::FilmTable loaded;
            loaded.Initialise();
            return table::LoadFilmFile(path, loaded);
        });
    state.counters["films"] = double(films);
    state.counters["copy_ms"] = copyMs;
    state.counters["count_ms"] = countMs;
    state.counters["titles"] = double(titles);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const std::size_t films : bench::GoalFilmCounts()) b->Arg(std::int64_t(films));
    b->ArgName("films")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

}  // namespace

BENCHMARK(BM_StatisticsOfAList)->Apply(Sizes);

BENCHMARK_MAIN();

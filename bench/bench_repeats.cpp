// "Найти повторы": the films of a list there more than once (the same title
// and year, ignoring case, "ё" against "е" and spaces) found against a load
// of the same list, the two alternately in one benchmark, on lists of 1k,
// 100k, 1M (and 10M with FILMBASE_BENCH_10M) films. The generated lists
// repeat many of their titles and years, so that the exact comparison of
// rows whose keys meet is in the time. Goal: a ratio of at most 1 at 1M.
#include <benchmark/benchmark.h>

#include <string>

#include "Alternating.h"
#include "FilmData.h"
#include "file/FilmFile.h"
#include "query/FilmRepeats.h"

namespace {

bool Load(const std::string& path, std::size_t films, table::FilmTable& t) {
    t.Initialise();
    const bool ok = table::LoadFilmFile(path, t);
    benchmark::DoNotOptimize(t.Cells(1, 1).data());
    return ok && static_cast<std::size_t>(t.RowCount()) == films + 1;
}

void BM_RepeatsVsLoad(benchmark::State& state) {
    const auto films = static_cast<std::size_t>(state.range(0));
    const std::string path = bench::FilmFile(films);
    table::FilmTable searched;
    if (!Load(path, films, searched)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    std::size_t groups = 0, repeated = 0;
    bench::TimeAlternately(
        state, "repeats", "load", "the finding or the load failed", [] {},
        [&] {
            const table::FilmRepeats found = table::FindRepeats(searched);
            groups = found.Groups();
            repeated = found.Films();
            return true;
        },
        [&] {
            table::FilmTable fresh;
            return Load(path, films, fresh);
        });
    state.counters["films"] = double(films);
    state.counters["groups"] = double(groups);
    state.counters["repeated_films"] = double(repeated);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const std::size_t films : bench::GoalFilmCounts()) b->Arg(std::int64_t(films));
    b->ArgName("films")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

}  // namespace

BENCHMARK(BM_RepeatsVsLoad)->Apply(Sizes);

BENCHMARK_MAIN();

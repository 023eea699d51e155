// A find that matches nothing in a large film list, against loading that
// list. BM_FindVsLoad times both alternately inside one benchmark, so that
// both see the same machine load; its "ratio" counter is total find time over
// total load time. The queries: one whose first letter no film holds, so
// only the first-byte check runs, and one that starts many near misses
// ("ноч" of "ночь" and "Ночной").
#include <FilmFile.h>
#include <FilmFind.h>
#include <FilmTable.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "FilmData.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::u16string_view kQueries[] = {u"Xyzzy", u"ночная"};

const std::string& BigFile() {
    static const std::string path = bench::FilmFile(bench::DefaultFilmCount());
    return path;
}

bool Load(const std::string& path, std::size_t films, table::FilmTable& t) {
    t.Initialise();
    const bool ok = table::LoadFilmFile(path, t);
    benchmark::DoNotOptimize(t.Cells(1, 1).data());
    return ok && static_cast<std::size_t>(t.RowCount()) == films + 1;
}

// A whole find from the first cell, as the window runs it: the query made
// ready, then every field searched. False if anything was found.
bool FindNothing(const table::FilmTable& t, std::u16string_view query) {
    const table::FilmFind find(query, false);
    return find.CanMatch() && !find.Next(t, 1, 1).has_value();
}

void BM_Find(benchmark::State& state) {
    const std::u16string_view query = kQueries[state.range(0)];
    table::FilmTable t;
    if (!Load(BigFile(), bench::DefaultFilmCount(), t)) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        if (!FindNothing(t, query)) {
            state.SkipWithError("the query was found");
            break;
        }
    }
}

void BM_FindVsLoad(benchmark::State& state) {
    const std::u16string_view query = kQueries[state.range(0)];
    const std::string& path = BigFile();
    const std::size_t films = bench::DefaultFilmCount();
    table::FilmTable searched;
    if (!Load(path, films, searched)) {
        state.SkipWithError("load failed");
        return;
    }
    double find = 0, load = 0, findMin = 1e300, loadMin = 1e300;
    bool findFirst = false;
    for (auto _ : state) {
        findFirst = !findFirst;
        double tf = 0, tl = 0;
        bool okFind = false, okLoad = false;
        for (int side = 0; side < 2; ++side) {
            const bool doFind = (side == 0) == findFirst;
            const auto t0 = Clock::now();
            if (doFind) {
                okFind = FindNothing(searched, query);
            } else {
                table::FilmTable fresh;
                okLoad = Load(path, films, fresh);
            }
            const auto t1 = Clock::now();
            (doFind ? tf : tl) = std::chrono::duration<double>(t1 - t0).count();
        }
        if (!okFind || !okLoad) {
            state.SkipWithError("find or load failed");
            break;
        }
        find += tf;
        load += tl;
        findMin = std::min(findMin, tf);
        loadMin = std::min(loadMin, tl);
        state.SetIterationTime(tf);
    }
    if (load > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters["find_ms"] = 1e3 * find / n;
        state.counters["load_ms"] = 1e3 * load / n;
        state.counters["ratio"] = find / load;
        state.counters["ratio_of_min"] = findMin / loadMin;
    }
}

BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(BM_FindVsLoad)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Arg(0)
    ->Arg(1);

}  // namespace

BENCHMARK_MAIN();

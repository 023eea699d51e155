// The find's scan against memmem over the same bytes: a query no film holds,
// searched through a loaded list, and memmem of its folded bytes through the
// list's file read into memory. Counters: "ratio_of_min" fastest find over
// fastest memmem, "ratio_of_median" median over median, "find_ms" and
// "memmem_ms" the medians. Arguments: the number of films (1,000 to
// 1,000,000; 10,000,000 too with FILMBASE_BENCH_10M set) and the query:
// 0 "ночная" (near misses: "Ночной", "ночь"), 1 "Xyzzy" (a first letter no
// film holds), 2 "ночная" with case.
#include <Cp1251.h>
#include <Cp1251Fold.h>
#include <FilmFile.h>
#include <FilmFind.h>
#include <FilmTable.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FilmData.h"

namespace {

struct Query {
    std::u16string_view text;
    bool caseSensitive;
};
constexpr Query kQueries[] = {{u"ночная", false}, {u"Xyzzy", false}, {u"ночная", true}};

void BM_FindVsMemmem(benchmark::State& state) {
    const auto films = static_cast<std::size_t>(state.range(0));
    const Query& query = kQueries[state.range(1)];
    const std::string path = bench::FilmFile(films);
    table::FilmTable t;
    t.Initialise();
    if (!table::LoadFilmFile(path, t) || static_cast<std::size_t>(t.RowCount()) != films + 1) {
        state.SkipWithError("load failed");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string encoded = *table::EncodeCp1251(query.text);
    const std::string needle = query.caseSensitive ? encoded : table::FoldCp1251(encoded);
    // Alternately, each first in turn, so that both see the same moments of
    // machine load; the iteration time is the find's.
    using Clock = std::chrono::steady_clock;
    std::vector<double> findTimes, memmemTimes;
    bool findFirst = false;
    for (auto _ : state) {
        findFirst = !findFirst;
        double tf = 0, tm = 0;
        bool ok = true;
        for (int side = 0; side < 2; ++side) {
            const auto t0 = Clock::now();
            if ((side == 0) == findFirst) {
                const table::FilmFind find(query.text, query.caseSensitive);
                ok = ok && find.CanMatch() && !find.Next(t, 1, 1).has_value();
                tf = std::chrono::duration<double>(Clock::now() - t0).count();
            } else {
                const void* hit = memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
                benchmark::DoNotOptimize(hit);
                ok = ok && hit == nullptr;
                tm = std::chrono::duration<double>(Clock::now() - t0).count();
            }
        }
        if (!ok) {
            state.SkipWithError("found, or no query");
            return;
        }
        findTimes.push_back(tf);
        memmemTimes.push_back(tm);
        state.SetIterationTime(tf);
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const auto fastest = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };
    state.counters["find_ms"] = 1e3 * median(findTimes);
    state.counters["memmem_ms"] = 1e3 * median(memmemTimes);
    state.counters["ratio_of_min"] = fastest(findTimes) / fastest(memmemTimes);
    state.counters["ratio_of_median"] = median(findTimes) / median(memmemTimes);
}

void Sizes(benchmark::internal::Benchmark* b) {
    const bool big = std::getenv("FILMBASE_BENCH_10M") != nullptr;
    for (const long films : {1'000L, 100'000L, 1'000'000L, 10'000'000L}) {
        if (films == 10'000'000L && !big) continue;
        for (long q = 0; q < 3; ++q) b->Args({films, q});
    }
}

BENCHMARK(BM_FindVsMemmem)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

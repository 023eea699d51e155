// The find's scan against memmem over the same bytes: a query no film holds,
// searched through a loaded list, and memmem of its folded bytes through the
// list's file read into memory. The "ratio" counter is total find time over
// total memmem time, "ratio_of_min" fastest over fastest. Arguments: the
// number of films (10,000,000 only with FILMBASE_BENCH_10M set) and the
// query: 0 "ночная" (many near misses: "Ночной", "ночь"), 1 "Xyzzy" (a
// first letter no film holds), 2 "ночная" with case.
#include <Cp1251.h>
#include <Cp1251Fold.h>
#include <FilmFile.h>
#include <FilmFind.h>
#include <FilmTable.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Alternating.h"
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
    bench::TimeAlternately(
        state, "find", "memmem", "found or failed", [] {},
        [&] {
            const table::FilmFind find(query.text, query.caseSensitive);
            return find.CanMatch() && !find.Next(t, 1, 1).has_value();
        },
        [&] {
            const void* hit = memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
            benchmark::DoNotOptimize(hit);
            return hit == nullptr;
        });
}

void Sizes(benchmark::internal::Benchmark* b) {
    const bool big = std::getenv("FILMBASE_BENCH_10M") != nullptr;
    for (const long films : {100'000L, 1'000'000L, 10'000'000L}) {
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

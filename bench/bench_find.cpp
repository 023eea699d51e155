// A find that matches nothing in a large film list, against loading that
// list. BM_FindVsLoad times both alternately inside one benchmark, so that
// both see the same machine load; its "ratio" counter is total find time over
// total load time. The queries: one whose first letter no film holds, so
// only the first-byte check runs, and one that starts many near misses
// ("ноч" of "ночь" and "Ночной").
// BM_FindGoal/<films> times that second query, ignoring case, against
// memmem of its own bytes over the file's bytes, on lists of 1k to 10M films
// (FilmData.h: GoalFilmCounts): the least a search of the list can do.
#include <Cp1251.h>
#include <FilmFile.h>
#include <FilmFind.h>
#include <FilmTable.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Alternating.h"
#include "FilmData.h"

namespace {

constexpr std::u16string_view kQueries[] = {u"Xyzzy", u"ночная"};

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
    if (!Load(bench::BigFile(), bench::DefaultFilmCount(), t)) {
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
    const std::string& path = bench::BigFile();
    const std::size_t films = bench::DefaultFilmCount();
    table::FilmTable searched;
    if (!Load(path, films, searched)) {
        state.SkipWithError("load failed");
        return;
    }
    bench::TimeAlternately(
        state, "find", "load", "find or load failed", [] {},
        [&] { return FindNothing(searched, query); },
        [&] {
            table::FilmTable fresh;
            return Load(path, films, fresh);
        });
}

void BM_FindGoal(benchmark::State& state, std::size_t films) {
    constexpr std::u16string_view query = kQueries[1];
    const std::string path = bench::FilmFile(films);
    table::FilmTable searched;
    if (!Load(path, films, searched)) {
        state.SkipWithError("load failed");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string needle = table::EncodeCp1251(query).value_or(std::string());
    if (bytes.size() != bench::FileSize(path) || needle.empty()) {
        state.SkipWithError("reading the list failed");
        return;
    }
    bench::TimeAlternately(
        state, "find", "memmem", "find or memmem found the query", [] {},
        [&] { return FindNothing(searched, query); },
        [&] {
            const void* hit = ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
            benchmark::DoNotOptimize(hit);
            return hit == nullptr;
        });
    state.counters["films"] = static_cast<double>(films);
}

const bool kGoalsRegistered = [] {
    for (const std::size_t films : bench::GoalFilmCounts()) {
        bench::GoalRuns(benchmark::RegisterBenchmark(
                            ("BM_FindGoal/" + std::to_string(films)).c_str(), BM_FindGoal, films),
                        films, 30);
    }
    return true;
}();

BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(BM_FindVsLoad)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Arg(0)
    ->Arg(1);

}  // namespace

BENCHMARK_MAIN();

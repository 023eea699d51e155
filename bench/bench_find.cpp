// A find that matches nothing in a large film list, against loading that
// list. BM_FindVsLoad times both alternately inside one benchmark, so that
// both see the same machine load; its "ratio" counter is total find time over
// total load time. The queries: one whose first letter no film holds, so
// only the first-byte check runs, and one that starts many near misses
// ("ноч" of "ночь" and "Ночной").
// BM_FindGoal/<query>/<films> times a find, ignoring case, against memmem
// of the query's own bytes over the file's bytes, on lists of 1k to 10M
// films (FilmData.h: GoalFilmCounts): the least a search of the list can
// do. The queries: Cyrillic and Latin ones no film holds (two with "е" or
// "ё", which find each other), and each held only by a film added at the
// list's end. Goal: a ratio of at most 1.5.
#include <benchmark/benchmark.h>
#include <file/FilmFile.h>
#include <model/FilmTable.h>
#include <query/FilmFind.h>
#include <text/Cp1251.h>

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

// What a goal find looks for: a query no film holds, Cyrillic (many near
// misses) or Latin (a first letter no film holds), or one only a film added
// at the list's end holds.
struct GoalQuery {
    const char* name;
    std::u16string_view query;
    bool atEnd;
};
constexpr GoalQuery kGoalQueries[] = {
    {"cyrillic", kQueries[1], false},
    {"latin", kQueries[0], false},
    // Ending in "е", which "ё" finds too: its start is told by other bytes.
    {"cyrillic_ye", u"лёгкое", false},
    // Only letters of four spellings ("е", "Е", "ё", "Ё").
    {"cyrillic_ye_only", u"ёёё", false},
    {"cyrillic_at_end", u"ночная", true},
    {"latin_at_end", u"Xyzzy", true},
};

// The list of `films` films with, for `atEnd`, one more film after them
// whose title holds `query`, written once into the benchmarks' folder.
std::string GoalList(std::size_t films, const GoalQuery& q) {
    const std::string path = bench::FilmFile(films);
    if (!q.atEnd) return path;
    const std::string withEnd = path + "." + q.name + ".fff";
    if (std::ifstream(withEnd).good() && bench::FileSize(withEnd) > bench::FileSize(path)) {
        return withEnd;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bytes += "The last " + table::EncodeCp1251(q.query).value_or("") +
             " film\r\n\r\n2001\r\n90\r\n\r\n5\r\n";
    std::ofstream(withEnd, std::ios::binary | std::ios::trunc) << bytes;
    return withEnd;
}

void BM_FindGoal(benchmark::State& state, std::size_t films, GoalQuery q) {
    const std::string path = GoalList(films, q);
    const std::size_t rows = films + (q.atEnd ? 1 : 0);
    table::FilmTable searched;
    if (!Load(path, rows, searched)) {
        state.SkipWithError("load failed");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string needle = table::EncodeCp1251(q.query).value_or(std::string());
    if (bytes.size() != bench::FileSize(path) || needle.empty()) {
        state.SkipWithError("reading the list failed");
        return;
    }
    // Found where it is (the last row) or nowhere, as the list was made.
    bench::TimeAlternately(
        state, "find", "memmem", "find or memmem did not see what the list holds", [] {},
        [&] {
            const table::FilmFind ready(q.query, false);
            const auto found = ready.Next(searched, 1, 1);
            return q.atEnd ? found && found->row == int(rows) : !found;
        },
        [&] {
            const void* hit = ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
            benchmark::DoNotOptimize(hit);
            return (hit != nullptr) == q.atEnd;
        });
    state.counters["films"] = static_cast<double>(films);
}

const bool kGoalsRegistered = [] {
    for (const GoalQuery& q : kGoalQueries) {
        for (const std::size_t films : bench::GoalFilmCounts()) {
            bench::GoalRuns(
                benchmark::RegisterBenchmark(
                    ("BM_FindGoal/" + std::string(q.name) + "/" + std::to_string(films)).c_str(),
                    [q, films](benchmark::State& state) { BM_FindGoal(state, films, q); }),
                films, 30);
        }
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

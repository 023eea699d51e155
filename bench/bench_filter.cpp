// "Only matching rows" while a text is typed into the find box, key by key:
// the filter as the window runs it (the first key searches every row, each
// longer text only the rows the shorter one kept, whole rows in one pass)
// against the filter it replaced (every row and every field on its own at
// each key), the two alternately in one benchmark, on lists of 1k, 100k, 1M
// (and 10M with FILMBASE_BENCH_10M) films. "worst_key_ms" is the slowest
// key of the last typing; the goal is 50 ms at 1M films, the window's own
// slices keeping each of its events shorter still.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Alternating.h"
#include "FilmData.h"
#include "file/FilmFile.h"
#include "query/FilmFilter.h"
#include "query/FilmFind.h"

namespace {

// The text typed, a letter a key: in many titles at first, few at the end.
const std::u16string kTyped = u"старый разв";

// The filter as it was: each field of each row searched on its own.
std::vector<int> FieldByField(const table::FilmTable& table, const table::FilmFind& find) {
    std::vector<int> rows;
    if (!find.CanMatch()) return rows;
    table::FilmTable::Fields fields;
    for (int r = 1; r < table.RowCount(); ++r) {
        table.RowFields(r, fields);
        for (const std::string_view field : fields) {
            if (find.Matches(field)) {
                rows.push_back(r);
                break;
            }
        }
    }
    return rows;
}

void BM_TypingIntoTheFilter(benchmark::State& state) {
    const auto films = static_cast<std::size_t>(state.range(0));
    table::FilmTable t;
    t.Initialise();
    if (!table::LoadFilmFile(bench::FilmFile(films), t)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    double worstKey = 0, firstKey = 0;
    std::size_t kept = 0, keptBefore = 0;
    bench::TimeAlternately(
        state, "typed", "field_by_field", "the filters disagree", [] {},
        [&] {
            std::vector<int> shown;
            worstKey = 0;
            for (std::size_t n = 1; n <= kTyped.size(); ++n) {
                const auto t0 = std::chrono::steady_clock::now();
                const table::FilmFind find(kTyped.substr(0, n), false);
                shown = n == 1 ? table::MatchingRows(t, find)
                               : table::MatchingRowsAmong(t, find, shown);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
                worstKey = std::max(worstKey, ms);
                if (n == 1) firstKey = ms;
            }
            kept = shown.size();
            return true;
        },
        [&] {
            std::vector<int> shown;
            for (std::size_t n = 1; n <= kTyped.size(); ++n) {
                shown = FieldByField(t, table::FilmFind(kTyped.substr(0, n), false));
            }
            keptBefore = shown.size();
            return keptBefore == kept || kept == 0;
        });
    state.counters["films"] = double(films);
    state.counters["keys"] = double(kTyped.size());
    state.counters["worst_key_ms"] = worstKey;
    state.counters["first_key_ms"] = firstKey;
    state.counters["kept"] = double(kept);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const std::size_t films : bench::GoalFilmCounts()) b->Arg(std::int64_t(films));
    b->ArgName("films")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

}  // namespace

BENCHMARK(BM_TypingIntoTheFilter)->Apply(Sizes);

BENCHMARK_MAIN();

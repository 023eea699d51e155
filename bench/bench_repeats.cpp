// "Найти повторы": the films of a list there more than once (the same title
// and year, ignoring case, "ё" against "е" and spaces) found against a load
// of the same list, the two alternately in one benchmark, on lists of 1k,
// 100k, 1M (and 10M with FILMBASE_BENCH_10M) films. Two lists of each size:
// the generated one, whose few words and hundred years repeat two films in
// three, the worst case for the byte-for-byte comparison of rows whose keys
// meet; and "few" (a list as people keep one), its titles made each its own
// by the film's number but for every fiftieth film, which is there twice.
// Goal: a ratio of at most 1 at 1M.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Alternating.h"
#include "FilmData.h"
#include "FilmListGenerator.h"
#include "file/FilmFile.h"
#include "query/FilmRepeats.h"

namespace {

// The list of `films` films with few repeats, written once beside the
// generated lists.
std::string FewRepeatsFile(std::size_t films) {
    const std::filesystem::path path =
        std::filesystem::path(bench::BenchDir()) /
        ("films-v" + std::to_string(testsupport::kGeneratedFilmsVersion) + "-" +
         std::to_string(films) + "-few-repeats.fff");
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path.string();
    std::string bytes, film, previous;
    for (std::size_t i = 0; i < films; ++i) {
        film.clear();
        testsupport::AppendGeneratedFilm(i, film);
        if (i % 50 == 1) {
            film = previous;  // the fiftieth film, again
        } else if (i % 50 != 0) {
            const std::size_t end = film.find("\r\n");
            std::string numbered = film.substr(0, end);
            numbered += ' ';
            numbered += std::to_string(i);
            numbered.append(film, end, std::string::npos);
            film.swap(numbered);
        }
        bytes += film;
        previous = film;
    }
    const std::string tmp = path.string() + ".part";
    std::ofstream(tmp, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::rename(tmp, path);
    return path.string();
}

bool Load(const std::string& path, std::size_t films, table::FilmTable& t) {
    t.Initialise();
    const bool ok = table::LoadFilmFile(path, t);
    benchmark::DoNotOptimize(t.Cells(1, 1).data());
    return ok && static_cast<std::size_t>(t.RowCount()) == films + 1;
}

void BM_RepeatsVsLoad(benchmark::State& state) {
    const auto films = static_cast<std::size_t>(state.range(0));
    const std::string path = state.range(1) ? FewRepeatsFile(films) : bench::FilmFile(films);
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
    for (const std::int64_t few : {0, 1}) {
        for (const std::size_t films : bench::GoalFilmCounts()) {
            b->Args({std::int64_t(films), few});
        }
    }
    b->ArgNames({"films", "few"})->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

}  // namespace

BENCHMARK(BM_RepeatsVsLoad)->Apply(Sizes);

BENCHMARK_MAIN();

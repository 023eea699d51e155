// Loading and saving a large film list, each against the plain file work it
// cannot avoid. The *Ratio benchmarks time the library and its baseline
// alternately inside one benchmark, so that both see the same machine load;
// their "ratio" counter is total library time over total baseline time.
// BM_LoadGoal/<films> and BM_SaveGoal/<films> do the same on lists of 1k to
// 10M films (FilmData.h: GoalFilmCounts), for the goals judged by size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <file/FilmFile.h>
#include <file/FilmFileBytes.h>
#include <file/PartedRead.h>
#include <file/ReadBuffer.h>
#include <model/FilmTable.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Alternating.h"
#include "FilmData.h"

namespace {

// The least any loader has to do: get the bytes into one buffer and find
// every line end. Returns the number of LFs; 0 with `ok` false on a failure.
std::size_t ReadAndFindLineEnds(const std::string& path, bool& ok) {
    ok = false;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // Fresh and untouched, as the loader's buffer is, so both pay the same
    // page faults.
    std::unique_ptr<char[]> buf(new char[size + 1]);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf.get() + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != size) return 0;
    std::size_t lines = 0;
    const char* p = buf.get();
    const char* end = p + size;
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(buf.get());
    ok = true;
    return lines;
}

// Loads the list; false on anything but a complete load of every film.
bool Load(const std::string& path, std::size_t films) {
    table::FilmTable t;
    t.Initialise();
    const bool ok = table::LoadFilmFile(path, t);
    benchmark::DoNotOptimize(t.Cells(1, 1).data());
    return ok && static_cast<std::size_t>(t.RowCount()) == films + 1;
}

void SetBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

void BM_LoadBaseline(benchmark::State& state) {
    const std::string& path = bench::BigFile();
    const std::size_t films = bench::DefaultFilmCount();
    for (auto _ : state) {
        bool ok = false;
        const std::size_t lines = ReadAndFindLineEnds(path, ok);
        if (!ok || lines != films * 6) {
            state.SkipWithError("baseline read failed");
            break;
        }
    }
    SetBytes(state, bench::FileSize(path));
}

void BM_Load(benchmark::State& state) {
    const std::string& path = bench::BigFile();
    const std::size_t films = bench::DefaultFilmCount();
    for (auto _ : state) {
        if (!Load(path, films)) {
            state.SkipWithError("load did not give every film");
            break;
        }
    }
    SetBytes(state, bench::FileSize(path));
}

void BM_LoadRatio(benchmark::State& state) {
    const std::string& path = bench::BigFile();
    const std::size_t films = bench::DefaultFilmCount();
    bench::TimeAlternately(
        state, "load", "baseline", "load or baseline failed", [] {},
        [&] { return Load(path, films); },
        [&] {
            bool ok = false;
            return ReadAndFindLineEnds(path, ok) == films * 6 && ok;
        });
    SetBytes(state, bench::FileSize(path));
}

// The same bytes written the plainest durable way: one write to a new file,
// one fsync.
bool WriteNewAndSync(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    const bool ok = put == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

struct SaveSetup {
    table::FilmTable table;
    std::string bytes;
    std::string target;    // an existing list that each save replaces
    std::string baseline;  // removed before each baseline write
    bool ok = false;

    explicit SaveSetup(const std::string& source = bench::BigFile()) {
        table.Initialise();
        ok = table::LoadFilmFile(source, table);
        bytes = table::FilmFileBytes(table);
        const std::string dir = bench::BenchDir();
        target = dir + "/save-target.fff";
        baseline = dir + "/save-baseline.fff";
        std::filesystem::copy_file(source, target,
                                   std::filesystem::copy_options::overwrite_existing);
        ok = ok && bytes.size() == bench::FileSize(source);
    }
    ~SaveSetup() {
        std::error_code ec;
        std::filesystem::remove(target, ec);
        std::filesystem::remove(baseline, ec);
    }
};

bool Save(const SaveSetup& s) {
    try {
        table::SaveFilmFile(s.target, s.table);
    } catch (const table::SaveError&) {
        return false;
    }
    return true;
}

void BM_SaveBaseline(benchmark::State& state) {
    SaveSetup s;
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ::unlink(s.baseline.c_str());
        state.ResumeTiming();
        if (!WriteNewAndSync(s.baseline, s.bytes)) {
            state.SkipWithError("baseline write failed");
            break;
        }
    }
    SetBytes(state, s.bytes.size());
}

void BM_Save(benchmark::State& state) {
    SaveSetup s;
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        if (!Save(s)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    if (bench::FileSize(s.target) != s.bytes.size()) state.SkipWithError("saved size differs");
    SetBytes(state, s.bytes.size());
}

void BM_SaveRatio(benchmark::State& state) {
    SaveSetup s;
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    bench::TimeAlternately(
        state, "save", "baseline", "save or baseline failed",
        [&] { ::unlink(s.baseline.c_str()); },  // the baseline file is new
        [&] { return Save(s); }, [&] { return WriteNewAndSync(s.baseline, s.bytes); });
    SetBytes(state, s.bytes.size());
}

void BM_LoadGoal(benchmark::State& state, std::size_t films) {
    const std::string path = bench::FilmFile(films);
    bench::TimeAlternately(
        state, "load", "baseline", "load or baseline failed", [] {},
        [&] { return Load(path, films); },
        [&] {
            bool ok = false;
            return ReadAndFindLineEnds(path, ok) == films * 6 && ok;
        });
    SetBytes(state, bench::FileSize(path));
    state.counters["films"] = static_cast<double>(films);
    // Whether this list was read into huge pages, which a kernel without
    // transparent huge pages does not give.
    state.counters["huge_pages"] = table::ReadBufferWantsHugePages(bench::FileSize(path)) ? 1 : 0;
    // How many threads read it at once (the CPUs this process may use, up
    // to a few; 1 for a small list).
    state.counters["read_parts"] = table::ReadParts(bench::FileSize(path));
}

void BM_SaveGoal(benchmark::State& state, std::size_t films) {
    SaveSetup s(bench::FilmFile(films));
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    bench::TimeAlternately(
        state, "save", "baseline", "save or baseline failed", [&] { ::unlink(s.baseline.c_str()); },
        [&] { return Save(s); }, [&] { return WriteNewAndSync(s.baseline, s.bytes); });
    SetBytes(state, s.bytes.size());
    state.counters["films"] = static_cast<double>(films);
}

const bool kGoalsRegistered = [] {
    for (const std::size_t films : bench::GoalFilmCounts()) {
        const std::string n = std::to_string(films);
        bench::GoalRuns(
            benchmark::RegisterBenchmark(("BM_LoadGoal/" + n).c_str(), BM_LoadGoal, films), films,
            30);
        bench::GoalRuns(
            benchmark::RegisterBenchmark(("BM_SaveGoal/" + n).c_str(), BM_SaveGoal, films), films,
            30);
    }
    return true;
}();

BENCHMARK(BM_LoadBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_SaveBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

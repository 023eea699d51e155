// Sorting a list by a column and keeping only the rows that match a search,
// each against a load of the same list. Each pair runs alternately in one
// benchmark: "ratio" is the sort's or the filter's time over the load's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Alternating.h"
#include "FilmData.h"
#include "FilmFile.h"
#include "FilmFilter.h"
#include "FilmFind.h"
#include "FilmOrder.h"

namespace {

// What memory a piece of work asks for beyond what it hands back: every
// allocation while `counting` is set, less every one it frees, and the
// highest that sum reaches.
std::atomic<bool> counting{false};
std::atomic<long long> liveBytes{0}, peakBytes{0};

#if defined(__GLIBC__)
void Counted(void* p, bool allocated) {
    if (!counting.load(std::memory_order_relaxed) || !p) return;
    const auto n = static_cast<long long>(malloc_usable_size(p));
    if (!allocated) {
        liveBytes -= n;
        return;
    }
    const long long now = liveBytes += n;
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
constexpr bool kCounts = true;
#else
void Counted(void*, bool) {}
constexpr bool kCounts = false;
#endif

// The peak of memory asked for by work(), beyond what it had when it began.
template <typename Work>
long long PeakBytesOf(const Work& work) {
    liveBytes = 0;
    peakBytes = 0;
    counting = true;
    work();
    counting = false;
    return peakBytes;
}

bool Load(table::FilmTable& t) {
    t.Initialise();
    return table::LoadFilmFile(bench::BigFile(), t);
}

// Sorting by a text column (the title), by a column of numbers (the year)
// and by one of numbers inside text (the running time, "95 мин"), the rows
// then put in that order, as a click on a heading does.
void BM_SortAgainstLoad(benchmark::State& state) {
    const int col = static_cast<int>(state.range(0));
    table::FilmTable sorted, loaded;
    if (!Load(sorted)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    bool descending = false;
    bench::TimeAlternately(
        state, "sort", "load", "a load failed", [] {},
        [&] {
            descending = !descending;
            sorted.ReorderRows(table::SortedRowOrder(sorted, col, descending));
            return true;
        },
        [&] { return Load(loaded); });
    state.counters["films"] = static_cast<double>(sorted.RowCount() - 1);
}

// A Cyrillic query found in some rows, case ignored.
void BM_FilterAgainstLoad(benchmark::State& state) {
    table::FilmTable t, loaded;
    if (!Load(t)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    const table::FilmFind find(u"драма", false);
    std::size_t kept = 0;
    bench::TimeAlternately(
        state, "filter", "load", "a load failed", [] {},
        [&] {
            kept = table::MatchingRows(t, find).size();
            return true;
        },
        [&] { return Load(loaded); });
    state.counters["kept"] = static_cast<double>(kept);
}

// The sort by title against a load of the same list at each goal size (1k,
// 100k, 1M, and 10M with FILMBASE_BENCH_10M): "ns_per_film" shows whether
// the cost a film stays flat; the goal is a ratio of at most 1.2 on many
// cores and 1.5 on one (run under taskset -c 0), with "scratch_B_per_row",
// the memory a sort takes beyond the order it returns, at most 24.
void BM_SortByTitleGoal(benchmark::State& state, std::size_t films) {
    const std::string path = bench::FilmFile(films);
    table::FilmTable sorted, loaded;
    sorted.Initialise();
    if (!table::LoadFilmFile(path, sorted)) {
        state.SkipWithError("cannot load the list");
        return;
    }
    bool descending = false;
    double sortSum = 0;
    long long scratch = 0;
    bench::TimeAlternately(
        state, "sort", "load", "a load failed", [] {},
        [&] {
            descending = !descending;
            const auto t0 = std::chrono::steady_clock::now();
            std::vector<int> order;
            const long long peak =
                PeakBytesOf([&] { order = table::SortedRowOrder(sorted, 1, descending); });
            sorted.ReorderRows(order);
            sortSum += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            scratch = std::max(scratch, peak - static_cast<long long>(order.size() * sizeof(int)));
            return true;
        },
        [&] {
            loaded.Initialise();
            return table::LoadFilmFile(path, loaded);
        });
    state.counters["films"] = double(films);
    state.counters["ns_per_film"] = 1e9 * sortSum / double(state.iterations()) / double(films);
    // The most memory a sort took beyond the order it returns, a row.
    if (kCounts) state.counters["scratch_B_per_row"] = double(scratch) / double(films);
}

// Each size is a benchmark of its own, a million films and more for a fixed
// count of pairs (bench::GoalRuns), so that the median has pairs to choose
// from even where one pair takes seconds on one core.
const bool kGoalsRegistered = [] {
    for (const std::size_t films : bench::GoalFilmCounts()) {
        const std::string name = "BM_SortByTitleGoal/films:" + std::to_string(films);
        bench::GoalRuns(benchmark::RegisterBenchmark(name.c_str(), BM_SortByTitleGoal, films),
                        films, 15);
    }
    return true;
}();

}  // namespace

BENCHMARK(BM_SortAgainstLoad)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("col")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
BENCHMARK(BM_FilterAgainstLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

BENCHMARK_MAIN();

// Every allocation of this program goes through these, so that the sort's
// can be counted; the library's other forms call them. Each stays a call, or GCC
// warns that an inlined new's malloc and a delete's free do not match.
[[gnu::noinline]] void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    Counted(p, true);
    return p;
}

[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t align) {
    const auto a = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(a, (std::max(n, a) + a - 1) / a * a);
    if (!p) throw std::bad_alloc();
    Counted(p, true);
    return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
    Counted(p, false);
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept {
    Counted(p, false);
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
    operator delete(p, align);
}

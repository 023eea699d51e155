// A long cell's text while it is edited: opening it, typing and reading near
// its end, and deleting nearly all of it and undoing that, on a 1 GB cell
// against the same work on a 1 MB one. None of it may grow with the length,
// so the "ratio" counter (1 GB time over 1 MB time) should stay near 1.
#include <benchmark/benchmark.h>
#include <text/EditText.h>

#include <string>

#include "Alternating.h"

namespace {

constexpr std::size_t kSmall = std::size_t{1} << 20;
constexpr std::size_t kLarge = std::size_t{1} << 30;
constexpr int kTyped = 1000;
constexpr int kReads = 1000;
constexpr std::size_t kReadBytes = 4096;

const std::string& Original(std::size_t size) {
    static const std::string small(kSmall, 'a');
    static const std::string large(kLarge, 'a');
    return size == kSmall ? small : large;
}

// Opens `original`, types a run of bytes one by one just before its end, reads
// a view's worth of bytes there again and again, undoes the typing,
// then deletes all but the first and last bytes and undoes that. False when a
// read does not give back what was typed.
bool EditNearTheEnd(table::EditText& t, const std::string& original) {
    using Pos = table::EditText::Pos;
    t.Reset(original);
    const Pos at = original.size() - 100;
    for (int i = 0; i < kTyped; ++i) t.Replace(at + static_cast<Pos>(i), 0, "x", true);
    std::string view;
    std::size_t seen = 0;
    for (int i = 0; i < kReads; ++i) {
        t.Read(t.Size() - kReadBytes - static_cast<Pos>(i % 64), kReadBytes, view);
        seen += view.size();
        benchmark::DoNotOptimize(view.data());
    }
    if (t.At(at) != 'x' || seen != kReads * kReadBytes) return false;
    t.Undo();
    t.Replace(1, t.Size() - 2, "");
    if (t.Size() != 2) return false;
    t.Undo();
    return t.Size() == original.size() && !t.Modified();
}

void BM_EditNearTheEnd(benchmark::State& state) {
    const std::string& small = Original(kSmall);
    const std::string& large = Original(kLarge);
    table::EditText a;
    table::EditText b;
    bench::TimeAlternately(
        state, "1GB", "1MB", "the edits gave back other bytes", [] {},
        [&] { return EditNearTheEnd(a, large); }, [&] { return EditNearTheEnd(b, small); });
}
BENCHMARK(BM_EditNearTheEnd)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

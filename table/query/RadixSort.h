// A stable radix sort of rows by their fields in the film order
// (CompareFilmFields), on one thread or on a few.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "file/ReadBuffer.h"
#include "query/Parallel.h"
#include "text/Collation.h"

namespace table {

// Puts rows 1 to `rows` into order[0] to order[rows - 1] in the order of
// their fields, fields(row) being row's field (a std::string_view that stays
// valid through the sort): ascending, or with `descending` the other way
// round, empty fields last either way; rows whose fields compare equal keep
// their order. Works with `threads` threads at most. Besides `order` it
// takes 20 bytes a row, given back when it returns.
template <typename Fields>
void RadixSortRows(const Fields& fields, std::size_t rows, bool descending, int threads,
                   int* order);

// The parts of the sort.
namespace radix {

// Memory for a sort's keys, given back when the sort ends. A big block is
// asked for in huge pages where they pay (HugePagesPay: the whole 2 MB pages
// inside it): a fresh block of hundreds of megabytes took tens of thousands
// of page faults in small pages. Where a balloon hands freed huge pages to
// the host, every other sort of 10M titles took 1.2 times as long in them
// as in small pages, which keep the same time every sort.
template <typename T>
class Scratch {
  public:
    explicit Scratch(std::size_t count)
        : p_(static_cast<T*>(::operator new(std::max<std::size_t>(count, 1) * sizeof(T)))) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
        const auto begin = reinterpret_cast<std::uintptr_t>(p_);
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (begin + count * sizeof(T)) & ~(kHugePage - 1);
        if (last >= first + 2 * kHugePage && HugePagesPay()) {
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a wish
        }
#endif
    }
    ~Scratch() { ::operator delete(p_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* get() const { return p_; }

  private:
    T* p_;
};

// A row's number in the sort's arrays may carry kSame: its field has the
// bytes of the first field that the pass keying it (on the round it was last
// keyed on) met with the same key. A run of equal keys all marked so holds
// one field over and over, which need not be read again nor keyed further:
// a column of a few genres or of titles repeated by the hundred is done as
// soon as its runs are (10M titles of 10,920 kinds: 1.7 rounds a row past
// the first instead of 2.1).
inline constexpr int kSame = 1 << 30;

constexpr int RowOf(int marked) { return marked & ~kSame; }

// Whether the n bytes at a and at b are the same: eight at a time, in line
// (a library call for each of millions of short fields cost a good part of
// a sort).
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The first field met with each key in a pass of keying; forgotten at
// Clear(). A small open table: when it is half full, further keys are not
// taken.
class Firsts {
  public:
    // Room for about slots / 2 keys; slots a power of two.
    explicit Firsts(std::size_t slots) : slots_(slots) {}

    void Clear() {
        if (used_ == 0) return;
        used_ = 0;
        if (++pass_ == 0) {
            for (Entry& e : slots_) e.pass = 0;
            pass_ = 1;
        }
    }

    // Whether `field`, keyed `key`, has the bytes of the first field met
    // with that key (true for that first one); false for a key met first
    // when there is no room for it.
    bool Same(std::uint64_t key, std::string_view field) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t h = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;;
             h = (h + 1) & mask) {
            Entry& e = slots_[h];
            if (e.pass != pass_) {
                if (2 * used_ >= slots_.size() || field.size() > UINT32_MAX) return false;
                e = {key, field.data(), std::uint32_t(field.size()), pass_};
                ++used_;
                return true;
            }
            if (e.key == key)
                return e.size == field.size() && SameBytes(e.data, field.data(), e.size);
        }
    }

    // Calls fn(key, field) for each first field.
    template <typename Fn>
    void ForEach(const Fn& fn) const {
        if (used_ == 0) return;
        for (const Entry& e : slots_) {
            if (e.pass == pass_) fn(e.key, std::string_view(e.data, e.size));
        }
    }

  private:
    struct Entry {
        std::uint64_t key = 0;
        const char* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t pass = 0;
    };
    std::vector<Entry> slots_;
    std::uint32_t pass_ = 1;
    std::size_t used_ = 0;
};

// A stable sort of rows by their fields, in rounds of kKeyUnits units: the
// rows are sorted on a round's keys by a radix sort from the top byte, then
// each run of rows whose keys are equal and whose fields go on is keyed on
// its next units and sorted again, while the run's rows are still in cache,
// unless its rows hold one field. Equal keys of fields that end decide
// nothing further than their fields' bytes, asked only then. The keys and
// the rows live in two arrays each, the rows' first being the result, and a
// radix pass moves a range from one to the other.
template <typename Fields>
class Sorter {
  public:
    Sorter(const Fields& fields, bool descending, std::size_t rows, int* order)
        : fields_(fields),
          descending_(descending),
          rows_(rows),
          turn_(descending ? ~std::uint64_t{0} : 0),
          keys_(rows),
          spareKeys_(rows),
          spareRows_(rows),
          key_{keys_.get(), spareKeys_.get()},
          row_{order, spareRows_.get()} {}

    // A range of rows to sort whose keys agree above the byte the radix
    // sort is to look at, lying in side 0 or 1.
    struct Task {
        std::size_t lo, hi;
        int side;
        std::size_t round;
    };

    // What a thread sorting needs of its own.
    struct Worker {
        explicit Worker(std::size_t rows)
            : firsts(std::clamp<std::size_t>(std::bit_ceil(rows / 32 + 1), 16, 4096)) {}
        Firsts firsts;
        std::vector<Task> todo;
    };

    // Rows lo + 1 to hi in their places, keyed on their first units.
    void KeyFirst(std::size_t lo, std::size_t hi, Worker& w) {
        int* row = row_[0];
        for (std::size_t i = lo; i < hi; ++i) row[i] = int(i + 1);
        w.firsts.Clear();
        ForFields(lo, hi, [&](std::size_t i, std::string_view field) {
            if (field.empty()) {
                key_[0][i] = kEmptyFieldKey;
                return;
            }
            const std::uint64_t key = FieldKey(field, 0);
            key_[0][i] = key ^ turn_;
            if (w.firsts.Same(key, field)) row[i] |= kSame;
        });
    }

    // Keys of round 0 whose first fields differ between the parts keyed at
    // once (`workers`), so that kSame tells nothing about them; all of them
    // when there are too many to tell.
    void MixedFirsts(std::vector<Worker>& workers) {
        Firsts all(4096);
        for (Worker& w : workers) {
            w.firsts.ForEach([&](std::uint64_t key, std::string_view field) {
                if (!all.Same(key, field)) mixed_.push_back(key ^ turn_);
            });
        }
        std::sort(mixed_.begin(), mixed_.end());
        mixed_.erase(std::unique(mixed_.begin(), mixed_.end()), mixed_.end());
    }

    // Leaves the runs of round 0 whose fields go on to KeyLater. (For a sort
    // on one thread: the parts of a sort on several would have to agree on
    // the marks of a pass in which all their rows are keyed together.)
    void DeferRoundOne() { defer_ = true; }

    // Keys the runs of round 0 left by DeferRoundOne on round 1 and sorts
    // them. Where they hold many of the rows, spread over the list, in one
    // pass over the rows in row order, each key written to its row's place:
    // keyed run after run, the rows of a run lie all over the list, and
    // each row's record and field waited on memory, while in row order the
    // records come one after another and, in a list as loaded, the fields
    // too (the first sort by title after a load of 10M films, one core:
    // 1.18-1.22 s against 1.43-1.47). Later rounds stay run after run: in
    // one pass they took longer (1.41 s), their rows fewer and further apart.
    void KeyLater(Worker& w) {
        defer_ = false;
        // The rows waiting, and the rows their runs span in row order (a
        // run's rows are in row order): where they are few, or their runs
        // hold rows next to each other (as in a list sorted before, where
        // both ways took the same time), run after run reads memory in
        // order as well.
        std::size_t waiting = 0, spanned = 0;
        for (const auto& [lo, hi] : later_) {
            waiting += hi - lo;
            spanned += std::size_t(RowOf(row_[0][hi - 1]) - RowOf(row_[0][lo])) + 1;
        }
        if (waiting < rows_ / 8 || spanned < 4 * waiting) {
            for (const auto& [lo, hi] : later_) {
                Rekey(lo, hi, 1, w);
                Sort({lo, hi, 0, 1}, w);
            }
            later_.clear();
            return;
        }
        // Side 1 is free: each row's place, or -1 where its run is done.
        int* place = row_[1];
        std::fill(place, place + rows_, -1);
        for (const auto& [lo, hi] : later_) {
            for (std::size_t i = lo; i < hi; ++i) place[RowOf(row_[0][i]) - 1] = int(i);
        }
        // The first field met with each run and key, the run told by its
        // key of round 0: a key of one run met in another (the mix of the
        // two keys the same) finds other bytes and marks nothing, as a full
        // table takes no more keys; neither harms the order.
        Firsts firsts(std::clamp<std::size_t>(std::bit_ceil(waiting / 64 + 1), 16, 65536));
        constexpr std::size_t kBlock = 64;
        std::array<std::string_view, kBlock> views;
        std::array<int, kBlock> at;
        for (std::size_t b = 0; b < rows_; b += kBlock) {
            std::size_t m = 0;
            for (std::size_t r = b, e = std::min(b + kBlock, rows_); r < e; ++r) {
                if (place[r] < 0) continue;
                at[m] = place[r];
                views[m] = fields_(int(r + 1));
                __builtin_prefetch(views[m].data());
                __builtin_prefetch(key_[0] + at[m], 1);
                __builtin_prefetch(row_[0] + at[m], 1);
                ++m;
            }
            for (std::size_t j = 0; j < m; ++j) {
                const std::size_t i = std::size_t(at[j]);
                const std::uint64_t key = FieldKey(views[j], 1);
                const std::uint64_t run = key_[0][i] * 0x9E3779B97F4A7C15ull;
                key_[0][i] = key ^ turn_;
                row_[0][i] =
                    firsts.Same(key ^ run, views[j]) ? row_[0][i] | kSame : RowOf(row_[0][i]);
            }
        }
        for (const auto& [lo, hi] : later_) Sort({lo, hi, 0, 1}, w);
        later_.clear();
    }

    // Sorts `task` and every range it leaves, with w.todo for the ranges
    // waiting (an explicit stack: a column of long fields sharing long
    // beginnings goes as many rounds deep).
    void Sort(const Task& task, Worker& w) {
        w.todo.push_back(task);
        while (!w.todo.empty()) {
            const Task t = w.todo.back();
            w.todo.pop_back();
            Step(t, w);
        }
    }

    // The bits in which the keys of [lo, hi) of `side` differ, and the
    // least and greatest key.
    struct Spread {
        std::uint64_t diff, least, most;
    };
    Spread Differing(std::size_t lo, std::size_t hi, int side) const {
        const std::uint64_t* key = key_[side];
        Spread s{0, key[lo], key[lo]};
        for (std::size_t i = lo; i < hi; ++i) {
            s.diff |= key[i] ^ key[lo];
            s.least = std::min(s.least, key[i]);
            s.most = std::max(s.most, key[i]);
        }
        return s;
    }

    // The shift that brings the highest byte holding a bit of `diff` down.
    static int ShiftOf(std::uint64_t diff) { return 56 - (std::countl_zero(diff) & ~7); }

    using Counts = std::array<std::size_t, 256>;

    void Count(std::size_t lo, std::size_t hi, int side, int shift, Counts& count) const {
        const std::uint64_t* key = key_[side];
        std::size_t i = lo;
        if (hi - lo >= 1024) {
            // Four counts, each for every fourth key: keys in order, which
            // share their byte for long stretches, would each wait for the
            // count before it.
            std::array<std::array<std::uint32_t, 256>, 4> part{};
            for (; i + 4 <= hi; i += 4) {
                for (std::size_t k = 0; k < 4; ++k) ++part[k][(key[i + k] >> shift) & 0xFF];
            }
            for (std::size_t b = 0; b < 256; ++b) {
                count[b] += std::size_t(part[0][b]) + part[1][b] + part[2][b] + part[3][b];
            }
        }
        for (; i < hi; ++i) ++count[(key[i] >> shift) & 0xFF];
    }

    // Moves [lo, hi) of `side` to the other side, each row to at[its byte]++.
    void Scatter(std::size_t lo, std::size_t hi, int side, int shift, Counts& at) {
        const std::uint64_t* key = key_[side];
        const int* row = row_[side];
        std::uint64_t* toKey = key_[1 - side];
        int* toRow = row_[1 - side];
        for (std::size_t i = lo; i < hi; ++i) {
            const std::size_t to = at[(key[i] >> shift) & 0xFF]++;
            toKey[to] = key[i];
            toRow[to] = row[i];
        }
    }

    // The key of place i of side 0.
    std::uint64_t KeyAt(std::size_t i) const { return key_[0][i]; }

    // Takes the marks off rows [lo, hi) of the result.
    void Unmark(std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) row_[0][i] = RowOf(row_[0][i]);
    }

  private:
    // Rounds after which runs of equal keys are left to CompareFilmFields:
    // each round reads its field from the beginning.
    static constexpr std::size_t kMaxRounds = 8;
    // Ranges this short are sorted by comparison.
    static constexpr std::size_t kShort = 64;
    // Runs of equal keys this short are sorted by their fields.
    static constexpr std::size_t kFewRows = 4;

    std::string_view Field(int marked) const { return fields_(RowOf(marked)); }

    // Calls fn(i, field of row_[0][i]) for i from lo to hi - 1. After a sort
    // the rows' fields lie all over memory, and the rows' records too where
    // the rows are not in order: the places of a block of fields are asked
    // for first, each field fetched while the next are found, then the
    // block is worked through (a field asked for some rows ahead, among the
    // work, waited on its record every time).
    template <typename Fn>
    void ForFields(std::size_t lo, std::size_t hi, const Fn& fn) const {
        constexpr std::size_t kBlock = 64;
        const int* row = row_[0];
        std::array<std::string_view, kBlock> views;
        for (std::size_t b = lo; b < hi; b += kBlock) {
            const std::size_t m = std::min(kBlock, hi - b);
            for (std::size_t j = 0; j < m; ++j) views[j] = Field(row[b + j]);
            for (std::size_t j = 0; j < m; ++j) {
                __builtin_prefetch(views[j].data());
                __builtin_prefetch(views[j].data() + (views[j].size() ? views[j].size() - 1 : 0));
            }
            for (std::size_t j = 0; j < m; ++j) fn(b + j, views[j]);
        }
    }

    // The rows in places lo to hi - 1 of side 0 keyed on round `round`.
    void Rekey(std::size_t lo, std::size_t hi, std::size_t round, Worker& w) {
        int* row = row_[0];
        w.firsts.Clear();
        ForFields(lo, hi, [&](std::size_t i, std::string_view field) {
            const std::uint64_t key = FieldKey(field, round);
            key_[0][i] = key ^ turn_;
            row[i] = w.firsts.Same(key, field) ? row[i] | kSame : RowOf(row[i]);
        });
    }

    // Brings [lo, hi) of side 1 to side 0.
    void Settle(std::size_t lo, std::size_t hi) {
        std::copy(key_[1] + lo, key_[1] + hi, key_[0] + lo);
        std::copy(row_[1] + lo, row_[1] + hi, row_[0] + lo);
    }

    // A run [lo, hi) of equal keys of round `round`, in side 0: keyed on the
    // next round and pushed for sorting where its fields go on, else left to
    // the fields' bytes.
    void EqualRun(std::size_t lo, std::size_t hi, std::size_t round, Worker& w) {
        const std::uint64_t key = key_[0][lo];
        if (round == 0 && key == kEmptyFieldKey) return;  // empty fields keep row order
        if (((key ^ turn_) & kKeyGoesOn) == 0 || round + 1 >= kMaxRounds) {
            ByBytes(lo, hi, round == 0 && std::binary_search(mixed_.begin(), mixed_.end(), key));
            return;
        }
        if (hi - lo <= kFewRows) {
            ByFields(lo, hi);
            return;
        }
        if (AllSame(lo, hi, round)) return;  // one field over and over: in row order
        if (defer_ && round == 0) {
            later_.emplace_back(lo, hi);
            return;
        }
        Rekey(lo, hi, round + 1, w);
        w.todo.push_back({lo, hi, 0, round + 1});
    }

    // Whether the marks of rows [lo, hi) of side 0, a run of equal keys of
    // round `round`, say that they hold one field.
    bool AllSame(std::size_t lo, std::size_t hi, std::size_t round) const {
        if (round == 0 && std::binary_search(mixed_.begin(), mixed_.end(), key_[0][lo])) {
            return false;
        }
        const int* row = row_[0];
        for (std::size_t i = lo; i < hi; ++i) {
            if ((row[i] & kSame) == 0) return false;
        }
        return true;
    }

    // Rows [lo, hi) of side 0, at most kFewRows in row order, in the order
    // of their fields (compared from their first bytes, which is cheaper
    // for so few than keying them again from there).
    void ByFields(std::size_t lo, std::size_t hi) {
        int* row = row_[0];
        for (std::size_t i = lo + 1; i < hi; ++i) {
            const int r = row[i];
            const std::string_view f = Field(r);
            std::size_t j = i;
            for (; j > lo; --j) {
                const int c = CompareFilmFields(f, Field(row[j - 1]));
                if (descending_ ? c <= 0 : c >= 0) break;
                row[j] = row[j - 1];
            }
            row[j] = r;
        }
    }

    void Step(const Task& t, Worker& w) {
        const std::size_t n = t.hi - t.lo;
        if (n <= kShort) {
            SortShort(t.lo, t.hi, t.side);
            for (std::size_t begin = t.lo; begin < t.hi;) {
                std::size_t end = begin + 1;
                while (end < t.hi && key_[0][end] == key_[0][begin]) ++end;
                if (end - begin > 1) EqualRun(begin, end, t.round, w);
                begin = end;
            }
            return;
        }
        const Spread spread = Differing(t.lo, t.hi, t.side);
        if (spread.diff == 0) {
            if (t.side == 1) Settle(t.lo, t.hi);
            EqualRun(t.lo, t.hi, t.round, w);
            return;
        }
        const int shift = ShiftOf(spread.diff);
        // The bytes between the least key's and the greatest's.
        const std::size_t low = (spread.least >> shift) & 0xFF,
                          high = (spread.most >> shift) & 0xFF;
        Counts count{};
        Count(t.lo, t.hi, t.side, shift, count);
        Counts at;
        std::size_t sum = t.lo;
        for (std::size_t b = low; b <= high; ++b) {
            at[b] = sum;
            sum += count[b];
        }
        Scatter(t.lo, t.hi, t.side, shift, at);
        const int to = 1 - t.side;
        for (std::size_t b = low; b <= high; ++b) {
            const std::size_t end = at[b], begin = end - count[b];
            if (count[b] == 1 && to == 1) {
                key_[0][begin] = key_[1][begin];
                row_[0][begin] = row_[1][begin];
            } else if (count[b] > 1) {
                w.todo.push_back({begin, end, to, t.round});
            }
        }
    }

    // [lo, hi) of `side`, at most kShort rows in row order, sorted into side
    // 0: by key, then by row, which keeps rows of equal keys in their order.
    void SortShort(std::size_t lo, std::size_t hi, int side) {
        struct Keyed {
            std::uint64_t key;
            int row;
        };
        std::array<Keyed, kShort> a;
        const std::size_t n = hi - lo;
        for (std::size_t i = 0; i < n; ++i) a[i] = {key_[side][lo + i], row_[side][lo + i]};
        std::sort(a.begin(), a.begin() + std::ptrdiff_t(n), [](const Keyed& x, const Keyed& y) {
            return x.key != y.key ? x.key < y.key : RowOf(x.row) < RowOf(y.row);
        });
        for (std::size_t i = 0; i < n; ++i) {
            key_[0][lo + i] = a[i].key;
            row_[0][lo + i] = a[i].row;
        }
    }

    // Rows [lo, hi) of side 0, in row order, whose fields have the same
    // units: in the order of their fields, unless those are all the same
    // (as a title repeated over a list is). The rows' marks tell that
    // without reading the fields, unless `mixed` says they cannot.
    void ByBytes(std::size_t lo, std::size_t hi, bool mixed) {
        int* row = row_[0];
        bool same = !mixed;
        for (std::size_t i = lo; i < hi && same; ++i) same = (row[i] & kSame) != 0;
        if (same) return;
        const std::string_view one = Field(row[lo]);
        same = true;
        ForFields(lo + 1, hi, [&](std::size_t, std::string_view f) {
            same = same && f.size() == one.size() && SameBytes(f.data(), one.data(), f.size());
        });
        if (same) return;
        std::stable_sort(row + lo, row + hi, [&](int x, int y) {
            const int c = CompareFilmFields(Field(x), Field(y));
            return descending_ ? c > 0 : c < 0;
        });
    }

    const Fields& fields_;
    const bool descending_;
    const std::size_t rows_;
    const std::uint64_t turn_;
    Scratch<std::uint64_t> keys_, spareKeys_;
    Scratch<int> spareRows_;
    std::uint64_t* key_[2];
    int* row_[2];
    // Round 0's keys that kSame says nothing about (MixedFirsts).
    std::vector<std::uint64_t> mixed_;
    // Whether runs of round 0 whose fields go on wait in later_ to be keyed
    // on round 1 by KeyLater, and those runs.
    bool defer_ = false;
    std::vector<std::pair<std::size_t, std::size_t>> later_;
};

}  // namespace radix

template <typename Fields>
void RadixSortRows(const Fields& fields, std::size_t rows, bool descending, int threads,
                   int* order) {
    using S = radix::Sorter<Fields>;
    S sorter(fields, descending, rows, order);
    if (threads <= 1) {
        typename S::Worker w(rows);
        sorter.KeyFirst(0, rows, w);
        sorter.DeferRoundOne();
        sorter.Sort({0, rows, 0, 0}, w);
        sorter.KeyLater(w);
        sorter.Unmark(0, rows);
        return;
    }
    // A long list: each thread keys its part of the rows and moves them by
    // the first byte in which keys differ; the ranges left are shared out,
    // the longest first.
    Crew crew(threads);
    const int parts = crew.Size();
    const auto part = [&](int p) { return PartStart(0, rows, p, parts); };
    std::vector<typename S::Worker> workers;
    for (int p = 0; p < parts; ++p) workers.emplace_back(rows / std::size_t(parts));
    std::vector<std::uint64_t> anyBit(std::size_t(parts), 0), allBits(std::size_t(parts), ~0ull);
    crew.Run([&](int p) {
        const std::size_t lo = part(p), hi = part(p + 1);
        sorter.KeyFirst(lo, hi, workers[std::size_t(p)]);
        std::uint64_t any = 0, all = ~std::uint64_t{0};
        for (std::size_t i = lo; i < hi; ++i) {
            any |= sorter.KeyAt(i);
            all &= sorter.KeyAt(i);
        }
        anyBit[std::size_t(p)] = any;
        allBits[std::size_t(p)] = all;
    });
    sorter.MixedFirsts(workers);
    std::uint64_t any = 0, all = ~std::uint64_t{0};
    for (int p = 0; p < parts; ++p) {
        any |= anyBit[std::size_t(p)];
        all &= allBits[std::size_t(p)];
    }
    if (any == all) {
        // One key throughout: as long as it is, on one thread.
        sorter.Sort({0, rows, 0, 0}, workers[0]);
    } else {
        const int shift = S::ShiftOf(any ^ all);
        std::vector<typename S::Counts> counts(std::size_t(parts), typename S::Counts{});
        crew.Run(
            [&](int p) { sorter.Count(part(p), part(p + 1), 0, shift, counts[std::size_t(p)]); });
        // Part p's rows of byte b go after those of the parts before it.
        std::vector<typename S::Counts> at(std::size_t(parts), typename S::Counts{});
        std::vector<typename S::Task> tasks;
        std::size_t sum = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            const std::size_t begin = sum;
            for (int p = 0; p < parts; ++p) {
                at[std::size_t(p)][b] = sum;
                sum += counts[std::size_t(p)][b];
            }
            if (sum > begin) tasks.push_back({begin, sum, 1, 0});
        }
        crew.Run(
            [&](int p) { sorter.Scatter(part(p), part(p + 1), 0, shift, at[std::size_t(p)]); });
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const auto& x, const auto& y) { return x.hi - x.lo > y.hi - y.lo; });
        std::atomic<std::size_t> next{0};
        crew.Run([&](int p) {
            for (std::size_t t; (t = next.fetch_add(1)) < tasks.size();) {
                sorter.Sort(tasks[t], workers[std::size_t(p)]);
            }
        });
    }
    crew.Run([&](int p) { sorter.Unmark(part(p), part(p + 1)); });
}

}  // namespace table

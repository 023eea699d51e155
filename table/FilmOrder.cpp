#include "FilmOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

#include "Cp1251Fold.h"

namespace table {

namespace {

// Bands of primary weights: controls, then other signs, digits, Latin and
// Cyrillic letters. A weight fits in 11 bits.
constexpr std::uint16_t kSigns = 0x100;
constexpr std::uint16_t kDigits = 0x300;
constexpr std::uint16_t kLatin = 0x310;
constexpr std::uint16_t kCyrillic = 0x340;

// The small Cyrillic letters of the code page in alphabetical order; "ё"
// is missing because it sorts with "е".
constexpr unsigned char kCyrillicOrder[] = {
    0xE0,  // а
    0xE1,  // б
    0xE2,  // в
    0xE3,  // г
    0xB4,  // ґ
    0x83,  // ѓ
    0xE4,  // д
    0x90,  // ђ
    0xE5,  // е (and ё)
    0xBA,  // є
    0xE6,  // ж
    0xE7,  // з
    0xBE,  // ѕ
    0xE8,  // и
    0xB3,  // і
    0xBF,  // ї
    0xE9,  // й
    0xBC,  // ј
    0xEA,  // к
    0x9D,  // ќ
    0xEB,  // л
    0x9A,  // љ
    0xEC,  // м
    0xED,  // н
    0x9C,  // њ
    0xEE,  // о
    0xEF,  // п
    0xF0,  // р
    0xF1,  // с
    0xF2,  // т
    0x9E,  // ћ
    0xF3,  // у
    0xA2,  // ў
    0xF4,  // ф
    0xF5,  // х
    0xF6,  // ц
    0xF7,  // ч
    0x9F,  // џ
    0xF8,  // ш
    0xF9,  // щ
    0xFA,  // ъ
    0xFB,  // ы
    0xFC,  // ь
    0xFD,  // э
    0xFE,  // ю
    0xFF,  // я
};

std::array<std::uint16_t, 256> MakeWeights() {
    std::array<std::uint16_t, 256> w{};
    const auto& fold = Cp1251FoldTable();
    std::array<std::uint16_t, 256> cyrillic{};
    for (std::size_t i = 0; i < sizeof kCyrillicOrder; ++i) {
        cyrillic[kCyrillicOrder[i]] = static_cast<std::uint16_t>(kCyrillic + i);
    }
    cyrillic[0xB8] = cyrillic[0xE5];  // ё as е
    for (int b = 0; b < 256; ++b) {
        const unsigned char lower = fold[static_cast<unsigned char>(b)];
        if (b < 0x20) {
            w[b] = static_cast<std::uint16_t>(b);
        } else if (b >= '0' && b <= '9') {
            w[b] = static_cast<std::uint16_t>(kDigits + (b - '0'));
        } else if (lower >= 'a' && lower <= 'z') {
            w[b] = static_cast<std::uint16_t>(kLatin + (lower - 'a'));
        } else if (cyrillic[lower] != 0) {
            w[b] = cyrillic[lower];
        } else {
            w[b] = static_cast<std::uint16_t>(kSigns + b);
        }
    }
    return w;
}

const std::array<std::uint16_t, 256>& Weights() {
    static const std::array<std::uint16_t, 256> weights = MakeWeights();
    return weights;
}

int CompareBytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The run of digits of `s` from `at`, without its leading zeros; `at` moves
// past the run.
std::string_view DigitRun(std::string_view s, std::size_t& at) {
    const std::size_t begin = at;
    while (at < s.size() && IsDigit(static_cast<unsigned char>(s[at]))) ++at;
    std::size_t first = begin;
    while (first < at && s[first] == '0') ++first;
    return s.substr(first, at - first);
}

// The order without the last word of the bytes: letters by their weights, a
// run of digits as one number, which stands among the other letters where
// a digit would.
int CompareWeights(std::string_view a, std::string_view b) {
    const auto& w = Weights();
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (IsDigit(ca) && IsDigit(cb)) {
            // A number with more digits is the greater; of as many, the
            // first digit that differs tells.
            const std::string_view na = DigitRun(a, i), nb = DigitRun(b, j);
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (const int c = CompareBytes(na, nb); c != 0) return c;
            continue;
        }
        // A digit against another letter: no letter weighs as a digit.
        if (w[ca] != w[cb]) return w[ca] < w[cb] ? -1 : 1;
        ++i;
        ++j;
    }
    const bool restA = i < a.size(), restB = j < b.size();
    return restA == restB ? 0 : restA ? 1 : -1;
}

// Dense ranks of the weights, from 1, all ten digits sharing one: eight bits
// a unit of a key.
std::array<std::uint8_t, 256> MakeRanks() {
    std::array<std::uint16_t, 256> w = Weights();
    for (int d = '0'; d <= '9'; ++d) w[std::size_t(d)] = kDigits;
    std::array<std::uint8_t, 256> rank{};
    std::array<std::uint16_t, 256> distinct = w;
    std::sort(distinct.begin(), distinct.end());
    const auto last = std::unique(distinct.begin(), distinct.end());
    for (int b = 0; b < 256; ++b) {
        rank[b] = static_cast<std::uint8_t>(std::lower_bound(distinct.begin(), last, w[b]) -
                                            distinct.begin() + 1);
    }
    return rank;
}

const std::array<std::uint8_t, 256>& Ranks() {
    static const std::array<std::uint8_t, 256> ranks = MakeRanks();
    return ranks;
}

// A field's order as a string of byte units, compared byte by byte: a
// letter or sign is its rank; a run of digits is the digits' rank, the count
// of its digits without leading zeros, then those digits (0 to 9), so that a
// longer number is the greater and numbers of one length go by their
// digits. After the last unit come zeros, below every rank: a field that is
// the beginning of another comes first (the unit after a whole number is
// never 0, so no field's units are another's followed by a zero). A number
// of kLongNumber digits or more has the count kLongNumber and no units after
// it: fields that agree up to it are left to CompareFilmFields.
constexpr std::size_t kLongNumber = 255;

// Units a round of the sort keys; its key holds them in the top seven bytes
// and in the lowest bit whether the field has units after them.
constexpr std::size_t kRoundUnits = 7;
constexpr std::uint64_t kMore = 1;

// The key of an empty field, above every text key both ways: a text key's
// first unit is a rank, never 0 nor 0xFF.
constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};

constexpr std::uint64_t kOnes = 0x0101010101010101;

// Whether one of the eight bytes of `x` is an ASCII digit.
constexpr bool HasDigit(std::uint64_t x) {
    const std::uint64_t low = x & (kOnes * 0x7F);
    return ((kOnes * (0x7F + '9' + 1) - low) & ~x & (low + kOnes * (0x7F - '0' + 1)) &
            (kOnes * 0x80)) != 0;
}

// The eight bytes from p, where at least eight are there, p[k] in bits
// 8k to 8k + 7.
std::uint64_t Eight(const unsigned char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t y = 0;
        for (int k = 0; k < 8; ++k) y |= ((x >> (8 * k)) & 0xFF) << (56 - 8 * k);
        x = y;
    }
    return x;
}

// The key of round `round` of a non-empty field: its units from unit
// round * kRoundUnits on.
std::uint64_t RoundKey(std::string_view field, std::size_t round) {
    const auto& rank = Ranks();
    const auto* s = reinterpret_cast<const unsigned char*>(field.data());
    const std::size_t size = field.size();
    std::size_t i = 0;
    // Units of the rounds before, passed: a letter or sign is one, a run of
    // digits two more than its digits; up to eight bytes without a digit at
    // once.
    // `into` is how far into the run at i this round begins.
    std::size_t skip = round * kRoundUnits, into = 0;
    while (skip > 0 && i < size) {
        if (i + 8 <= size) {
            const std::size_t step = std::min<std::size_t>(skip, 8);
            std::uint64_t x = Eight(s + i);
            if (step < 8) x &= (std::uint64_t{1} << (8 * step)) - 1;  // the first `step` bytes
            if (!HasDigit(x)) {
                skip -= step;
                i += step;
                continue;
            }
        }
        if (!IsDigit(s[i])) {
            --skip;
            ++i;
            continue;
        }
        std::size_t end = i + 1, first = i;
        while (end < size && IsDigit(s[end])) ++end;
        while (first < end && s[first] == '0') ++first;
        const std::size_t digits = end - first;
        const std::size_t units = digits >= kLongNumber ? 2 : 2 + digits;
        if (units > skip) {
            into = skip;
            break;
        }
        skip -= units;
        i = digits >= kLongNumber ? size : end;
    }
    if (into == 0 && i < size) {
        // Most rounds hold no digit: a unit a byte, the units of the bytes
        // past the field's end cleared.
        const std::size_t left = size - i;
        std::uint64_t x = 0;
        if (left >= 8) {
            x = Eight(s + i);
        } else {
            for (std::size_t k = 0; k < left; ++k) x |= std::uint64_t{s[i + k]} << (8 * k);
        }
        if (!HasDigit(x)) {
            const auto unit = [&](int k) {
                return std::uint64_t{rank[(x >> (8 * k)) & 0xFF]} << (56 - 8 * k);
            };
            std::uint64_t key = unit(0) | unit(1) | unit(2) | unit(3) | unit(4) | unit(5) | unit(6);
            if (left < kRoundUnits) key &= ~(~std::uint64_t{0} >> (8 * left));
            return left >= 8 ? key | kMore : key;
        }
    }
    std::uint64_t key = 0;
    int shift = 56;  // where the next unit goes; below 8 the round is full
    while (i < size) {
        const unsigned char c = s[i];
        if (!IsDigit(c)) {
            if (shift < 8) return key | kMore;
            key |= std::uint64_t{rank[c]} << shift;
            shift -= 8;
            ++i;
            continue;
        }
        std::size_t end = i + 1, first = i;
        while (end < size && IsDigit(s[end])) ++end;
        while (first < end && s[first] == '0') ++first;
        const std::size_t digits = end - first;
        const bool isLong = digits >= kLongNumber;
        const std::size_t units = isLong ? 2 : 2 + digits;
        for (std::size_t j = into; j < units; ++j) {
            if (shift < 8) return key | kMore;
            const std::uint64_t unit = j == 0   ? rank['0']
                                       : j == 1 ? (isLong ? kLongNumber : digits)
                                                : std::uint64_t(s[first + j - 2] - '0');
            key |= unit << shift;
            shift -= 8;
        }
        if (isLong) break;
        into = 0;
        i = end;
    }
    return key;
}

}  // namespace

int CompareFilmFields(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    if (const int c = CompareWeights(a, b); c != 0) return c;
    return CompareBytes(a, b);
}

namespace {

// The CPUs this process may run on (its affinity, as `taskset` sets it),
// not the machine's: threads past them would only take turns.
int UsableCpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
}

}  // namespace

int SortThreads(std::size_t rows) {
    constexpr std::size_t kRowsAPart = std::size_t{1} << 16;
    // Asked at each sort: the affinity may change while the program runs.
    const int threads = std::clamp(UsableCpus(), 1, 8);
    return int(std::clamp<std::size_t>(rows / kRowsAPart, 1, std::size_t(threads)));
}

namespace {

// Memory for a sort's keys, given back when the sort ends. A big block is
// asked for in huge pages where the kernel has them at a program's request
// (the whole 2 MB pages inside it): a fresh block of hundreds of megabytes
// took tens of thousands of page faults in small pages.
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
        if (last >= first + 2 * kHugePage) {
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

// A few threads working one piece of work after another: Run(job) calls
// job(0) to job(Size() - 1) at once, job(0) on the calling thread, and
// returns when all are done, throwing what a job threw. Fewer threads than
// asked for when the system will not start them.
class Crew {
  public:
    explicit Crew(int threads) {
        for (int p = 1; p < threads; ++p) {
            try {
                helpers_.emplace_back([this, p] { Serve(p); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~Crew() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            ++round_;
        }
        wake_.notify_all();
        for (std::thread& t : helpers_) t.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    int Size() const { return int(helpers_.size()) + 1; }

    template <typename Job>
    void Run(const Job& job) {
        if (helpers_.empty()) {
            job(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = [&job](int p) { job(p); };
            busy_ = int(helpers_.size());
            ++round_;
        }
        wake_.notify_all();
        Do(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    void Do(int p) {
        try {
            job_(p);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
    }
    void Serve(int p) {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return round_ != seen; });
                seen = round_;
                if (quit_) return;
            }
            Do(p);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void(int)> job_;
    std::exception_ptr failure_;
    std::uint64_t round_ = 0;
    int busy_ = 0;
    bool quit_ = false;
};

// Where part p of P parts of [lo, hi) begins.
std::size_t PartStart(std::size_t lo, std::size_t hi, int p, int parts) {
    return lo + (hi - lo) * std::size_t(p) / std::size_t(parts);
}

// A row's number in the sort's arrays may carry kSame: its field ended in
// the round it was last keyed on and has the bytes of the first field that
// round's pass over its run met with the same key. A run of equal keys all
// marked so holds one field over and over, which need not be read again.
constexpr int kSame = 1 << 30;

constexpr int RowOf(int marked) { return marked & ~kSame; }

// Whether the n bytes at a and at b are the same: eight at a time, in line
// (a library call for each of millions of short fields cost a good part of
// a sort).
bool SameBytes(const char* a, const char* b, std::size_t n) {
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

// The first field met with each key in a pass of keying, for the fields
// that end in the pass's round; forgotten at Clear(). A small open table:
// when it is half full, further keys are not taken.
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

// A stable sort of rows by their fields, in rounds of kRoundUnits units: the
// rows are sorted on a round's keys by a radix sort from the top byte, then
// each run of rows whose keys are equal and whose fields go on is keyed on
// its next units and sorted again, while the run's rows are still in cache.
// Equal keys of fields that end decide nothing further than their fields'
// bytes, asked only then. The keys and the rows live in two arrays each,
// the rows' first being the result, and a radix pass moves a range from
// one to the other.
class Sorter {
  public:
    Sorter(const FilmTable& table, int col, bool descending, std::size_t rows, int* order)
        : table_(table),
          col_(col),
          descending_(descending),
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
                key_[0][i] = kEmptyKey;
                return;
            }
            const std::uint64_t key = RoundKey(field, 0);
            key_[0][i] = key ^ turn_;
            if ((key & kMore) == 0 && w.firsts.Same(key, field)) row[i] |= kSame;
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

    std::string_view Field(int marked) const { return table_.Cells(col_, RowOf(marked)); }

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
            const std::uint64_t key = RoundKey(field, round);
            key_[0][i] = key ^ turn_;
            if ((key & kMore) == 0 && w.firsts.Same(key, field)) row[i] |= kSame;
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
        if (round == 0 && key == kEmptyKey) return;  // empty fields keep row order
        if (((key ^ turn_) & kMore) == 0 || round + 1 >= kMaxRounds) {
            ByBytes(lo, hi, round == 0 && std::binary_search(mixed_.begin(), mixed_.end(), key));
            return;
        }
        Rekey(lo, hi, round + 1, w);
        w.todo.push_back({lo, hi, 0, round + 1});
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

    const FilmTable& table_;
    const int col_;
    const bool descending_;
    const std::uint64_t turn_;
    Scratch<std::uint64_t> keys_, spareKeys_;
    Scratch<int> spareRows_;
    std::uint64_t* key_[2];
    int* row_[2];
    // Round 0's keys that kSame says nothing about (MixedFirsts).
    std::vector<std::uint64_t> mixed_;
};

}  // namespace

std::vector<int> SortedRowOrder(const FilmTable& table, int col, bool descending) {
    if (col < 1 || col >= FilmTable::kColCount) throw std::out_of_range("no film field column");
    const std::size_t rows = std::size_t(table.RowCount() - 1);
    std::vector<int> order(rows);
    Sorter sorter(table, col, descending, rows, order.data());
    const int wanted = SortThreads(rows);
    if (wanted == 1) {
        Sorter::Worker w(rows);
        sorter.KeyFirst(0, rows, w);
        sorter.Sort({0, rows, 0, 0}, w);
        sorter.Unmark(0, rows);
        return order;
    }
    // A long list: each thread keys its part of the rows and moves them by
    // the first byte in which keys differ; the ranges left are shared out,
    // the longest first.
    Crew crew(wanted);
    const int parts = crew.Size();
    const auto part = [&](int p) { return PartStart(0, rows, p, parts); };
    std::vector<Sorter::Worker> workers;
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
        const int shift = Sorter::ShiftOf(any ^ all);
        std::vector<Sorter::Counts> counts(std::size_t(parts), Sorter::Counts{});
        crew.Run(
            [&](int p) { sorter.Count(part(p), part(p + 1), 0, shift, counts[std::size_t(p)]); });
        // Part p's rows of byte b go after those of the parts before it.
        std::vector<Sorter::Counts> at(std::size_t(parts), Sorter::Counts{});
        std::vector<Sorter::Task> tasks;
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
    return order;
}

std::vector<int> InvertedOrder(const std::vector<int>& order) {
    std::vector<int> place(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        place.at(std::size_t(order[i] - 1)) = int(i + 1);
    }
    return place;
}

}  // namespace table

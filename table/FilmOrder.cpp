#include "FilmOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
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
// the beginning of another comes first. A number of kLongNumber digits or
// more has the count kLongNumber and no units after it: fields that agree up
// to it are left to CompareFilmFields.
constexpr std::size_t kLongNumber = 255;

// Writes the units of `field` into out[0, cap) (which holds zeros) and
// returns how many it has: cap + 1 when it has more than cap, and for a
// long number the units up to its count.
std::size_t WriteUnits(std::string_view field, std::uint8_t* out, std::size_t cap) {
    const auto& rank = Ranks();
    const std::uint8_t digit = rank['0'];
    const auto* s = reinterpret_cast<const unsigned char*>(field.data());
    const std::size_t size = field.size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t r = rank[s[i]];
        if (n == cap) return cap + 1;
        out[n++] = r;
        if (r != digit) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < size && IsDigit(s[end])) ++end;
        while (i < end && s[i] == '0') ++i;
        if (n == cap) return cap + 1;
        if (end - i >= kLongNumber) {
            out[n++] = kLongNumber;
            return n;
        }
        out[n++] = static_cast<std::uint8_t>(end - i);
        for (; i < end; ++i) {
            if (n == cap) return cap + 1;
            out[n++] = static_cast<std::uint8_t>(s[i] - '0');
        }
    }
    return n;
}

// A row's sort key, compared as two integers: its class (1 text, 2 empty)
// in the top two bits of the first, then fifteen units of the field's order
// from some unit on, so that most comparisons are of integers alone. Equal
// keys leave the order to the units after them, where `more` says there are
// any, else to the fields.
constexpr std::uint64_t kTextKey = std::uint64_t{1} << 62;
constexpr std::uint64_t kEmptyKey = std::uint64_t{2} << 62;

struct Key {
    std::uint64_t high = kEmptyKey;
    std::uint64_t low = 0;
    bool more = false;
};

// Units a key holds.
constexpr std::size_t kKeyUnits = 15;

// The key of the units at `u`: seven in the first integer, eight in the
// second.
Key PackUnits(const std::uint8_t* u) {
    Key key;
    key.high = kTextKey;
    for (std::size_t i = 0; i < 7; ++i) key.high |= std::uint64_t{u[i]} << (48 - 8 * i);
    for (std::size_t i = 0; i < 8; ++i) key.low |= std::uint64_t{u[7 + i]} << (56 - 8 * i);
    return key;
}

// The key of `field`'s units from `from` on, a whole number of keys in (a
// field that ends before gets the lowest text key).
Key KeyOf(std::string_view field, std::size_t from) {
    // On the stack for the first few keys, which is as deep as titles go.
    std::array<std::uint8_t, 8 * kKeyUnits> near{};
    std::vector<std::uint8_t> far;
    const std::size_t cap = from + kKeyUnits;
    std::uint8_t* units = near.data();
    if (cap > near.size()) {
        far.assign(cap, 0);
        units = far.data();
    }
    const std::size_t n = WriteUnits(field, units, cap);
    Key key = PackUnits(units + from);
    key.more = n > cap;
    return key;
}

// The first two keys of a non-empty field, from one pass over its bytes.
void FirstKeys(std::string_view field, Key& first, Key& next) {
    std::uint8_t units[2 * kKeyUnits] = {};
    const std::size_t n = WriteUnits(field, units, sizeof units);
    first = PackUnits(units);
    first.more = n > kKeyUnits;
    next = PackUnits(units + kKeyUnits);
    next.more = n > sizeof units;
}

// A row with its field's key (turned round for a descending sort).
struct Keyed {
    std::uint64_t high;
    std::uint64_t low;
    int row;
    bool more;
};

}  // namespace

int CompareFilmFields(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    if (const int c = CompareWeights(a, b); c != 0) return c;
    return CompareBytes(a, b);
}

namespace {

Key TurnedRound(Key key, bool descending) {
    // Every key but the empty field's, which stays last.
    if (descending && key.high != kEmptyKey) {
        key.high = kEmptyKey - 1 - key.high;
        key.low = ~key.low;
    }
    return key;
}

// Runs job(0) to job(parts - 1), each but the last on a thread of its own
// where one is to be had, and waits for them all.
template <typename Job>
void InParts(int parts, const Job& job) {
    std::vector<std::thread> helpers;
    int p = 0;
    for (; p + 1 < parts; ++p) {
        try {
            helpers.emplace_back(job, p);
        } catch (const std::system_error&) {
            break;
        }
    }
    for (; p < parts; ++p) job(p);
    for (std::thread& t : helpers) t.join();
}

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

// The key's bytes from the top: byte 0 is high's highest, byte 15 low's
// lowest.
unsigned KeyByte(const Keyed& k, int byte) {
    return byte < 8 ? unsigned(k.high >> (8 * (7 - byte))) & 0xFF
                    : unsigned(k.low >> (8 * (15 - byte))) & 0xFF;
}

bool KeyLess(const Keyed& x, const Keyed& y) {
    return x.high != y.high ? x.high < y.high : x.low < y.low;
}

// A stable sort of a[0, n) by key, from byte `byte` of the key on (the bytes
// before it being the same in all): a counting sort on one byte at a time,
// from the top, into `spare` and back, each bucket then sorted on the next
// byte. The titles of a list spread over a few dozen letters a byte, so that
// after two or three bytes a bucket is small; a byte that is the same in the
// whole bucket (a shared beginning) costs a count and no move. Rows of equal
// keys stay in row order.
void RadixSort(Keyed* a, Keyed* spare, std::size_t n, int byte, int parts = 1) {
    for (;;) {
        if (n < 48 || byte == 16) {
            if (byte < 16) {
                // Insertion, which moves only past strictly greater keys.
                for (std::size_t i = 1; i < n; ++i) {
                    const Keyed k = a[i];
                    std::size_t j = i;
                    for (; j > 0 && KeyLess(k, a[j - 1]); --j) a[j] = a[j - 1];
                    a[j] = k;
                }
            }
            return;
        }
        std::array<std::size_t, 257> start{};
        for (std::size_t i = 0; i < n; ++i) ++start[KeyByte(a[i], byte) + 1];
        if (std::find(start.begin() + 1, start.end(), n) != start.end()) {
            ++byte;
            continue;
        }
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        std::array<std::size_t, 256> at;
        std::copy(start.begin(), start.end() - 1, at.begin());
        for (std::size_t i = 0; i < n; ++i) spare[at[KeyByte(a[i], byte)]++] = a[i];
        std::copy(spare, spare + n, a);
        // The buckets are sorted apart from each other: in `parts` groups of
        // about equal rows, at once.
        std::vector<std::size_t> groups{0};
        for (std::size_t b = 1; b < 256 && int(groups.size()) < parts; ++b) {
            if (start[b] * std::size_t(parts) >= n * groups.size()) groups.push_back(b);
        }
        groups.push_back(256);
        InParts(int(groups.size()) - 1, [&](int g) {
            for (std::size_t b = groups[std::size_t(g)]; b < groups[std::size_t(g) + 1]; ++b) {
                const std::size_t size = start[b + 1] - start[b];
                if (size > 1) RadixSort(a + start[b], spare + start[b], size, byte + 1);
            }
        });
        return;
    }
}

// Rows of equal keys are in row order. Where a field has units past what
// the key holds, the run is keyed again on its next units; else the fields
// decide what the units cannot (case, "ё", leading zeros, long numbers), and
// a run of one field over and over is left as it is.
// What the refinement of equal keys needs of each row, gathered in the first
// pass over the column, in row order: its field, and the key of the field's
// units after the first key's (a second read of the text in sorted order
// would miss the cache at every row).
struct Column {
    std::vector<std::string_view> fields;  // by row - 1
    std::vector<Key> next;                 // by row - 1
};

void SortRuns(const Column& column, bool descending, std::vector<Keyed>& keyed, Keyed* spare,
              std::size_t first, std::size_t last, std::size_t depth) {
    for (std::size_t begin = first; begin < last;) {
        std::size_t end = begin + 1;
        bool more = keyed[begin].more;
        while (end < last && keyed[end].high == keyed[begin].high &&
               keyed[end].low == keyed[begin].low) {
            more = more || keyed[end].more;
            ++end;
        }
        if (end - begin < 2 || keyed[begin].high == kEmptyKey) {
            begin = end;
            continue;
        }
        if (more) {
            const std::size_t keyEnd = (depth + 1) * kKeyUnits;
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t r = std::size_t(keyed[i].row - 1);
                const Key key = depth == 0
                                    ? column.next[r]
                                    : TurnedRound(KeyOf(column.fields[r], keyEnd), descending);
                keyed[i].high = key.high;
                keyed[i].low = key.low;
                keyed[i].more = key.more;
            }
            // By the same stable radix sort as the whole list: the run is in
            // row order, and rows of equal keys stay so.
            RadixSort(keyed.data() + begin, spare + begin, end - begin, 0);
            SortRuns(column, descending, keyed, spare, begin, end, depth + 1);
            begin = end;
            continue;
        }
        // Whether the fields are all the same is asked only here: reading
        // every field of a run, lying all over memory, is what costs.
        const std::string_view one = column.fields[std::size_t(keyed[begin].row - 1)];
        bool same = true;
        for (std::size_t i = begin; i < end && same; ++i) {
            same = column.fields[std::size_t(keyed[i].row - 1)] == one;
        }
        if (!same) {
            std::stable_sort(keyed.begin() + static_cast<std::ptrdiff_t>(begin),
                             keyed.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](const Keyed& x, const Keyed& y) {
                                 const int c =
                                     CompareFilmFields(column.fields[std::size_t(x.row - 1)],
                                                       column.fields[std::size_t(y.row - 1)]);
                                 return descending ? c > 0 : c < 0;
                             });
        }
        begin = end;
    }
}

}  // namespace

std::vector<int> SortedRowOrder(const FilmTable& table, int col, bool descending) {
    if (col < 1 || col >= FilmTable::kColCount) throw std::out_of_range("no film field column");
    const int rows = table.RowCount() - 1;
    std::vector<Keyed> keyed(static_cast<std::size_t>(rows));
    Column column;
    column.fields.resize(static_cast<std::size_t>(rows));
    column.next.resize(static_cast<std::size_t>(rows));
    // Rows lo to hi - 1 keyed. After a sort the rows' fields lie all over
    // memory, and waiting for each in turn took most of the time: the field
    // some rows ahead is asked for while this one is keyed.
    const auto keyRows = [&](int lo, int hi) {
        // Where the fields are comes from the rows' records, read in order;
        // the fields themselves are read in a second pass.
        for (int r = lo; r < hi; ++r) column.fields[std::size_t(r - 1)] = table.Cells(col, r);
        constexpr int kAhead = 16;
        for (int r = lo; r < hi; ++r) {
            const std::size_t i = std::size_t(r - 1);
            if (r + kAhead < hi) {
#if defined(__GNUC__)
                __builtin_prefetch(column.fields[i + kAhead].data());
#endif
            }
            const std::string_view field = column.fields[i];
            Key key;
            if (!field.empty()) {
                FirstKeys(field, key, column.next[i]);
                key = TurnedRound(key, descending);
                column.next[i] = TurnedRound(column.next[i], descending);
            }
            keyed[i] = {key.high, key.low, r, key.more};
        }
    };
    // Keying is most of a sort's work and each row's is its own: a long list
    // is keyed by a few threads at once, each over its own rows.
    const int parts = SortThreads(std::size_t(rows));
    InParts(parts, [&](int p) {
        keyRows(1 + int(std::int64_t(rows) * p / parts),
                1 + int(std::int64_t(rows) * (p + 1) / parts));
    });
    std::vector<Keyed> spare(keyed.size());
    RadixSort(keyed.data(), spare.data(), keyed.size(), 0, parts);
    // Runs of equal keys are each their own work too: the list is cut
    // between runs into parts refined at once.
    std::vector<std::size_t> cut{0};
    for (int p = 1; p < parts; ++p) {
        std::size_t at = std::max(cut.back(), keyed.size() * std::size_t(p) / std::size_t(parts));
        while (at > 0 && at < keyed.size() && keyed[at].high == keyed[at - 1].high &&
               keyed[at].low == keyed[at - 1].low) {
            ++at;
        }
        cut.push_back(at);
    }
    cut.push_back(keyed.size());
    InParts(parts, [&](int p) {
        SortRuns(column, descending, keyed, spare.data(), cut[std::size_t(p)],
                 cut[std::size_t(p) + 1], 0);
    });
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const Keyed& k : keyed) order.push_back(k.row);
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

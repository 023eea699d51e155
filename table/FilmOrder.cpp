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

// The digits of a whole number without its leading zeros; nothing for a
// field that is not one.
bool WholeNumber(std::string_view s, std::string_view& digits) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
    }
    const std::size_t first = s.find_first_not_of('0');
    digits = first == std::string_view::npos ? std::string_view() : s.substr(first);
    return true;
}

int CompareText(std::string_view a, std::string_view b) {
    const auto& w = Weights();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t wa = w[static_cast<unsigned char>(a[i])];
        const std::uint16_t wb = w[static_cast<unsigned char>(b[i])];
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return CompareBytes(a, b);
}

// Dense ranks of the weights, from 1: eight bits a letter, so that a key
// holds the first seven.
std::array<std::uint8_t, 256> MakeRanks() {
    const auto& w = Weights();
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

// A row's sort key, compared as two integers: its class (0 a number, 1
// text, 2 empty) in the top two bits of the first, then the number's value,
// or the ranks of the text's first fifteen letters, so that most comparisons
// are of integers alone. Equal keys leave the order to the fields.
constexpr std::uint64_t kEmptyKey = std::uint64_t{2} << 62;

struct Key {
    std::uint64_t high = kEmptyKey;
    std::uint64_t low = 0;
};

// Letters a key holds.
constexpr std::size_t kKeyLetters = 15;

// The key of `field`, its text from letter `from` on (beyond the first
// chunk, fields are texts and a field that ends before gets the lowest key).
Key KeyOf(std::string_view field, bool numeric, std::size_t from = 0) {
    Key key;
    if (from > 0) {
        key.high = std::uint64_t{1} << 62;
        field = from < field.size() ? field.substr(from) : std::string_view();
    } else if (field.empty()) {
        return key;
    }
    std::string_view digits;
    if (from == 0 && numeric && WholeNumber(field, digits)) {
        // Numbers of up to 18 digits fit; longer ones share the largest key.
        if (digits.size() > 18) {
            key.high = (std::uint64_t{1} << 62) - 1;
            return key;
        }
        std::uint64_t value = 0;
        for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
        key.high = value;
        return key;
    }
    // A shorter field is padded with rank 0, below every letter's.
    const auto& rank = Ranks();
    key.high = std::uint64_t{1} << 62;
    const std::size_t n = std::min(field.size(), kKeyLetters);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t r = rank[static_cast<unsigned char>(field[i])];
        if (i < 7) {
            key.high |= r << (48 - 8 * i);
        } else {
            key.low |= r << (56 - 8 * (i - 7));
        }
    }
    return key;
}

// A row with its field's key (turned round for a descending sort).
struct Keyed {
    std::uint64_t high;
    std::uint64_t low;
    int row;
};

}  // namespace

int CompareFilmFields(std::string_view a, std::string_view b, bool numeric) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    std::string_view da, db;
    const bool na = numeric && WholeNumber(a, da);
    const bool nb = numeric && WholeNumber(b, db);
    if (na != nb) return na ? -1 : 1;
    if (na) {
        if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
        if (const int c = CompareBytes(da, db); c != 0) return c;
        return CompareBytes(a, b);
    }
    return CompareText(a, b);
}

bool IsNumericColumn(int col) { return col == 3 || col == 4 || col == 6; }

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

// Rows of equal keys are in row order. Where their fields differ past what
// the key holds, a longer text is keyed again on its next letters, and the
// fields decide what the letters' ranks cannot (case, "ё", leading zeros);
// a run of one field over and over is left as it is.
// What the refinement of equal keys needs of each row, gathered in the first
// pass over the column, in row order: its field, and the key of the field's
// letters after the first key's (a second read of the text in sorted order
// would miss the cache at every row).
struct Column {
    std::vector<std::string_view> fields;  // by row - 1
    std::vector<Key> next;                 // by row - 1
};

void SortRuns(const Column& column, bool numeric, bool descending, std::vector<Keyed>& keyed,
              Keyed* spare, std::size_t first, std::size_t last, std::size_t depth) {
    for (std::size_t begin = first; begin < last;) {
        std::size_t end = begin + 1;
        while (end < last && keyed[end].high == keyed[begin].high &&
               keyed[end].low == keyed[begin].low) {
            ++end;
        }
        if (end - begin < 2 || keyed[begin].high == kEmptyKey) {
            begin = end;
            continue;
        }
        const std::string_view one = column.fields[std::size_t(keyed[begin].row - 1)];
        const std::size_t keyEnd = (depth + 1) * kKeyLetters;
        const bool text = depth > 0 || KeyOf(one, numeric).high >> 62 == 1;
        // The lengths alone tell whether the next letters are to be keyed;
        // whether the fields are all the same is asked only when they are
        // not (reading every field of a run, lying all over memory, is what
        // costs), and is known after keying them when they are.
        bool longer = false;
        for (std::size_t i = begin; i < end && !longer; ++i) {
            longer = column.fields[std::size_t(keyed[i].row - 1)].size() > keyEnd;
        }
        bool same = true;
        if (!(text && longer)) {
            for (std::size_t i = begin; i < end && same; ++i) {
                same = column.fields[std::size_t(keyed[i].row - 1)] == one;
            }
        }
        if (text && longer) {
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t r = std::size_t(keyed[i].row - 1);
                const Key key =
                    depth == 0 ? column.next[r]
                               : TurnedRound(KeyOf(column.fields[r], numeric, keyEnd), descending);
                keyed[i].high = key.high;
                keyed[i].low = key.low;
            }
            // By the same stable radix sort as the whole list: the run is in
            // row order, and rows of equal keys stay so.
            RadixSort(keyed.data() + begin, spare + begin, end - begin, 0);
            SortRuns(column, numeric, descending, keyed, spare, begin, end, depth + 1);
        } else if (!same) {
            std::stable_sort(keyed.begin() + static_cast<std::ptrdiff_t>(begin),
                             keyed.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](const Keyed& x, const Keyed& y) {
                                 const int c = CompareFilmFields(
                                     column.fields[std::size_t(x.row - 1)],
                                     column.fields[std::size_t(y.row - 1)], numeric);
                                 return descending ? c > 0 : c < 0;
                             });
        }
        begin = end;
    }
}

}  // namespace

std::vector<int> SortedRowOrder(const FilmTable& table, int col, bool descending) {
    if (col < 1 || col >= FilmTable::kColCount) throw std::out_of_range("no film field column");
    const bool numeric = IsNumericColumn(col);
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
            const Key key = TurnedRound(KeyOf(field, numeric), descending);
            keyed[i] = {key.high, key.low, r};
            if (key.high >> 62 != 2 && field.size() > kKeyLetters) {
                column.next[i] = TurnedRound(KeyOf(field, numeric, kKeyLetters), descending);
            }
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
        SortRuns(column, numeric, descending, keyed, spare.data(), cut[std::size_t(p)],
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

#include "query/FilmRepeats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "query/Parallel.h"
#include "text/Cp1251Fold.h"

namespace table {
namespace {

// The film fields compared: the title (column 1) and the year (column 3).
constexpr std::size_t kTitle = 0;
constexpr std::size_t kYear = 2;

// The fold table with tab and the code page's no-break space (which text
// pasted from web pages brings) made spaces too: one look-up a byte.
std::array<unsigned char, 256> MakeKeyTable() {
    std::array<unsigned char, 256> t = Cp1251FoldTable();
    t[static_cast<unsigned char>('\t')] = ' ';
    t[0xA0] = ' ';
    return t;
}

const std::array<unsigned char, 256>& KeyTable() {
    static const std::array<unsigned char, 256> table = MakeKeyTable();
    return table;
}

// Writes `field` folded, without spaces at its ends and with each run of
// them made one, at `out`; returns the end. Most fields have no space at an
// end and none twice: they are folded a byte after another with nothing
// waiting on the byte before, and only a field with a space out of place is
// gone over again, every byte written and the end moved on past it only when
// it is kept.
char* WriteFolded(std::string_view field, const unsigned char* t, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(field.data());
    const std::size_t size = field.size();
    // Whether the byte before is a space (as if one stood before the first),
    // and whether a space came after one.
    unsigned afterSpace = 1, twice = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = t[in[i]];
        out[i] = static_cast<char>(c);
        const unsigned space = c == ' ';
        twice |= space & afterSpace;
        afterSpace = space;
    }
    if ((twice | afterSpace) == 0) return out + size;
    char* kept = out;
    bool keptSpace = true;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = out[i];
        const bool space = c == ' ';
        *kept = c;
        kept += !(space && keptSpace);
        keptSpace = space;
    }
    if (kept != out && kept[-1] == ' ') --kept;
    return kept;
}

// The key of a title and a year into `buffer`, grown to fit; empty for a
// film without a title.
std::string_view KeyOf(std::string_view title, std::string_view year, std::string& buffer) {
    const std::size_t room = title.size() + year.size() + 1;
    if (buffer.size() < room) buffer.resize(std::max(room, 2 * buffer.size()));
    const unsigned char* t = KeyTable().data();
    char* const start = buffer.data();
    char* p = WriteFolded(title, t, start);
    if (p == start) return {};
    *p++ = '\n';
    p = WriteFolded(year, t, p);
    return {start, std::size_t(p - start)};
}

// The key of a row's fields.
std::string_view KeyOf(const FilmTable::Fields& fields, std::string& buffer) {
    return KeyOf(fields[kTitle], fields[kYear], buffer);
}

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0x7FB5D329728EA185ull;
    x ^= x >> 27;
    x *= 0x81DADEF4BC2DD44Dull;
    x ^= x >> 33;
    return x;
}

// A key's hash, eight bytes at a time.
std::uint64_t HashKey(std::string_view key) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, key.data() + i, 8);
        h = (h ^ w) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, key.data() + i, key.size() - i);
    return Mix(h ^ w);
}

// A key seen: 32 bits of its hash, and the first row holding it; head 0
// marks a free slot (data rows start at 1).
struct Slot {
    std::uint32_t tag;
    int head;
};

}  // namespace

FilmRepeats FindRepeats(const FilmTable& table) { return FindRepeats(table, HashKey); }

namespace {

// Each row's group, named by its first row (0 for a film without a title),
// and how many rows each group has, counted at its first row.
// A value a data row, its memory left as it comes: each part of a long
// list writes its own rows first, so that the system's work of handing out
// the pages is shared between the threads too.
template <typename T>
class RowArray {
  public:
    explicit RowArray(std::size_t size) : data_(new T[size]), size_(size) {}
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    void Fill(T value) { std::fill(data_.get(), data_.get() + size_, value); }

  private:
    std::unique_ptr<T[]> data_;
    std::size_t size_;
};

struct Grouped {
    RowArray<int> group, count;
};

// The groups the plain way, by the keys themselves: what FindRepeats falls
// back on when it meets keys that differ under one hash.
Grouped GroupsByKeys(const FilmTable& table) {
    const auto rows = std::size_t(table.RowCount());
    Grouped g{RowArray<int>(rows), RowArray<int>(rows)};
    g.group.Fill(0);
    g.count.Fill(0);
    std::unordered_map<std::string, int> firstOf;
    FilmTable::Fields fields;
    std::string buffer;
    for (std::size_t r = 1; r < rows; ++r) {
        table.RowFields(int(r), fields);
        const std::string_view key = KeyOf(fields, buffer);
        if (key.empty()) continue;
        const int head = firstOf.try_emplace(std::string(key), int(r)).first->second;
        g.group[r] = head;
        ++g.count[std::size_t(head)];
    }
    return g;
}

// The groups of more than one row: the groups in the order of their first
// rows, each one's rows in order. Each row's entry of `g.group` is left
// telling its group's index: -1 - index at a group's first row, 1 + index at
// its other rows, 0 for a row in no group.
FilmRepeats LaidOut(Grouped& g) {
    const std::size_t rows = g.group.size();
    FilmRepeats out;
    // At each group's first row, where its rows start in `out.rows`.
    std::size_t films = 0;
    for (std::size_t r = 1; r < rows; ++r) {
        if (g.group[r] != int(r)) continue;
        if (g.count[r] < 2) {
            g.group[r] = 0;
            continue;
        }
        g.group[r] = -1 - int(out.groupStarts.size());
        out.groupStarts.push_back(films);
        films += std::size_t(g.count[r]);
        g.count[r] = int(out.groupStarts.back());
    }
    out.rows.resize(films);
    for (std::size_t r = 1; r < rows; ++r) {
        const int head = g.group[r];
        if (head < 0) {
            out.rows[std::size_t(g.count[r]++)] = int(r);
        } else if (head > 0 && g.group[std::size_t(head)] < 0) {
            out.rows[std::size_t(g.count[std::size_t(head)]++)] = int(r);
            g.group[r] = -g.group[std::size_t(head)];
        } else {
            g.group[r] = 0;
        }
    }
    return out;
}

}  // namespace

FilmRepeats FindRepeats(const FilmTable& table, RepeatHash hashKey) {
    // No sort and no copy of the keys. Each row's key is made and hashed;
    // the rows are put in groups of one hash through an open table of the
    // hashes seen, each group named by its first row; then every row of a
    // group is compared byte for byte with its first. Keys that differ meet
    // under one hash almost never; when they do, the groups are made again
    // from the keys themselves. A long list is cut into parts, each on a
    // thread: by rows to hash and to compare, by hash to group (each part
    // going through every row in order, taking the hashes it owns, so that
    // a group's rows are all one part's).
    const int last = table.RowCount() - 1;
    const auto rows = std::size_t(last) + 1;
    // A thread for each 16,384 rows, as many as the CPUs allow.
    Crew crew(ThreadsFor(std::size_t(last), std::size_t(1) << 14, 8));
    const int parts = crew.Size();
    const int rowsEach = last / parts + 1;

    // A row's hash; 0 for a film without a title. The groups' arrays get
    // their first values here too, each part its rows'.
    RowArray<std::uint64_t> hashes(rows);
    Grouped grouped{RowArray<int>(rows), RowArray<int>(rows)};
    hashes[0] = 0;
    grouped.group[0] = grouped.count[0] = 0;
    crew.Run([&](int part) {
        const int first = 1 + part * rowsEach, end = std::min(last + 1, first + rowsEach);
        FilmTable::Fields fields;
        std::string buffer;
        for (int r = first; r < end; ++r) {
            hashes[std::size_t(r)] = 0;
            grouped.group[std::size_t(r)] = grouped.count[std::size_t(r)] = 0;
            table.RowFields(r, fields);
            const std::string_view key = KeyOf(fields, buffer);
            if (key.empty()) continue;
            const std::uint64_t hash = hashKey(key);
            hashes[std::size_t(r)] = hash == 0 ? 1 : hash;
        }
    });

    // A slot keeps 32 bits of the hash beside the ones that chose it, and
    // the part owning a hash is told by bits neither uses: hashes that
    // differ and still meet here are caught with the keys that differ.
    auto owner = [parts](std::uint64_t hash) {
        return int(((hash >> 24) & 0xFF) % unsigned(parts));
    };
    crew.Run([&](int part) {
        std::size_t owned = 0;
        for (std::size_t r = 1; r < rows; ++r) {
            owned += hashes[r] != 0 && owner(hashes[r]) == part;
        }
        std::size_t capacity = 16;
        while (capacity < owned + owned / 2) capacity *= 2;
        const std::size_t mask = capacity - 1;
        std::vector<Slot> slots(capacity, Slot{0, 0});
        // The slots of rows a little ahead are fetched from memory while a
        // row is placed.
        constexpr std::size_t kAhead = 16;
        for (std::size_t r = 1; r < rows; ++r) {
            if (r + kAhead < rows) __builtin_prefetch(&slots[hashes[r + kAhead] & mask], 1);
            const std::uint64_t hash = hashes[r];
            if (hash == 0 || owner(hash) != part) continue;
            const auto tag = std::uint32_t(hash >> 32);
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                Slot& s = slots[at];
                if (s.head == 0) s = Slot{tag, int(r)};
                if (s.tag == tag) {
                    grouped.group[r] = s.head;
                    ++grouped.count[std::size_t(s.head)];
                    break;
                }
            }
        }
    });
    hashes = RowArray<std::uint64_t>(0);

    FilmRepeats out = LaidOut(grouped);
    // Every row of a group against its first row. The first rows' titles
    // and years are copied as they stand, in their order, and kept together
    // (a few bytes a group, close at hand in the processor's cache); then
    // the other rows are read in theirs. Reading the table in its order
    // either time is what keeps this quick: taking a group's rows in turn
    // would read it all over. A row whose bytes are its first row's has its
    // key, with no folding; only rows that differ (in case, spaces, "ё")
    // have both keys made to be compared.
    const std::size_t groups = out.Groups();
    const std::size_t groupsEach = groups / std::size_t(parts) + 1;
    std::vector<std::string> headBytes(static_cast<std::size_t>(parts));
    // Where each group's first title and year end in its part's bytes, and
    // how long the title is.
    std::vector<std::size_t> headEnd(groups);
    std::vector<std::uint32_t> headTitle(groups);
    crew.Run([&](int part) {
        const std::size_t first = std::size_t(part) * groupsEach;
        const std::size_t end = std::min(groups, first + groupsEach);
        std::string& bytes = headBytes[std::size_t(part)];
        FilmTable::Fields fields;
        // Reading the first rows twice, to know their size, would cost more
        // than the string's growing now and then.
        bytes.reserve((end - std::min(end, first)) * 32);
        // The first rows lie far apart: each one's fields are found a few
        // groups ahead and their bytes fetched from memory meanwhile.
        constexpr std::size_t kAhead = 8;
        std::array<std::array<std::string_view, 2>, kAhead> ahead;
        auto look = [&](std::size_t g) {
            table.RowFields(out.rows[out.groupStarts[g]], fields);
            __builtin_prefetch(fields[kTitle].data());
            __builtin_prefetch(fields[kYear].data());
            ahead[g % kAhead] = {fields[kTitle], fields[kYear]};
        };
        for (std::size_t g = first; g < std::min(end, first + kAhead); ++g) look(g);
        for (std::size_t g = first; g < end; ++g) {
            const auto [title, year] = ahead[g % kAhead];
            if (g + kAhead < end) look(g + kAhead);
            bytes += title;
            bytes += year;
            headEnd[g] = bytes.size();
            headTitle[g] = std::uint32_t(title.size());
        }
    });
    std::vector<char> differs(std::size_t(parts), 0);
    crew.Run([&](int part) {
        const int first = 1 + part * rowsEach, end = std::min(last + 1, first + rowsEach);
        FilmTable::Fields fields;
        std::string buffer, headBuffer;
        // The first rows' bytes are read in no order: those of rows a little
        // ahead are fetched from memory while a row is compared, where they
        // end first, then the bytes themselves, with the row's own (which
        // lie too far apart for the processor to see them coming).
        constexpr int kAhead = 16;
        auto headStart = [&](std::size_t at) {
            return headBytes[at / groupsEach].data() + (at % groupsEach == 0 ? 0 : headEnd[at - 1]);
        };
        for (int r = first; r < end; ++r) {
            if (r + kAhead < end) {
                const int ahead = grouped.group[std::size_t(r + kAhead)];
                if (ahead > 1) __builtin_prefetch(&headEnd[std::size_t(ahead - 2)]);
            }
            if (r + kAhead / 2 < end) {
                const int ahead = grouped.group[std::size_t(r + kAhead / 2)];
                if (ahead > 0) {
                    __builtin_prefetch(headStart(std::size_t(ahead - 1)));
                    table.RowFields(r + kAhead / 2, fields);
                    __builtin_prefetch(fields[kTitle].data());
                    __builtin_prefetch(fields[kYear].data());
                }
            }
            const int g = grouped.group[std::size_t(r)];
            if (g <= 0) continue;
            const auto at = std::size_t(g - 1);
            const std::size_t begin = at % groupsEach == 0 ? 0 : headEnd[at - 1];
            const std::string_view head =
                std::string_view(headBytes[at / groupsEach]).substr(begin, headEnd[at] - begin);
            const std::string_view headTitleBytes = head.substr(0, headTitle[at]);
            const std::string_view headYear = head.substr(headTitle[at]);
            table.RowFields(r, fields);
            if (fields[kTitle] == headTitleBytes && fields[kYear] == headYear) continue;
            if (KeyOf(fields, buffer) != KeyOf(headTitleBytes, headYear, headBuffer)) {
                differs[std::size_t(part)] = 1;
                return;
            }
        }
    });
    if (std::find(differs.begin(), differs.end(), 1) != differs.end()) {
        Grouped plain = GroupsByKeys(table);
        out = LaidOut(plain);
    }
    return out;
}

}  // namespace table

#include "query/FilmFind.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "query/FindStartMask.h"
#include "text/Cp1251.h"
#include "text/Cp1251Fold.h"

namespace table {
namespace {

constexpr std::int64_t kFields = FilmTable::kFieldCount;

// The bytes that fold to `folded` (itself among them), up to four, the list
// filled up with the first: "е" has four ("е", "Е", "ё", "Ё"), a letter
// otherwise two, any other byte one.
std::array<unsigned char, 4> Spellings(unsigned char folded) {
    const auto& fold = Cp1251FoldTable();
    std::array<unsigned char, 4> set;
    set.fill(folded);
    std::size_t n = 1;
    for (int b = 0; b < 256 && n < set.size(); ++b) {
        if (b != folded && fold[static_cast<std::size_t>(b)] == folded) {
            set[n++] = static_cast<unsigned char>(b);
        }
    }
    return set;
}

bool OfTwo(const std::array<unsigned char, 4>& set) { return set[2] == set[0] && set[3] == set[0]; }

}  // namespace

FilmFind::FilmFind(std::u16string_view query, bool caseSensitive)
    : caseSensitive_(caseSensitive), canMatch_(false) {
    // A cell can only hold code page bytes, so a query with any other
    // character matches nothing rather than something near it.
    std::optional<std::string> bytes = EncodeCp1251(query);
    if (!bytes || bytes->empty()) return;
    needle_ = caseSensitive ? std::move(*bytes) : FoldCp1251(*bytes);
    canMatch_ = true;
    lineEnd_ = needle_.find_first_of("\r\n") != std::string::npos;
    const std::size_t m = needle_.size();
    const auto spellings = [&](std::size_t k) {
        const auto byte = static_cast<unsigned char>(needle_[k]);
        if (caseSensitive) return std::array<unsigned char, 4>{byte, byte, byte, byte};
        return Spellings(byte);
    };
    // The first and last bytes, unless one has four spellings and some
    // other byte fewer: then the nearest such to that end, the two kept
    // apart.
    std::size_t first = 0, last = m - 1;
    if (!caseSensitive && m > 1) {
        std::size_t a = 0, b = m - 1;
        while (a < m && !OfTwo(spellings(a))) ++a;
        while (b > 0 && !OfTwo(spellings(b))) --b;
        if (a < b) {
            first = a;
            last = b;
        } else if (a == b) {  // one byte of two spellings
            if (a == m - 1) {
                last = a;
            } else {
                first = a;
            }
        }
    }
    lead_.first = spellings(first);
    lead_.last = spellings(last);
    lead_.firstAt = static_cast<int>(first);
    lead_.at = static_cast<int>(last);
    // The bytes the start was told by need no second look.
    restFrom_ = first == 0 && last == m - 1 ? 1 : 0;
}

// Checking two of the needle's bytes in all their spellings, sixteen
// positions at a time where SSE2 is there, leaves few places for a full
// compare and reads the text about as fast as memory gives it; thirty-two
// at a time halve the loop's own cost. A one-byte needle checks one byte.
template <class At>
bool FilmFind::EachStart(const unsigned char* begin, const unsigned char* stop, At at) const {
#ifdef FILMBASE_FIND_START_MASK_SSE2
    if (stop - begin >= findmask::kBlock) {
        // The wide compare only for a needle that needs it.
        const findmask::Sse2Lead lanes(lead_);
        return lanes.wide ? Sse2Starts<true>(lanes, begin, stop, at)
                          : Sse2Starts<false>(lanes, begin, stop, at);
    }
#endif
    for (const unsigned char* p = begin; p < stop; ++p) {
        if (lead_.Fits(p) && at(p)) return true;
    }
    return false;
}

#ifdef FILMBASE_FIND_START_MASK_SSE2
template <bool kWide, class At>
bool FilmFind::Sse2Starts(const findmask::Sse2Lead& lanes, const unsigned char* p,
                          const unsigned char* stop, At at) {
    // Safe: a start at q + 15 has its last byte before the end.
    const auto mask = [&lanes](const unsigned char* q) {
        return findmask::Sse2MaskOf<kWide>(q, lanes);
    };
    for (; stop - p >= 2 * findmask::kBlock; p += 2 * findmask::kBlock) {
        std::uint32_t bits = mask(p) | mask(p + findmask::kBlock) << findmask::kBlock;
        for (; bits != 0; bits &= bits - 1) {
            if (at(p + std::countr_zero(bits))) return true;
        }
    }
    while (p < stop) {
        // The last block overlaps the one before instead of running past
        // the end; the starts it shares are masked off.
        const unsigned char* q = std::min(p, stop - findmask::kBlock);
        unsigned bits = mask(q) & (0xFFFFu << (p - q));
        for (; bits != 0; bits &= bits - 1) {
            if (at(q + std::countr_zero(bits))) return true;
        }
        p = q + findmask::kBlock;
    }
    return false;
}
#endif

bool FilmFind::RestMatches(const unsigned char* p) const {
    const auto* q = reinterpret_cast<const unsigned char*>(needle_.data());
    const std::size_t m = needle_.size();
    if (m <= 2 && restFrom_ == 1) return true;
    if (caseSensitive_) return std::memcmp(p + 1, q + 1, m - 2) == 0;
    const auto& fold = Cp1251FoldTable();
    for (std::size_t k = restFrom_; k + restFrom_ < m; ++k) {
        if (fold[p[k]] != q[k]) return false;
    }
    return true;
}

bool FilmFind::Matches(std::string_view cell) const {
    const std::size_t m = needle_.size();
    if (!canMatch_ || cell.size() < m) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(cell.data());
    const unsigned char* stop = s + (cell.size() - m) + 1;  // past the last possible start
    return EachStart(s, stop, [this](const unsigned char* p) { return RestMatches(p); });
}

namespace {

// The fields of a table's data row `row` (from 0), for Search(), and the
// row's lines as the file has them where the table keeps them so: a whole
// row is then searched from them, without its fields being looked up.
struct TableRows {
    const FilmTable& table;
    void operator()(std::int64_t row, FilmTable::Fields& out) const {
        table.RowFields(static_cast<int>(row + 1), out);
    }
    std::string_view Lines(std::int64_t row) const {
        return table.RowLines(static_cast<int>(row + 1));
    }
};

// Rows given as fields alone.
template <class Rows>
struct FieldsOnly {
    Rows rows;
    void operator()(std::int64_t row, FilmTable::Fields& out) const { rows(row, out); }
    std::string_view Lines(std::int64_t) const { return {}; }
};

// The most bytes between two cells searched as one run: the line ends of
// a field and of the empty fields after it, in a row or two.
constexpr std::uintptr_t kMaxGap = 32;

const unsigned char* Begin(std::string_view cell) {
    return reinterpret_cast<const unsigned char*>(cell.data());
}

const unsigned char* End(std::string_view cell) { return Begin(cell) + cell.size(); }

std::uintptr_t Gap(const unsigned char* end, const unsigned char* next) {
    return reinterpret_cast<std::uintptr_t>(next) - reinterpret_cast<std::uintptr_t>(end);
}

// Whether the cell at `next` follows the one ending at `end` with only line
// ends (CR, LF) between, if any: where one row meets the next, and between
// the fields of a row that does not lie evenly. Compared as numbers: the
// cells may lie anywhere, in any order.
bool Joined(const unsigned char* end, const unsigned char* next) {
    const std::uintptr_t gap = Gap(end, next);
    if (gap == 0) return true;
    if (gap == 2 && end[0] == '\r' && end[1] == '\n') return true;
    if (gap > kMaxGap) return false;  // far apart, or before
    for (std::uintptr_t k = 0; k < gap; ++k) {
        if (end[k] != '\r' && end[k] != '\n') return false;
    }
    return true;
}

// Whether fields [a, b) follow one another evenly: the same number of
// bytes, none, one or two, between each two, empty fields too, as the rows
// of a loaded list lie with their line ends. Checked without a branch a
// field, as it holds for nearly every row; the bytes between are not read,
// which here would cost a third of the search: fields two bytes apart lie
// in one text, and what lies between them never matters, as a start must
// fit in its field.
inline bool Evenly(const FilmTable::Fields& fields, std::size_t a, std::size_t b) {
    if (b - a < 2) return true;
    const std::uintptr_t gap = Gap(End(fields[a]), Begin(fields[a + 1]));
    if (gap > 2) return false;
    bool even = true;
    for (std::size_t k = a + 1; k < b; ++k) {
        even &= Gap(End(fields[k - 1]), Begin(fields[k])) == gap;
    }
    return even;
}

}  // namespace

// Cells that follow one another are searched as one run of bytes, which
// costs far less than a search a cell, most cells being a few bytes long. A
// needle never holds CR or LF, and a start must fit in the cell it lies in,
// so no match runs from a cell into the line ends and the cell after.
template <class Locate, class Found>
bool FilmFind::ScanRun(const unsigned char* begin, const unsigned char* end, Locate locate,
                       Found found) const {
    const auto m = static_cast<std::ptrdiff_t>(needle_.size());
    if (end - begin < m) return false;
    const unsigned char* stop = end - m + 1;
    for (const unsigned char* from = begin; from < stop;) {
        Place cell{};
        // The bytes first: the cell is looked up only for a whole match.
        const bool match = EachStart(from, stop, [&](const unsigned char* p) {
            if (!RestMatches(p)) return false;
            cell = locate(p);
            return p >= cell.begin && cell.end - p >= m;
        });
        if (!match) return false;
        if (found(cell.index)) return true;
        from = cell.end;  // a cell is found once, however often it matches
    }
    return false;
}

template <class RowFields>
FilmFind::Index FilmFind::Search(RowFields rowFields, Index lo, Index hi, bool last) const {
    Index hit = -1;
    const auto found = [&hit, last](Index i) {
        hit = i;
        return !last;
    };
    // A run of rows whose searched fields follow one another: where each
    // row's first searched field with bytes starts, and which field that is.
    constexpr int kRunRows = 256;
    std::array<const unsigned char*, kRunRows> rowBegin{};
    std::array<int, kRunRows> rowFirst{};
    std::array<Index, kRunRows> rowIndex{};
    int runRows = 0;
    const unsigned char* runEnd = nullptr;
    FilmTable::Fields again;
    const auto flush = [&]() {
        if (runRows == 0) return false;
        const int rows = runRows;
        runRows = 0;
        // A start's row is found among the run's rows by where they start,
        // and its fields are read again: few starts come this far.
        const auto locate = [&](const unsigned char* p) {
            const auto j = static_cast<std::size_t>(
                std::upper_bound(rowBegin.begin() + 1, rowBegin.begin() + rows, p) -
                rowBegin.begin() - 1);
            rowFields(rowIndex[j], again);
            auto k = static_cast<std::size_t>(rowFirst[j]);
            while (k + 1 < again.size() && (again[k].empty() || End(again[k]) <= p)) ++k;
            return Place{Begin(again[k]), End(again[k]), rowIndex[j] * kFields + Index(k)};
        };
        return ScanRun(rowBegin[0], runEnd, locate, found);
    };
    // Row `row`'s searched bytes, from its field `first` at `begin` to `end`,
    // added to the run; the run is searched first when it is full or the row
    // does not follow it. True when that search says to stop.
    const auto addToRun = [&](Index row, const unsigned char* begin, int first,
                              const unsigned char* end) {
        if (runRows == kRunRows || (runRows > 0 && !Joined(runEnd, begin))) {
            if (flush()) return true;
        }
        const auto j = static_cast<std::size_t>(runRows++);
        rowBegin[j] = begin;
        rowFirst[j] = first;
        rowIndex[j] = row;
        runEnd = end;
        return false;
    };
    FilmTable::Fields fields;
    // Fields [a, b) of the rows that hold them, in order, until found()
    // says to stop; true then.
    const auto search = [&](Index a, Index b) {
        for (Index s = a - a % kFields; s < b; s += kFields) {
            const Index row = s / kFields;
            const auto fa = static_cast<std::size_t>(std::max(a, s) - s);
            const auto fb = static_cast<std::size_t>(std::min(b, s + kFields) - s);
            if (fa == 0 && fb == kFields) {
                if (const std::string_view lines = rowFields.Lines(row); lines.data()) {
                    if (addToRun(row, Begin(lines), 0, End(lines))) return true;
                    continue;
                }
            }
            rowFields(row, fields);
            // Where the row's searched bytes start and end, and whether its
            // fields follow one another.
            std::size_t first = fa;
            const unsigned char* end = End(fields[fb - 1]);
            bool inner = true;
            // A whole row, as nearly all are, is checked by unrolled code.
            const bool whole = fa == 0 && fb == kFields;
            if (!(whole ? Evenly(fields, 0, kFields) : Evenly(fields, fa, fb))) {
                first = fb;
                for (std::size_t k = fa; k < fb; ++k) {
                    if (fields[k].empty()) continue;
                    if (first == fb) {
                        first = k;
                    } else {
                        inner = inner && Joined(end, Begin(fields[k]));
                    }
                    end = End(fields[k]);
                }
                if (first == fb) continue;  // nothing to find
            }
            if (!inner) {
                // Written cells lie anywhere: each is searched alone.
                if (flush()) return true;
                for (std::size_t k = fa; k < fb; ++k) {
                    if (Matches(fields[k]) && found(s + Index(k))) return true;
                }
                continue;
            }
            if (addToRun(row, Begin(fields[first]), static_cast<int>(first), end)) return true;
        }
        return flush();
    };
    if (!last) {
        search(lo, hi);
        return hit;
    }
    // Going back, rows are taken some at a time from the end, each lot
    // searched forward for its last match.
    for (Index i = hi; i > lo;) {  // one past the next field to try
        const Index lastRow = (i - 1) - (i - 1) % kFields;
        const Index a = std::max(lo, lastRow - kFields * (kRunRows - 1));
        search(a, i);
        if (hit >= 0) return hit;
        i = a;
    }
    return -1;
}

std::int64_t FilmFind::FirstIn(std::span<const FilmTable::Fields> rows) const {
    if (!canMatch_) return -1;
    const auto rowFields = [rows](Index row, FilmTable::Fields& out) {
        out = rows[static_cast<std::size_t>(row)];
    };
    return Search(FieldsOnly<decltype(rowFields)>{rowFields}, 0, Index(rows.size()) * kFields,
                  false);
}

std::int64_t FilmFind::LastIn(std::span<const FilmTable::Fields> rows) const {
    if (!canMatch_) return -1;
    const auto rowFields = [rows](Index row, FilmTable::Fields& out) {
        out = rows[static_cast<std::size_t>(row)];
    };
    return Search(FieldsOnly<decltype(rowFields)>{rowFields}, 0, Index(rows.size()) * kFields,
                  true);
}

FoundCell FilmFind::Cell(Index i, bool wrapped) {
    return {static_cast<int>(i % kFields + 1), static_cast<int>(i / kFields + 1), wrapped};
}

std::optional<FoundCell> FilmFind::Next(const FilmTable& table, int col, int row) const {
    if (!canMatch_) return std::nullopt;
    const Index total = Index{table.RowCount() - 1} * kFields;
    // The first field after the current cell.
    Index from = 0;
    if (row >= table.RowCount()) {
        from = total;
    } else if (row >= 1) {
        from = Index{row - 1} * kFields + std::clamp(col, 0, FilmTable::kFieldCount);
    }
    if (const Index i = Search(TableRows{table}, from, total, false); i >= 0) return Cell(i, false);
    if (const Index i = Search(TableRows{table}, 0, from, false); i >= 0) return Cell(i, true);
    return std::nullopt;
}

std::optional<FoundCell> FilmFind::Previous(const FilmTable& table, int col, int row) const {
    if (!canMatch_) return std::nullopt;
    const Index total = Index{table.RowCount() - 1} * kFields;
    // The number of fields before the current cell.
    Index before = 0;
    if (row >= table.RowCount()) {
        before = total;
    } else if (row >= 1) {
        before = Index{row - 1} * kFields + std::clamp(col - 1, 0, FilmTable::kFieldCount);
    }
    if (const Index i = Search(TableRows{table}, 0, before, true); i >= 0) return Cell(i, false);
    if (const Index i = Search(TableRows{table}, before, total, true); i >= 0) return Cell(i, true);
    return std::nullopt;
}

}  // namespace table

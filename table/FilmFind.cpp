#include "FilmFind.h"

#include <algorithm>
#include <cstring>

#include "Cp1251.h"
#include "Cp1251Fold.h"

namespace table {
namespace {

constexpr std::int64_t kFields = FilmTable::kFieldCount;

// Whether the `m` bytes at `s` fold to the `m` bytes at `q`.
bool FoldedEqual(const unsigned char* s, const unsigned char* q, std::size_t m,
                 const std::array<unsigned char, 256>& fold) {
    for (std::size_t k = 0; k < m; ++k) {
        if (fold[s[k]] != q[k]) return false;
    }
    return true;
}

}  // namespace

FilmFind::FilmFind(std::u16string_view query, bool caseSensitive)
    : caseSensitive_(caseSensitive), canMatch_(false) {
    // A cell can only hold code page bytes, so a query with any other
    // character matches nothing rather than something near it.
    std::optional<std::string> bytes = EncodeCp1251(query);
    if (!bytes || bytes->empty()) return;
    needle_ = caseSensitive ? std::move(*bytes) : FoldCp1251(*bytes);
    canMatch_ = true;
    first_ = firstOther_ = static_cast<unsigned char>(needle_[0]);
    if (!caseSensitive) {
        const auto& fold = Cp1251FoldTable();
        for (int b = 0; b < 256; ++b) {
            if (b != first_ && fold[static_cast<std::size_t>(b)] == first_) {
                firstOther_ = static_cast<unsigned char>(b);
            }
        }
    }
}

bool FilmFind::Matches(std::string_view cell) const {
    const std::size_t m = needle_.size();
    if (!canMatch_ || cell.size() < m) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(cell.data());
    const auto* q = reinterpret_cast<const unsigned char*>(needle_.data());
    const std::size_t last = cell.size() - m;
    // Most cells are short and most queries start with a byte few cells
    // hold, so a plain pass looking for the first byte in either case is
    // cheaper than a general substring search set up for every cell.
    if (caseSensitive_) {
        for (std::size_t i = 0; i <= last; ++i) {
            if (s[i] == first_ && std::memcmp(s + i + 1, q + 1, m - 1) == 0) return true;
        }
        return false;
    }
    const auto& fold = Cp1251FoldTable();
    for (std::size_t i = 0; i <= last; ++i) {
        if ((s[i] == first_ || s[i] == firstOther_) && FoldedEqual(s + i + 1, q + 1, m - 1, fold)) {
            return true;
        }
    }
    return false;
}

FilmFind::Index FilmFind::FirstMatch(const FilmTable& table, Index lo, Index hi) const {
    FilmTable::Fields fields;
    Index i = lo;
    while (i < hi) {
        const Index rowStart = i - i % kFields;
        table.RowFields(static_cast<int>(rowStart / kFields + 1), fields);
        const Index end = std::min(hi, rowStart + kFields);
        for (; i < end; ++i) {
            if (Matches(fields[static_cast<std::size_t>(i - rowStart)])) return i;
        }
    }
    return -1;
}

FilmFind::Index FilmFind::LastMatch(const FilmTable& table, Index lo, Index hi) const {
    FilmTable::Fields fields;
    Index i = hi;  // one past the next field to try
    while (i > lo) {
        const Index rowStart = (i - 1) - (i - 1) % kFields;
        table.RowFields(static_cast<int>(rowStart / kFields + 1), fields);
        const Index begin = std::max(lo, rowStart);
        for (; i > begin; --i) {
            if (Matches(fields[static_cast<std::size_t>(i - 1 - rowStart)])) return i - 1;
        }
    }
    return -1;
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
    if (const Index i = FirstMatch(table, from, total); i >= 0) return Cell(i, false);
    if (const Index i = FirstMatch(table, 0, from); i >= 0) return Cell(i, true);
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
    if (const Index i = LastMatch(table, 0, before); i >= 0) return Cell(i, false);
    if (const Index i = LastMatch(table, before, total); i >= 0) return Cell(i, true);
    return std::nullopt;
}

}  // namespace table

#include "FilmFind.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Cp1251.h"
#include "Cp1251Fold.h"
#include "FindStartMask.h"

namespace table {
namespace {

constexpr std::int64_t kFields = FilmTable::kFieldCount;

// The byte of the other case that folds to `folded`, or `folded` itself.
unsigned char OtherCase(unsigned char folded) {
    const auto& fold = Cp1251FoldTable();
    for (int b = 0; b < 256; ++b) {
        if (b != folded && fold[static_cast<std::size_t>(b)] == folded) {
            return static_cast<unsigned char>(b);
        }
    }
    return folded;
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
    for (std::size_t k = 0; k < 2; ++k) {
        if (k >= needle_.size()) {
            // Nothing to check: a byte that is never a case of another.
            lead_[k] = leadOther_[k] = 0;
            continue;
        }
        lead_[k] = static_cast<unsigned char>(needle_[k]);
        leadOther_[k] = caseSensitive ? lead_[k] : OtherCase(lead_[k]);
    }
}

// Checking the first two bytes in both their cases, sixteen positions at a
// time where SSE2 is there, leaves few places for a full compare: most
// queries start with a pair of letters few cells hold. A one-byte needle
// checks one byte only.
template <class At>
bool FilmFind::EachStart(const unsigned char* begin, const unsigned char* stop, At at) const {
    const findmask::Lead lead{lead_[0], leadOther_[0], lead_[1], leadOther_[1], needle_.size() > 1};
    const unsigned char* p = begin;
#ifdef FILMBASE_FIND_START_MASK_SSE2
    if (stop - begin >= findmask::kBlock) {
        // Safe: a start at q + 15 has its second byte before the end.
        const auto mask = [&](const unsigned char* q) { return findmask::Sse2Mask(q, lead); };
        for (;;) {
            // The last block overlaps the one before instead of running past
            // the end; the starts it shares are masked off.
            const unsigned char* q = std::min(p, stop - 16);
            unsigned bits = mask(q) & (0xFFFFu << (p - q));
            for (; bits != 0; bits &= bits - 1) {
                if (at(q + std::countr_zero(bits))) return true;
            }
            p = q + 16;
            if (p >= stop) return false;
        }
    }
#endif
    for (; p < stop; ++p) {
        if (lead.Fits(p) && at(p)) return true;
    }
    return false;
}

bool FilmFind::RestMatches(const unsigned char* p) const {
    const auto* q = reinterpret_cast<const unsigned char*>(needle_.data());
    const std::size_t m = needle_.size();
    if (m <= 2) return true;
    if (caseSensitive_) return std::memcmp(p + 2, q + 2, m - 2) == 0;
    const auto& fold = Cp1251FoldTable();
    for (std::size_t k = 2; k < m; ++k) {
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

int FilmFind::FirstInRow(const FilmTable::Fields& fields, int a, int b) const {
    if (a >= b) return -1;
    const auto begin = [&fields](int k) {
        return reinterpret_cast<const unsigned char*>(fields[static_cast<std::size_t>(k)].data());
    };
    const auto end = [&](int k) { return begin(k) + fields[static_cast<std::size_t>(k)].size(); };
    // The fields of a row as loaded lie back to back; one scan over them all
    // costs far less than one a field, most of which are a few bytes long.
    // A start found in one field must fit in that field.
    bool together = true;
    for (int k = a; k + 1 < b; ++k) together = together && end(k) == begin(k + 1);
    if (!together) {
        for (int k = a; k < b; ++k) {
            if (Matches(fields[static_cast<std::size_t>(k)])) return k;
        }
        return -1;
    }
    const std::size_t m = needle_.size();
    const unsigned char* spanEnd = end(b - 1);
    if (static_cast<std::size_t>(spanEnd - begin(a)) < m) return -1;
    int k = a;
    const bool found = EachStart(begin(a), spanEnd - m + 1, [&](const unsigned char* p) {
        while (p >= end(k)) ++k;
        return static_cast<std::size_t>(end(k) - p) >= m && RestMatches(p);
    });
    return found ? k : -1;
}

FilmFind::Index FilmFind::FirstMatch(const FilmTable& table, Index lo, Index hi) const {
    FilmTable::Fields fields;
    Index i = lo;
    while (i < hi) {
        const Index rowStart = i - i % kFields;
        table.RowFields(static_cast<int>(rowStart / kFields + 1), fields);
        const Index end = std::min(hi, rowStart + kFields);
        const int k =
            FirstInRow(fields, static_cast<int>(i - rowStart), static_cast<int>(end - rowStart));
        if (k >= 0) return rowStart + k;
        i = end;
    }
    return -1;
}

FilmFind::Index FilmFind::LastMatch(const FilmTable& table, Index lo, Index hi) const {
    FilmTable::Fields fields;
    Index i = hi;  // one past the next field to try
    while (i > lo) {
        const Index rowStart = (i - 1) - (i - 1) % kFields;
        table.RowFields(static_cast<int>(rowStart / kFields + 1), fields);
        const int a = static_cast<int>(std::max(lo, rowStart) - rowStart);
        const int b = static_cast<int>(i - rowStart);
        // Matches are rare: the row's first one, then any after it.
        int last = -1;
        for (int k = FirstInRow(fields, a, b); k >= 0; k = FirstInRow(fields, k + 1, b)) last = k;
        if (last >= 0) return rowStart + last;
        i = rowStart;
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

// Finding text in the film fields of a film table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FilmTable.h"

namespace table {

// A cell a find stopped at.
struct FoundCell {
    int col = 0;
    int row = 0;
    // True when the search ran past the last film field (going back, the
    // first) and went on from the other end to reach this cell.
    bool wrapped = false;

    bool operator==(const FoundCell&) const = default;
};

// One query, encoded once and used for as many finds as wanted. The film
// fields (columns 1 to 6 of rows 1 to RowCount() - 1) are searched row by
// row, left to right, on their Windows-1251 bytes; the number column and the
// header row never are. A cell matches when its text holds the query.
class FilmFind {
  public:
    // A search for `query`. Without `caseSensitive`, a letter matches its
    // other case (Latin, and every Cyrillic letter of the code page).
    FilmFind(std::u16string_view query, bool caseSensitive);

    // False when nothing can match: an empty query, or one holding a
    // character that Windows-1251 lacks, which no cell can hold.
    bool CanMatch() const { return canMatch_; }

    // Whether a cell of these bytes holds the query.
    bool Matches(std::string_view cell) const;

    // The first matching cell after cell (`col`, `row`), going on from the
    // first film field after the last; the current cell itself is tried
    // last. A number cell stands before its row's fields, a header cell
    // before the first row, a row past the end after the last field.
    std::optional<FoundCell> Next(const FilmTable& table, int col, int row) const;
    // The same going back: the first matching cell before (`col`, `row`),
    // going on from the last film field after the first.
    std::optional<FoundCell> Previous(const FilmTable& table, int col, int row) const;

  private:
    // Film fields are counted in search order from 0: (row - 1) * 6 + col - 1.
    using Index = std::int64_t;
    // The first matching field of [lo, hi), or -1.
    Index FirstMatch(const FilmTable& table, Index lo, Index hi) const;
    // The last matching field of [lo, hi), or -1.
    Index LastMatch(const FilmTable& table, Index lo, Index hi) const;
    static FoundCell Cell(Index i, bool wrapped);

    std::string needle_;  // folded unless case-sensitive
    bool caseSensitive_;
    bool canMatch_;
    // The bytes a cell's match may start with: the needle's first byte and,
    // for a letter found in either case, its other case.
    unsigned char first_ = 0;
    unsigned char firstOther_ = 0;
};

}  // namespace table

// Finding text in the film fields of a film table.
#pragma once

#include <array>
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
    // Calls `at(p)` for each p in [begin, stop) whose first two bytes may
    // start a match, in order, until it returns true; true if it did. The
    // bytes up to stop + needle length - 1 must be readable.
    template <class At>
    bool EachStart(const unsigned char* begin, const unsigned char* stop, At at) const;
    // Whether the bytes at `p` match the needle past its first two.
    bool RestMatches(const unsigned char* p) const;
    // The first of fields [a, b) of a row that matches, or -1.
    int FirstInRow(const FilmTable::Fields& fields, int a, int b) const;
    // The first matching field of [lo, hi), or -1.
    Index FirstMatch(const FilmTable& table, Index lo, Index hi) const;
    // The last matching field of [lo, hi), or -1.
    Index LastMatch(const FilmTable& table, Index lo, Index hi) const;
    static FoundCell Cell(Index i, bool wrapped);

    std::string needle_;  // folded unless case-sensitive
    bool caseSensitive_;
    bool canMatch_;
    // The bytes a match may start with: the needle's first two bytes and,
    // for letters found in either case, their other cases (the same byte
    // twice otherwise; any byte after a one-byte needle).
    std::array<unsigned char, 2> lead_{};
    std::array<unsigned char, 2> leadOther_{};
};

}  // namespace table

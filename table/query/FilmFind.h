// Finding text in the film fields of a film table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/FilmTable.h"
#include "query/FindStartMask.h"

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
    // other case (Latin, and every Cyrillic letter of the code page), and
    // "е" and "ё" match each other in either case.
    FilmFind(std::u16string_view query, bool caseSensitive);

    // False when nothing can match: an empty query, or one holding a
    // character that Windows-1251 lacks, which no cell can hold.
    bool CanMatch() const { return canMatch_; }

    // Whether a cell of these bytes holds the query.
    bool Matches(std::string_view cell) const;
    // Whether a field of a row holds the query, the row given as its six
    // lines, each field followed by CR LF (FilmTable::RowLines): one pass
    // over the row. No field holds a line end, so no match runs from one
    // field into the next.
    bool MatchesRowLines(std::string_view lines) const { return !lineEnd_ && Matches(lines); }

    // The first field of `rows` that holds the query, counted row after row
    // from 0 (row * 6 + column - 1), or -1: the search Next() runs, over
    // rows laid out by the caller. Fields that follow one another in memory,
    // back to back or a line end apart as those of a loaded list lie, are
    // searched in one pass; a match never runs from one field into the next.
    std::int64_t FirstIn(std::span<const FilmTable::Fields> rows) const;
    // The last field of `rows` that holds the query, or -1, searched as
    // Previous() does.
    std::int64_t LastIn(std::span<const FilmTable::Fields> rows) const;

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
    // Calls `at(p)` for each p in [begin, stop) whose first and last bytes
    // may be those of a match, in order, until it returns true; true if it
    // did. The bytes up to stop + needle length - 1 must be readable.
    template <class At>
    bool EachStart(const unsigned char* begin, const unsigned char* stop, At at) const;
#ifdef FILMBASE_FIND_START_MASK_SSE2
    // EachStart() over at least a block, sixteen starts at a time, with the
    // compare of four spellings (`kWide`) or of two.
    template <bool kWide, class At>
    static bool Sse2Starts(const findmask::Sse2Lead& lanes, const unsigned char* begin,
                           const unsigned char* stop, At at);
#endif
    // Whether the bytes at `p` match the needle where the start did not
    // check them.
    bool RestMatches(const unsigned char* p) const;
    // A cell a start lies in (or before, between two cells) and its index.
    struct Place {
        const unsigned char* begin;
        const unsigned char* end;
        std::int64_t index;
    };
    // Calls `found(index)` for each cell with a match in the bytes [begin,
    // end), in order, until it returns true; true if it did. `locate(p)`
    // gives the cell a start at p lies in or before (the first non-empty
    // one ending past p); a match must fit in that cell.
    template <class Locate, class Found>
    bool ScanRun(const unsigned char* begin, const unsigned char* end, Locate locate,
                 Found found) const;
    // The first (or with `last`, the last) matching field of [lo, hi), or
    // -1, of the rows `rowFields(row, fields)` gives (row from 0).
    template <class RowFields>
    Index Search(RowFields rowFields, Index lo, Index hi, bool last) const;
    static FoundCell Cell(Index i, bool wrapped);

    std::string needle_;  // folded unless case-sensitive
    bool caseSensitive_;
    bool canMatch_;
    // Whether the query holds CR or LF, which no field can.
    bool lineEnd_ = false;
    // What a start is told by: two of the needle's bytes, each in all its
    // spellings (FindStartMask.h).
    findmask::Lead lead_;
    // The first of the needle's bytes RestMatches() checks, the same many
    // left off at its end: 1 when the start was told by the first and last
    // bytes, else 0.
    std::size_t restFrom_ = 1;
};

}  // namespace table

// The film table: a grid of byte-string cells, seven columns wide, row 0 the
// header and column 0 the row numbers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/RowNumbers.h"
#include "model/RowRecord.h"
#include "model/TextArena.h"

namespace table {

// The in-memory film list. Cells hold Windows-1251 bytes exactly as loaded or
// set; they are never decoded here. A cell never holds CR, LF or Ctrl+Z.
//
// The table owns its storage and its layout: the file's bytes as read, CR LF
// and all, with a compact record a row saying where its fields lie; fields
// written since live in an append-only arena the records point into as well.
// Loading hands it whole rows and reading for a save gets a row's six fields
// or its lines as they stand; neither sees how they are kept.
//
// A view returned by RowFields() or RowLines() stays valid until the next
// call of a non-const member function. One returned by Cells() for a film
// field (columns 1 to 6 of a data row) lasts longer: until that cell is
// written, or the table is loaded, reset or cut short, whatever is done to
// other cells and however many rows are added; an editor may work on it in
// place.
class FilmTable {
  public:
    // Number of columns: the row number and six film fields.
    static constexpr int kColCount = 7;
    // Number of film fields a row holds (columns 1 to 6).
    static constexpr int kFieldCount = kColCount - 1;
    static_assert(kFieldCount == int(record::kFields));
    // The lengths of a row's six fields laid out one after another, each
    // followed by its line end (CR LF, or LF alone in a file written so);
    // each below kLongField.
    using FieldLengths = record::Lengths;
    // Where a loaded field's text starts in the loaded text.
    using FieldStarts = std::array<std::uint64_t, kFieldCount>;
    // The lengths of a loaded row's six fields, of any size.
    using FieldSizes = std::array<std::uint64_t, kFieldCount>;
    // The shortest field a row's compact record cannot hold the length of.
    static constexpr std::size_t kLongField = record::kLongField;
    // The six film fields of a row, columns 1 to 6.
    using Fields = std::array<std::string_view, kFieldCount>;

    // The most data rows a table holds: the grid draws rows 24 pixels high
    // and counts their total height in an int, which 89,478,486 rows
    // overflow. Loading stops and Add row does nothing at this many.
    static constexpr int kMaxDataRows = 80'000'000;

    // Every byte of a row's fields has a place below this: a row's record
    // holds 38 bits of it (model/RowRecord.h). The loaded text takes the
    // places from 0, what is written afterwards those above it; a file this
    // long or longer cannot be loaded, and an edit that would go past it
    // fails.
    static constexpr std::uint64_t kPlaceLimit = record::kPlaceLimit;

    // A table with the header row and one data row, all cells empty.
    // Every member that allocates leaves the table as it was when it throws
    // std::bad_alloc.
    FilmTable();

    // Always 7.
    int ColCount() const { return kColCount; }
    // Rows including the header row; at least 2.
    int RowCount() const { return static_cast<int>(rows_.size()) + 1; }
    // Grows with empty rows (number cell empty too) or drops rows at the end;
    // values below 2 are raised to 2. Throws std::length_error beyond the
    // row limit.
    void SetRowCount(int n);
    // The most data rows this table takes: kMaxDataRows unless lowered.
    int MaxDataRows() const { return maxDataRows_; }
    // Lowers the row limit (for tests, which cannot afford 80 million rows);
    // never raises it above kMaxDataRows.
    void LowerRowLimit(int maxDataRows);
    // Room for `more` rows beyond the present ones, so that adding them
    // cannot run out of memory. Throws std::length_error beyond the row
    // limit, std::bad_alloc; the table is unchanged either way.
    void ReserveRows(std::size_t more);

    // The cell's bytes; empty for a cell never written or out of range.
    std::string_view Cells(int col, int row) const;
    // Writes a cell, dropping every CR, LF and Ctrl+Z from the text.
    // Throws std::out_of_range outside the table.
    void SetCells(int col, int row, std::string_view text);

    // Writes the header texts into row 0 and "1" into the number cell of row 1.
    void Initialise();
    // Appends a row with empty film fields, numbered with its own index;
    // at the row limit does nothing and returns false.
    bool AddRow();
    // Appends up to `count` such rows, as many as the row limit leaves room
    // for, and returns how many; all or none of them when memory runs out.
    int AddRows(int count);
    // Empties every film field, then drops all rows but row 1 (still "1").
    void Reset();
    // Puts the film fields of data row order[i] in row i + 1, for a sort;
    // the number column stays with the places, so rows stay numbered by
    // position. `order` must name each data row once (else
    // std::invalid_argument). Views of written cells stay valid; the table
    // is unchanged when it throws.
    void ReorderRows(const std::vector<int>& order);

    // Whether `text` holds a byte no cell can: CR, LF or Ctrl+Z
    // (model/CellBytes.h).
    static bool HoldsForbiddenByte(std::string_view text);

    // The header text of a column, in Windows-1251.
    static std::string_view HeaderText(int col);

    // The six film fields of data row `row` (1 to RowCount() - 1) into `out`;
    // returns their total length.
    std::size_t RowFields(int row, Fields& out) const;
    // The six lines of data row `row` exactly as a save writes them (each
    // field followed by CR LF) when the table holds them so, as it does for
    // most rows of a list loaded from its file and for pasted ones; else an
    // empty view with no data. Rows whose lines follow each other in memory
    // can be written in one piece.
    std::string_view RowLines(int row) const;

    // Where a data row's film fields are, as a small value (its record,
    // model/RowRecord.h): what the table's history keeps to put rows back
    // as they were. It stays good until the table is loaded or reset.
    using RowState = RowRecord;
    // The states of data rows `first` to `first + count - 1`. Throws
    // std::out_of_range outside the table, std::bad_alloc.
    std::vector<RowState> RowStates(int first, int count) const;
    // Data row `row` with its film fields from column `col` on replaced by
    // `fields` (at most 7 - col of them; the others as they are, or empty for
    // a row past the last), made aside: the table shows none of it until
    // PutRows. CR, LF and Ctrl+Z are dropped from the fields. Throws
    // std::out_of_range for a row below 1 or a column that is not a film
    // field's, and std::bad_alloc, with the table as it was.
    RowState StageRow(int row, int col, const std::string_view* fields, std::size_t count);
    // Data row `row` with film field `col` replaced by `text`, made aside as
    // StageRow makes it: an edit's commit. A long text's own bytes become
    // the field, never copied. Throws std::invalid_argument, with nothing
    // done, when `text` holds CR, LF or Ctrl+Z (an edit is refused, not cut),
    // and as StageRow.
    RowState StageField(int row, int col, std::string&& text);
    // A whole row given as a file's six lines (`lines`, each field followed by
    // CR LF, the fields `lengths` long, each below kLongField), made aside as
    // StageRow makes one: the quick road of a pasted film. Throws
    // std::invalid_argument, with nothing done, when the lines are not so or a
    // field holds CR, LF or Ctrl+Z, and std::bad_alloc.
    RowState StageRowLines(std::string_view lines, const FieldLengths& lengths);
    // Puts `states` (from RowStates or StageRow) into data rows `first` on;
    // the number column stays as it is. Throws std::out_of_range when the
    // rows are not all there, before changing any.
    void PutRows(int first, const std::vector<RowState>& states);

    // Bulk loading, in this order: StartLoad, ReserveLoadedRows,
    // AppendLoadedRow or AppendLoadedFields for each row, FinishLoad. The
    // loader may rewrite a row's bytes in place before handing it over.

    // Drops every data row and edit and takes `text` (`size` bytes, malloc'ed,
    // owned from now on) as the loaded text. The header row stays.
    void StartLoad(char* text, std::size_t size);
    // Room for `rows` rows ahead, so that the rows are not moved as they
    // come; false when there is not memory enough, which loading survives.
    bool ReserveLoadedRows(std::size_t rows) noexcept;
    // Appends a numbered row whose six lines start at `base` in the loaded
    // text, each field followed by CR LF (by LF alone when `lfOnly`). Throws
    // std::length_error beyond the row limit or kPlaceLimit, and
    // std::bad_alloc, with the table unchanged.
    void AppendLoadedRow(std::uint64_t base, const FieldLengths& lengths, bool lfOnly = false);
    // Appends a numbered row whose fields lie anywhere in the loaded text;
    // throws as AppendLoadedRow.
    void AppendLoadedFields(const FieldStarts& starts, const FieldSizes& sizes);
    // Keeps the first `size` bytes of the loaded text, giving the rest back,
    // and gives a table left without rows its one empty row.
    void FinishLoad(std::size_t size);

  private:
    // Where a row's fields are when the record cannot say: any length, any
    // place. Entry 0 is the empty row.
    struct SideRow {
        FieldStarts start;
        FieldSizes size;
    };

    static void CheckPlace(std::uint64_t address, std::uint64_t size);
    const char* At(std::uint64_t address) const noexcept;
    std::string_view Field(const RowState& s, std::size_t f) const noexcept;
    std::size_t RowFields(const RowState& s, Fields& out) const;
    void CheckIndex(int col, int row) const;
    void CheckStage(int row, int col, std::size_t count) const;
    RowState Staged(int row, Fields& row6, std::size_t first, std::size_t count,
                    std::string* adopt);
    void CheckRows(int first, std::size_t count) const;
    void AppendEmptyRows(std::size_t count, bool numbered);
    void AppendRecord(const RowState& s);
    bool Numbered(std::size_t r) const noexcept { return record::Numbered(rows_[r]); }
    void SetNumbered(std::size_t r, bool numbered) noexcept {
        record::SetNumbered(rows_[r], numbered);
    }
    void Put(std::size_t r, const RowState& s) noexcept;
    RowState WriteRow(const Fields& fields);

    std::array<std::string, kColCount> header_;
    struct FreeDeleter {
        void operator()(char* p) const noexcept;
    };
    // The loaded file's bytes (malloc'ed, so that a load that stopped early
    // can give its unused tail back with realloc); addresses 0 to textSize_.
    std::unique_ptr<char, FreeDeleter> text_;
    std::size_t textSize_ = 0;
    // A record a data row (row r at index r - 1), with its number flag.
    std::vector<RowState> rows_;
    // Number cells written with other text, by row.
    std::unordered_map<int, std::string> numberEdits_;
    // Rows the records cannot describe; only ever appended to until the
    // table is loaded or reset, so that the history's states stay good.
    std::vector<SideRow> side_;
    // Fields written after loading, at addresses above the loaded text.
    TextArena arena_;
    // The texts of numbered rows' number cells.
    RowNumbers numbers_;
    int maxDataRows_ = kMaxDataRows;
};

}  // namespace table

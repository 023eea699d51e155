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

namespace table {

// The in-memory film list. Cells hold Windows-1251 bytes exactly as loaded or
// set; they are never decoded here. A cell never holds CR, LF or Ctrl+Z.
//
// The table owns its storage and its layout: the loaded text of all rows back
// to back, the field ends of each row, and the cells written since. Loading
// hands it whole rows and reading for a save gets a row's six fields; neither
// sees how they are kept.
//
// A view returned by RowFields() stays valid until the next call of a
// non-const member function. One returned by Cells() for a film field
// (columns 1 to 6 of a data row) lasts longer: until that cell is written,
// or the table is loaded, reset or cut short, whatever is done to other cells
// and however many rows are added; an editor may work on it in place.
class FilmTable {
  public:
    // Number of columns: the row number and six film fields.
    static constexpr int kColCount = 7;
    // Number of film fields a row holds (columns 1 to 6).
    static constexpr int kFieldCount = kColCount - 1;
    // Where each film field of a loaded row ends, counted from the row's start.
    using FieldEnds = std::array<std::uint32_t, kFieldCount>;
    // The six film fields of a row, columns 1 to 6.
    using Fields = std::array<std::string_view, kFieldCount>;

    // The most data rows a table holds: the grid draws rows 24 pixels high
    // and counts their total height in an int, which 89,478,486 rows
    // overflow. Loading stops and Add row does nothing at this many.
    static constexpr int kMaxDataRows = 80'000'000;

    // A table with the header row and one data row, all cells empty.
    // Every member that allocates leaves the table as it was when it throws
    // std::bad_alloc.
    FilmTable();

    // Always 7.
    int ColCount() const { return kColCount; }
    // Rows including the header row; at least 2.
    int RowCount() const { return static_cast<int>(rowBase_.size()) + 1; }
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
    // Empties every film field, then drops all rows but row 1 (still "1").
    void Reset();
    // Puts the film fields of data row order[i] in row i + 1, for a sort;
    // the number column stays with the places, so rows stay numbered by
    // position. `order` must name each data row once (else
    // std::invalid_argument). Views of written cells stay valid; the table
    // is unchanged when it throws.
    void ReorderRows(const std::vector<int>& order);

    // Whether `text` holds a byte no cell can: CR, LF or Ctrl+Z.
    static bool HoldsForbiddenByte(std::string_view text);

    // The header text of a column, in Windows-1251.
    static std::string_view HeaderText(int col);

    // The six film fields of data row `row` (1 to RowCount() - 1) into `out`;
    // returns their total length.
    std::size_t RowFields(int row, Fields& out) const;

    // Bulk loading, in this order: StartLoad, ReserveLoadedRows,
    // AppendLoadedRow for each row, FinishLoad. The text is written by the
    // loader in place; each row's fields lie back to back in it.

    // Drops every data row and edit and takes `text` (`size` bytes, malloc'ed,
    // owned from now on) as the loaded text. The header row stays.
    void StartLoad(char* text, std::size_t size);
    // Room for `rows` rows ahead, so that the rows are not copied as they
    // come; false when there is not memory enough, which loading survives.
    bool ReserveLoadedRows(std::size_t rows) noexcept;
    // Appends a numbered row whose text starts at `base` in the loaded text.
    // Throws std::length_error beyond the row limit, and std::bad_alloc, with
    // the table unchanged.
    void AppendLoadedRow(std::uint64_t base, const FieldEnds& ends);
    // Keeps the first `size` bytes of the loaded text, giving the rest back,
    // and gives a table left without rows its one empty row.
    void FinishLoad(std::size_t size);

  private:
    enum RowFlag : std::uint8_t { kNumbered = 1, kEdited = 2 };

    std::uint64_t Key(int col, int row) const {
        return static_cast<std::uint64_t>(row) * kColCount + static_cast<std::uint64_t>(col);
    }
    void CheckIndex(int col, int row) const;
    void AppendEmptyRows(std::size_t count, bool numbered);
    std::string_view NumberText(int row) const;

    std::array<std::string, kColCount> header_;
    struct FreeDeleter {
        void operator()(char* p) const noexcept;
    };
    // Loaded film text, all fields of all rows back to back (malloc'ed, so
    // that a finished load can give its unused tail back with realloc).
    std::unique_ptr<char, FreeDeleter> text_;
    std::size_t textSize_ = 0;
    // Where each data row's text starts in text_ (row r at index r - 1).
    std::vector<std::uint64_t> rowBase_;
    // End of each film field relative to its row's base; field f of row r at
    // index (r - 1) * 6 + (f - 1). A field starts where the previous one ends.
    std::vector<std::uint32_t> fieldEnd_;
    // RowFlag bits a data row.
    std::vector<std::uint8_t> rowFlags_;
    // Cells written after loading, by Key(); looked up only for kEdited rows.
    std::unordered_map<std::uint64_t, std::string> edits_;
    // Decimal row numbers, made on demand in blocks that never move.
    mutable std::unordered_map<int, std::string> numberBlocks_;
    int maxDataRows_ = kMaxDataRows;
};

}  // namespace table

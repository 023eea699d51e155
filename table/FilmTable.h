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

class FilmFileLoader;
class FilmFileWriter;

// The in-memory film list. Cells hold Windows-1251 bytes exactly as loaded or
// set; they are never decoded here. A cell never holds CR, LF or Ctrl+Z.
//
// A view returned by Cells() stays valid until the next call of a non-const
// member function.
class FilmTable {
  public:
    // Number of columns: the row number and six film fields.
    static constexpr int kColCount = 7;
    // Number of film fields a row holds (columns 1 to 6).
    static constexpr int kFieldCount = kColCount - 1;

    // A table with the header row and one data row, all cells empty.
    FilmTable();

    // Always 7.
    int ColCount() const { return kColCount; }
    // Rows including the header row; at least 2.
    int RowCount() const { return static_cast<int>(rowBase_.size()) + 1; }
    // Grows with empty rows (number cell empty too) or drops rows at the end;
    // values below 2 are raised to 2.
    void SetRowCount(int n);

    // The cell's bytes; empty for a cell never written or out of range.
    std::string_view Cells(int col, int row) const;
    // Writes a cell, dropping every CR, LF and Ctrl+Z from the text.
    // Throws std::out_of_range outside the table.
    void SetCells(int col, int row, std::string_view text);

    // Writes the header texts into row 0 and "1" into the number cell of row 1.
    void Initialise();
    // Appends a row with empty film fields, numbered with its own index.
    void AddRow();
    // Empties every film field, then drops all rows but row 1 (still "1").
    void Reset();

    // The header text of a column, in Windows-1251.
    static std::string_view HeaderText(int col);

  private:
    friend class FilmFileLoader;
    friend class FilmFileWriter;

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
};

}  // namespace table

// Blocks of cells as tab-separated text, the way spreadsheets put them on the
// clipboard and take them from it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/FilmTable.h"

namespace table {

// The Windows-1251 bytes of the cell at (`col`, `row`); the view need only
// last until the next call.
using CellSource = std::function<std::string_view(int col, int row)>;

// The fields of a pasted block, row by row, as UTF-16 text.
using CellBlockRows = std::vector<std::vector<std::u16string>>;

// Columns `c0` to `c1` of rows `r0` to `r1` (both ends included) as UTF-8
// text: one line a row, each ended by LF, its fields separated by tabs. A
// field holding a tab, a double quote, CR or LF is put in double quotes with
// its own quotes doubled ("a""b"). Empty when c1 < c0 or r1 < r0.
std::string FormatCellBlock(int c0, int r0, int c1, int r1, const CellSource& cell);

// The same for cells of `table`, the header row and the number column
// included where the block covers them.
std::string FormatCellBlock(const FilmTable& table, int c0, int r0, int c1, int r1);

// The same block as an HTML table in UTF-8, the form spreadsheets put beside
// the tab-separated text so that another spreadsheet takes it as cells: a
// whole document holding one <table>, a <tr> a row, a <td> a field, with
// &, <, > and " written as entities. Empty when c1 < c0 or r1 < r0.
std::string FormatCellBlockHtml(int c0, int r0, int c1, int r1, const CellSource& cell);

// The same for cells of `table`.
std::string FormatCellBlockHtml(const FilmTable& table, int c0, int r0, int c1, int r1);

// Tab-separated lines as spreadsheets give them: lines end with LF, CR LF or
// a lone CR, and one line end at the very end starts no row. A field that
// starts with a double quote and has its closing one runs to that quote,
// taking tabs and line breaks into the field and "" as one quote; anything
// after the closing quote up to the next tab or line end is added as it
// stands. A field whose quote is never closed is taken as it stands. Every
// row holds the fields its line has (an empty line one empty field); empty
// text gives no rows.
CellBlockRows ParseCellBlock(std::u16string_view text);

// The fields of such lines one at a time, split as ParseCellBlock splits
// them, without a string made for each: a field is a view of the text, or
// of the reader's own buffer where quotes were undone.
class CellBlockReader {
  public:
    // Reads `text`, which must outlive the reader.
    explicit CellBlockReader(std::u16string_view text) : text_(text) {}
    // The next field into `field` (good until the next call) and whether it
    // is the last of its row; false when no field is left.
    bool Next(std::u16string_view& field, bool& endsRow);

  private:
    std::u16string_view text_;
    std::size_t i_ = 0;
    std::u16string unquoted_;
    bool emptyLast_ = false;  // a tab at the very end: one empty field to come
};

}  // namespace table

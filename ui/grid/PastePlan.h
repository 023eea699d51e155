// What a paste of a spreadsheet's block writes, worked out before anything
// is written: the grid carries it out as one step of the history.
#pragma once

#include <QString>
#include <cstddef>
#include <string_view>
#include <vector>

#include "model/FilmTable.h"

// A paste worked out: the rows it writes from (`col`, `row`) down, made
// aside in the table, how many rows it appends, and the note that tells what
// was changed or left out.
struct PastePlan {
    int col = 1;
    int row = 1;
    // Rows it writes (those there and those appended).
    int count = 0;
    // Columns it writes, from `col`.
    int width = 0;
    // Rows appended past the last one.
    int added = 0;
    // Each row written as it will be, made aside (FilmTable::StageRow), to
    // be put from `row` on once the rows to append are there.
    std::vector<table::FilmTable::RowState> after;
    // The note at the cell, lines joined with LF; empty when nothing was
    // changed or left out.
    QString note;

    // Whether anything is written.
    bool WritesAny() const { return count > 0 && width > 0; }
};

// The paste of `text` (tab-separated lines, as ParseCellBlock reads them)
// into `table` from film field (`col`, `row`): each field is fitted as typed
// text is, fields past the last column are left out, rows past the last one
// are appended up to the row limit when `rowsAddable`, else left out; a
// short line leaves the cells after it as they are. The rows are made aside
// in one pass over the text, with no string a field: the table shows
// nothing of them until they are put.
PastePlan PlanPaste(table::FilmTable& table, std::u16string_view text, int col, int row,
                    bool rowsAddable);

// PlanPaste of UTF-8 `text` (as a clipboard holds it), without its UTF-16
// copy: the text is converted `blockBytes` (about; whole rows) at a time,
// the rows split as the whole text's would be.
PastePlan PlanPasteUtf8(table::FilmTable& table, std::string_view text, int col, int row,
                        bool rowsAddable, std::size_t blockBytes = std::size_t{1} << 20);

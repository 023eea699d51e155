// What a paste of a spreadsheet's block writes, worked out before anything
// is written: the grid carries it out as one step of the history.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "CellBlock.h"
#include "FilmTable.h"
#include "grid/GridUndo.h"

// A paste worked out: the fields it writes from (`col`, `row`) down and
// right, what the rows already there held, how many rows it appends, and
// the note that tells what was changed or left out.
struct PastePlan {
    int col = 1;
    int row = 1;
    // Rows it writes (those there and those appended).
    int count = 0;
    // Columns it writes, from `col`.
    int width = 0;
    // Rows appended past the last one.
    int added = 0;
    // What the rows already there held, in the columns written.
    CellBytesBlock before;
    // What every row written holds after it, in Windows-1251 bytes.
    CellBytesBlock after;
    // The note at the cell, lines joined with LF; empty when nothing was
    // changed or left out.
    QString note;

    // Whether anything is written.
    bool WritesAny() const { return count > 0 && width > 0; }
};

// The paste of `rows` (ParseCellBlock's) into `table` from film field
// (`col`, `row`): each field is fitted as typed text is, fields past the last
// column are left out, rows past the last one are appended up to the row
// limit when `rowsAddable`, else left out; a short line leaves the cells
// after it as they are.
PastePlan PlanPaste(const table::FilmTable& table, const table::CellBlockRows& rows, int col,
                    int row, bool rowsAddable);

// Bringing a spreadsheet's list in: a CSV or TSV file's films appended.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;
class TStringGrid;

// The dialog that picks the file to import ("Импорт"): CSV and TSV files
// first, any file too; made hidden, owned by `parent`.
QFileDialog* MakeImportDialog(QWidget* parent);

// Reads the CSV or TSV file at `path` (table::ReadCsv) and appends its
// films to `grid` after the last row, into the last row itself when that
// is empty (the one row of a new list), as one step of the history and
// through the paste's rules and note. Returns the note, also shown at the
// films; while only matching rows are shown, nothing is imported and the
// note says why. Throws table::InOutError when the file cannot be read.
QString ImportList(TStringGrid* grid, const QString& path);

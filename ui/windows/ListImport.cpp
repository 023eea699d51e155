#include "windows/ListImport.h"

#include <QFileDialog>

#include "FilmImport.h"
#include "base/CorePath.h"
#include "grid/CellDelegate.h"
#include "grid/TStringGrid.h"
#include "windows/ListDialog.h"

namespace {

// Whether data row `row` of `table` has no text in any film field.
bool IsEmptyRow(const table::FilmTable& table, int row) {
    for (int c = 1; c < table::FilmTable::kColCount; ++c) {
        if (!table.Cells(c, row).empty()) return false;
    }
    return true;
}

// Shows `note` at the grid's current cell and returns it.
QString NoteAtCurrent(TStringGrid* grid, const QString& note) {
    ShowCellNote(grid->viewport(), grid->visualRect(grid->currentIndex()), note);
    return note;
}

}  // namespace

QFileDialog* MakeImportDialog(QWidget* parent) {
    // A list dialog keeps no state between runs; this one picks a file that
    // is there.
    QFileDialog* dialog = MakeListDialog(parent, QFileDialog::AcceptOpen);
    dialog->setWindowTitle(QStringLiteral("Импорт"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(
        {QStringLiteral("CSV и TSV (*.csv *.tsv *.txt)"), QStringLiteral("Все файлы (*)")});
    dialog->setDefaultSuffix(QString());
    return dialog;
}

QString ImportList(TStringGrid* grid, const QString& path) {
    HideCellNote();
    // Appended rows would land among rows nobody sees.
    if (!grid->FilmModel()->ShowsAll()) {
        return NoteAtCurrent(
            grid, QStringLiteral("Импорт недоступен, пока показаны только совпадающие строки."));
    }
    const table::CsvImport csv = table::ReadCsv(table::ReadImportFile(CorePath(path)));
    if (csv.rows == 0) return NoteAtCurrent(grid, QStringLiteral("В файле нет фильмов."));
    const table::FilmTable& t = grid->Table();
    int row = t.RowCount();
    if (row > 1 && IsEmptyRow(t, row - 1)) --row;
    return grid->PasteText(QString::fromStdU16String(csv.block), 1, row);
}

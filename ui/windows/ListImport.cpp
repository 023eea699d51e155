#include "windows/ListImport.h"

#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include "base/CorePath.h"
#include "file/FilmImport.h"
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

// Shows a note again at the grid's current cell once its window is active:
// a tooltip goes at every change of activation, and the import's dialog
// hands the activation back only after the import is done, at times in more
// than one step (the system's activation may follow Qt's own), so each
// activation in that time shows it again. It waits a little only, so that a
// note never turns up by a later showing.
class NoteOnActivation : public QObject {
  public:
    NoteOnActivation(TStringGrid* grid, QString note)
        : QObject(grid->window()), grid_(grid), note_(std::move(note)) {
        grid->window()->installEventFilter(this);
        QTimer::singleShot(2000, this, [this] { deleteLater(); });
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            // After the focus comes back too, which also takes tooltips away.
            QTimer::singleShot(0, this, [this] {
                if (grid_) NoteAtCurrent(grid_, note_);
            });
        }
        return false;
    }

  private:
    QPointer<TStringGrid> grid_;
    QString note_;
};

// The import itself; the note, shown.
QString Import(TStringGrid* grid, const QString& path) {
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
    return grid->PasteText(csv.block, 1, row);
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
    const QString note = Import(grid, path);
    if (!note.isEmpty() && !grid->window()->isActiveWindow()) new NoteOnActivation(grid, note);
    return note;
}

// The film table as a Qt item model: row 0 and column 0 become the headers.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid/PastePlan.h"
#include "model/FilmTable.h"
#include "model/TableChange.h"

namespace table {
class TableStep;
}

// Owns the one film table and its history. Model row r and column c show
// table cell (c + 1, r + 1); the header row and the number column are
// header data. The entry points Qt calls (data, setData, headerData, flags)
// never throw: a failure gives an empty answer and one error report after
// the event. The table's steps (model/TableHistory.h) tell it of each part
// of their change, which it passes on to the views.
class FilmGridModel : public QAbstractTableModel, private table::TableListener {
    Q_OBJECT

  public:
    // Characters of a cell the grid draws: more than the widest column shows.
    static constexpr int kDisplayChars = 1024;
    // Characters of a cell its tooltip shows.
    static constexpr int kToolTipChars = 2000;

    // A model over a table in its constructed state (no header texts yet).
    explicit FilmGridModel(QObject* parent = nullptr);

    // The table itself, for reading and saving.
    const table::FilmTable& Table() const { return table_; }

    // A cell as text; empty outside the table.
    QString Cells(int col, int row) const;
    // Writes a cell; false when the text holds a character the file cannot.
    bool SetCells(int col, int row, const QString& text);
    // Rows including the header row.
    int RowCount() const { return table_.RowCount(); }
    // Grows or shrinks the table at its end (at least 2 rows).
    void SetRowCount(int n);
    // Always 7.
    int ColCount() const { return table_.ColCount(); }

    // Header texts and the first row number.
    void Initialise();
    // Appends a numbered empty row; nothing at the row limit.
    void AddRow();
    // Appends `count` numbered empty rows in one insertion; fewer when the
    // row limit comes first. Returns how many were added.
    int AddRows(int count);
    // Drops the last `count` rows in one removal; row 1 always stays.
    void DropLastRows(int count);
    // Writes a cell's Windows-1251 bytes as they are (the table drops CR, LF
    // and Ctrl+Z), telling the views as SetCells does.
    void SetCellBytes(int col, int row, std::string_view bytes);
    // A view's edit of film field `index` as Windows-1251 bytes, which an
    // editor made fit already: setData without decoding and encoding a
    // text of megabytes, whose bytes the table then keeps as they are.
    // False outside the film fields or when the bytes hold CR, LF or Ctrl+Z.
    bool SetEditedBytes(const QModelIndex& index, std::string after);
    // The history of edits, added rows, pastes, removed rows and sorts
    // (Ctrl+Z, Ctrl+Y): every view's edit (setData, SetEditedBytes) is
    // recorded in it as it is made. Loading or resetting the table empties
    // it.
    QUndoStack* History() const { return history_; }
    // Appends a numbered row as one step of the history; false at the row
    // limit, where nothing is added.
    bool AddRowAsStep();
    // The paste of `text` from film field (`col`, `row`), worked out and its
    // rows made aside in the table (see PlanPaste); nothing shows yet.
    PastePlan PlanPasteAt(std::u16string_view text, int col, int row, bool rowsAddable);
    // The same for the clipboard's UTF-8 bytes, read without a UTF-16 copy.
    PastePlan PlanPasteUtf8At(std::string_view utf8, int col, int row, bool rowsAddable);
    // Appends `added` rows and puts `after` (rows made aside, changing
    // `width` fields from `col`) from `row` on, as one step of the history.
    void PasteAsStep(int col, int row, int width, std::vector<table::FilmTable::RowState> after,
                     int added);
    // Sorts the rows by film field column `col` (1 to 6) as one step of the
    // history; the number column stays 1, 2, ... (the numbers are places).
    void SortAsStep(int col, bool descending);
    // Removes data rows `rows` (in any order; a row named twice goes once) as
    // one step of the history: the rows below move up and the numbers stay
    // 1, 2, ... A list always has a row, so removing every row leaves one
    // empty row.
    void DeleteRowsAsStep(std::vector<int> rows);
    // The column of the last sort (1 to 6) and whether it went down; 0 when
    // the rows are in no sorted order the list knows of.
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return sortDescending_; }
    // The order the rows shown by ShowOnly keep.
    enum class ShownOrder {
        // The table's: the rows are given ascending, and after a sort they
        // are shown in its order (the find box's "только совпадающие
        // строки").
        kTable,
        // Their own, as given: a sort moves each film to its new place and
        // it stays where it was in the view; a film deleted leaves its
        // place, and undoing the deletion puts it back there (the repeats,
        // grouped).
        kOwn,
    };
    // Shows only the data rows `rows` (each once; others hidden); model row
    // r is then table row rows[r]. Every row is still in the table and is
    // saved. Rows added are shown, after those shown.
    void ShowOnly(std::vector<int> rows, ShownOrder order = ShownOrder::kTable);
    // Shows every row again.
    void ShowAll();
    // Whether every row is shown.
    bool ShowsAll() const { return !filtered_; }
    // The table row model row `row` shows.
    int TableRow(int row) const {
        return filtered_ ? shown_[static_cast<std::size_t>(row)] : row + 1;
    }
    // The model row showing table row `row`; -1 when it is hidden or there
    // is none.
    int ModelRow(int row) const;
    // Lowers the table's row limit (for tests).
    void LowerRowLimit(int maxDataRows) { table_.LowerRowLimit(maxDataRows); }
    // The Windows-1251 bytes of the film field a view shows at `index`;
    // empty for an index that is none of this model's cells.
    std::string_view CellAt(const QModelIndex& index) const;
    // Back to the initial state.
    void Reset();
    // Runs `fill` on the table inside one model reset and returns its result:
    // the way LoadFile goes, public for tests that fill the table from bytes.
    bool Load(const std::function<bool(table::FilmTable&)>& fill);
    // Fills the table, which must be in its initial state (as after Reset),
    // from the film file at `path` (in the file system's bytes), inside one
    // model reset. Throws table::InOutError when the file cannot be opened;
    // false when reading broke off later (a read error, memory running out),
    // the rows read until then kept. Which file the list came from is the
    // table window's document's to know (Load with ListDocument::Load).
    bool LoadFile(const std::string& path);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // The text of the top-left cell may have changed.
    void cornerChanged();
    // The rows are now sorted by `col` (1 to 6), or in no known order (0).
    void sortedChanged(int col, bool descending);

  private:
    // What the views are told of each part of a change of the table.
    void Changing(const table::TableChange& change) override;
    void Changed(const table::TableChange& change) override;
    void Failed(const table::TableChange& change) override;
    // This model as the listener the table's steps tell.
    table::TableListener& Views() { return *this; }

    bool IsCell(const QModelIndex& index) const;
    // Runs `change` on the table inside one model reset.
    void InModelReset(const std::function<void()>& change);
    // Does `step` and records it in the history.
    void DoAsStep(std::unique_ptr<table::TableStep> step);
    // Marks the rows as sorted by `col` (0 for none), for the heading's arrow.
    void SetSorted(int col, bool descending);
    // The first model row showing table row `row` or one below it, while
    // the rows shown are in the table's order.
    int ShownFrom(int row) const;
    // The parts of a change while the rows shown keep their own order.
    void ChangedInOwnOrder(const table::TableChange& change);
    // Rows added shown: those a deletion's record names where they were,
    // any others after the rows shown.
    void ShowAdded(int first, int count);
    // Shown rows from table row `first` on hidden, and recorded.
    void HideDropped(int first);
    // The rows shown back to none, in the table's order.
    void ClearShown();

    table::FilmTable table_;
    QUndoStack* history_;
    int sortColumn_ = 0;
    bool sortDescending_ = false;
    // The table rows shown, while only some are: ascending, or in their own
    // order.
    std::vector<int> shown_;
    bool filtered_ = false;
    bool ownOrder_ = false;
    // In their own order, the model row of each table row (-1 for none),
    // made again when asked for after the rows shown changed.
    mutable std::vector<int> modelRowOf_;
    mutable bool modelRowsStale_ = true;
    // A shown row a deletion took, in its own order: its place among the
    // rows shown before, and the table row it had as it went.
    struct Gone {
        std::size_t at;
        int row;
    };
    // The deletions' records, the latest last: undoing the latest adds its
    // rows again, which then go back to their places.
    std::vector<std::vector<Gone>> gone_;
    // The rows shown once the rows being reordered are.
    std::vector<int> reordered_;
};

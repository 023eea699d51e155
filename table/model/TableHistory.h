// The steps of a film table's history: a film field edited, rows added, a
// block pasted, rows removed, the rows sorted. A step keeps the records of
// the rows it changed (FilmTable::RowState, 11 bytes a row) and row orders,
// never their text: the table keeps every field's bytes where they are until
// it is loaded or reset, which ends its history.
#pragma once

#include <string>
#include <vector>

#include "model/FilmTable.h"
#include "model/TableChange.h"

namespace table {

// One step, made and done once (Redo), then undone and redone in turn, each
// time over the table it was made in, as that table was left by the step or
// by its undoing. Whoever shows the table hears of every part of it.
class TableStep {
  public:
    virtual ~TableStep() = default;
    // Puts the table back as it was before the step.
    virtual void Undo(FilmTable& table, TableListener& views) const = 0;
    // Does the step: the first time, or again after Undo.
    virtual void Redo(FilmTable& table, TableListener& views) const = 0;
};

// One film field's edit: its row's record before and after.
class CellEditStep final : public TableStep {
  public:
    // The edit of film field (`col`, `row`) to `bytes`, made aside in
    // `table` (FilmTable::StageField, which takes a long text's bytes as
    // they are); nothing shows until Redo. Throws as StageField:
    // std::invalid_argument when `bytes` hold CR, LF or Ctrl+Z.
    CellEditStep(FilmTable& table, int col, int row, std::string bytes);
    void Undo(FilmTable& table, TableListener& views) const override;
    void Redo(FilmTable& table, TableListener& views) const override;

    // The field edited.
    int Col() const { return col_; }
    int Row() const { return row_; }

  private:
    int col_;
    int row_;
    FilmTable::RowState before_;
    FilmTable::RowState after_;
};

// Numbered empty rows appended; undone by dropping them.
class AddRowsStep final : public TableStep {
  public:
    // `count` rows to append to `table`, fewer when its row limit comes
    // first.
    AddRowsStep(const FilmTable& table, int count);
    void Undo(FilmTable& table, TableListener& views) const override;
    void Redo(FilmTable& table, TableListener& views) const override;

    // How many rows the step appends.
    int Count() const { return count_; }

  private:
    int count_;
};

// A pasted block: the rows it wrote, as they were and as they became, and
// how many rows it appended first, so that a paste of a million rows costs
// its history a few bytes a row.
class PasteStep final : public TableStep {
  public:
    // A paste into `table` of `after` (rows made aside, changing `width`
    // fields from `col`) from `row` on, after `added` rows are appended.
    // Throws std::bad_alloc with nothing done.
    PasteStep(const FilmTable& table, int col, int row, int width,
              std::vector<FilmTable::RowState> after, int added);
    void Undo(FilmTable& table, TableListener& views) const override;
    void Redo(FilmTable& table, TableListener& views) const override;

  private:
    int col_;
    int row_;
    int width_;
    int added_;
    std::vector<FilmTable::RowState> before_;
    std::vector<FilmTable::RowState> after_;
};

// Rows removed from anywhere in the list, those below moving up: undone by
// putting them back in their places with their fields. Removing every row
// leaves one empty row, as a list always has one.
class DeleteRowsStep final : public TableStep {
  public:
    // The removal of data rows `rows` of `table`, ascending, each once
    // (else std::invalid_argument). Throws std::bad_alloc with nothing done.
    DeleteRowsStep(FilmTable& table, std::vector<int> rows);
    void Undo(FilmTable& table, TableListener& views) const override;
    void Redo(FilmTable& table, TableListener& views) const override;

  private:
    std::vector<int> rows_;
    int dataRows_;
    std::vector<FilmTable::RowState> states_;
    // The one row left when every row goes.
    FilmTable::RowState empty_{};
};

// The rows sorted: undone by putting each row back in its place.
class SortStep final : public TableStep {
  public:
    // The order a sort is known by: a film field's column (1 to 6), or 0
    // for rows in no sorted order.
    struct Key {
        int col = 0;
        bool descending = false;
    };
    // Row order[i] goes to place i + 1; the rows were in the order of
    // `before` and are then in that of `after`.
    SortStep(std::vector<int> order, Key before, Key after);
    void Undo(FilmTable& table, TableListener& views) const override;
    void Redo(FilmTable& table, TableListener& views) const override;

  private:
    std::vector<int> order_;
    Key before_;
    Key after_;
};

}  // namespace table

// The steps of the film table's history, which FilmGridModel keeps and
// records: a cell edit, an added row, a paste, a sort and removed rows, each
// undone and redone as one.
#pragma once

#include <QUndoCommand>
#include <string>
#include <vector>

#include "model/FilmTable.h"

class FilmGridModel;

// A step recorded after its change was done: the push's redo does nothing,
// so a change that failed halfway is never recorded.
class RecordedStep : public QUndoCommand {
  public:
    void redo() final;

  protected:
    // Does the change again after an undo.
    virtual void Redo() = 0;

  private:
    bool pushed_ = false;
};

// One cell's committed edit.
class CellEditStep : public RecordedStep {
  public:
    // Cell (`col`, `row`) of `model` went from `before` to `after`.
    CellEditStep(FilmGridModel* model, int col, int row, std::string before, std::string after);
    void undo() override;

  protected:
    void Redo() override;

  private:
    FilmGridModel* model_;
    int col_;
    int row_;
    std::string before_;
    std::string after_;
};

// One numbered row added at the end; undoing it drops that row again.
class AddRowStep : public RecordedStep {
  public:
    // A row was added to `model`.
    explicit AddRowStep(FilmGridModel* model);
    void undo() override;

  protected:
    void Redo() override;

  private:
    FilmGridModel* model_;
};

// A pasted block: the rows it wrote, as they were and as they became, and
// the rows it appended. Rows are kept as the table's states of them, a few
// bytes each, so that a paste of a million rows costs its history little.
class PasteStep : public RecordedStep {
  public:
    // A paste from `row` on, changing `width` fields from `col`, after
    // `added` rows were appended; `before` holds the states of the rows
    // already there. Made before the paste, so that nothing is changed when
    // there is no memory for it.
    PasteStep(FilmGridModel* model, int col, int row, int width,
              std::vector<table::FilmTable::RowState> before, int added);
    // The rows as the paste left them, once it is done.
    void SetAfter(std::vector<table::FilmTable::RowState> after) { after_ = std::move(after); }
    void undo() override;

  protected:
    void Redo() override;

  private:
    FilmGridModel* model_;
    int col_;
    int row_;
    int width_;
    std::vector<table::FilmTable::RowState> before_;
    std::vector<table::FilmTable::RowState> after_;
    int added_;
};

// Rows removed from anywhere in the list: undone by putting them back in
// their places with their fields.
class DeleteRowsStep : public RecordedStep {
  public:
    // Data rows `rows` (ascending) of the `dataRows` there were, whose film
    // fields were `states`, were removed from `model`.
    DeleteRowsStep(FilmGridModel* model, std::vector<int> rows, int dataRows,
                   std::vector<table::FilmTable::RowState> states);
    void undo() override;

  protected:
    void Redo() override;

  private:
    FilmGridModel* model_;
    std::vector<int> rows_;
    int dataRows_;
    std::vector<table::FilmTable::RowState> states_;
};

// The rows sorted by a column: undone by putting each row back in its place.
class SortStep : public RecordedStep {
  public:
    // Row order[i] of `model` went to place i + 1; the rows were sorted by
    // `beforeCol` (0 for none) before and by `col` after.
    SortStep(FilmGridModel* model, std::vector<int> order, int beforeCol, bool beforeDescending,
             int col, bool descending);
    void undo() override;

  protected:
    void Redo() override;

  private:
    FilmGridModel* model_;
    std::vector<int> order_;
    int beforeCol_;
    bool beforeDescending_;
    int col_;
    bool descending_;
};

#include "grid/GridUndo.h"

#include "FilmOrder.h"
#include "grid/FilmGridModel.h"

void RecordedStep::redo() {
    // QUndoStack::push redoes a step at once; it is done already.
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    Redo();
}

CellEditStep::CellEditStep(FilmGridModel* model, int col, int row, std::string before,
                           std::string after)
    : model_(model), col_(col), row_(row), before_(std::move(before)), after_(std::move(after)) {}

void CellEditStep::undo() { model_->SetCellBytes(col_, row_, before_); }

void CellEditStep::Redo() { model_->SetCellBytes(col_, row_, after_); }

AddRowStep::AddRowStep(FilmGridModel* model) : model_(model) {}

void AddRowStep::undo() { model_->DropLastRows(1); }

void AddRowStep::Redo() { model_->AddRows(1); }

PasteStep::PasteStep(FilmGridModel* model, int col, int row, int width,
                     std::vector<table::FilmTable::RowState> before, int added)
    : model_(model),
      col_(col),
      row_(row),
      width_(width),
      before_(std::move(before)),
      added_(added) {}

void PasteStep::undo() {
    model_->PutRowStates(col_, row_, width_, before_);
    model_->DropLastRows(added_);
}

void PasteStep::Redo() {
    model_->AddRows(added_);
    model_->PutRowStates(col_, row_, width_, after_);
}

DeleteRowsStep::DeleteRowsStep(FilmGridModel* model, std::vector<int> rows, int dataRows,
                               std::vector<table::FilmTable::RowState> states)
    : model_(model), rows_(std::move(rows)), dataRows_(dataRows), states_(std::move(states)) {}

void DeleteRowsStep::undo() { model_->RestoreRows(rows_, dataRows_, states_); }

void DeleteRowsStep::Redo() { model_->DropRows(rows_, dataRows_); }

SortStep::SortStep(FilmGridModel* model, std::vector<int> order, int beforeCol,
                   bool beforeDescending, int col, bool descending)
    : model_(model),
      order_(std::move(order)),
      beforeCol_(beforeCol),
      beforeDescending_(beforeDescending),
      col_(col),
      descending_(descending) {}

void SortStep::undo() {
    // The row now at place i + 1 came from order_[i]: it goes back there.
    model_->ReorderRows(table::InvertedOrder(order_));
    model_->SetSorted(beforeCol_, beforeDescending_);
}

void SortStep::Redo() {
    model_->ReorderRows(order_);
    model_->SetSorted(col_, descending_);
}

// The film table's history as Qt's undo stack keeps it (FilmGridModel's
// History()): each command holds one of the table's own steps
// (model/TableHistory.h), an edit, added rows, a paste, removed rows or a
// sort, and applies it to the table, telling the views.
#pragma once

#include <QUndoCommand>
#include <memory>

#include "model/TableHistory.h"

// One step of the table's history on Qt's undo stack, recorded after it was
// done: the push's redo does nothing, so a change that failed halfway is
// never recorded.
class GridStep final : public QUndoCommand {
  public:
    // `step` of `table`, whose parts `views` hear of.
    GridStep(std::unique_ptr<const table::TableStep> step, table::FilmTable& table,
             table::TableListener& views);
    // Does the step for the first time, before it is pushed.
    void Do() { step_->Redo(table_, views_); }
    void undo() override;
    void redo() override;

  private:
    std::unique_ptr<const table::TableStep> step_;
    table::FilmTable& table_;
    table::TableListener& views_;
    bool pushed_ = false;
};

#include "grid/GridUndo.h"

GridStep::GridStep(std::unique_ptr<const table::TableStep> step, table::FilmTable& table,
                   table::TableListener& views)
    : step_(std::move(step)), table_(table), views_(views) {}

void GridStep::undo() { step_->Undo(table_, views_); }

void GridStep::redo() {
    // QUndoStack::push redoes a step at once; it is done already.
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    step_->Redo(table_, views_);
}

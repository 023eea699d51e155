#include "model/TableHistory.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace table {
namespace {

using Kind = TableChange::Kind;

// The parts every step is made of, each told to the views.

void PutRows(FilmTable& table, TableListener& views, int row, int col, int width,
             const std::vector<FilmTable::RowState>& states) {
    if (states.empty()) return;
    TableChange part{Kind::Fields, row, int(states.size()), col, width};
    ChangeTold(views, part, [&] { table.PutRows(row, states); });
}

void AddRows(FilmTable& table, TableListener& views, int count) {
    if (count <= 0) return;
    // Room first: past the row limit, or without memory, nothing changes
    // and no view hears of rows to come.
    table.ReserveRows(std::size_t(count));
    TableChange part{Kind::RowsAdded, table.RowCount(), count};
    ChangeTold(views, part, [&] { table.AddRows(count); });
}

void DropLastRows(FilmTable& table, TableListener& views, int count) {
    // Row 1 always stays.
    count = std::min(count, table.RowCount() - 2);
    if (count <= 0) return;
    TableChange part{Kind::RowsDropped, table.RowCount() - count, count};
    ChangeTold(views, part, [&] { table.SetRowCount(table.RowCount() - count); });
}

void Reorder(FilmTable& table, TableListener& views, const std::vector<int>& order) {
    TableChange part{Kind::Reordered};
    part.order = &order;
    ChangeTold(views, part, [&] { table.ReorderRows(order); });
}

void Sorted(TableListener& views, const SortStep::Key& key) {
    TableChange part{Kind::Sorted};
    part.col = key.col;
    part.descending = key.descending;
    ChangeTold(views, part, [] {});
}

// The order that undoes `order`: where each row went, it comes back from.
// FilmTable::ReorderRows checks the rest of what makes an order.
std::vector<int> Inverted(const std::vector<int>& order) {
    std::vector<int> back(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] < 1 || std::size_t(order[i]) > order.size()) {
            throw std::invalid_argument("the order names a row that is not there");
        }
        back[std::size_t(order[i] - 1)] = int(i) + 1;
    }
    return back;
}

// The order putting the data rows but `rows` first, as they are, and then
// `rows`, ascending: what dropping `rows.size()` rows from the end leaves is
// the list without them.
std::vector<int> RowsToEnd(int dataRows, const std::vector<int>& rows) {
    std::vector<int> order;
    order.reserve(std::size_t(dataRows));
    std::size_t next = 0;
    for (int r = 1; r <= dataRows; ++r) {
        if (next < rows.size() && rows[next] == r) {
            ++next;
        } else {
            order.push_back(r);
        }
    }
    order.insert(order.end(), rows.begin(), rows.end());
    return order;
}

}  // namespace

CellEditStep::CellEditStep(FilmTable& table, int col, int row, std::string bytes)
    : col_(col),
      row_(row),
      before_(table.RowStates(row, 1).front()),
      after_(table.StageField(row, col, std::move(bytes))) {}

void CellEditStep::Undo(FilmTable& table, TableListener& views) const {
    PutRows(table, views, row_, col_, 1, {before_});
}

void CellEditStep::Redo(FilmTable& table, TableListener& views) const {
    PutRows(table, views, row_, col_, 1, {after_});
}

AddRowsStep::AddRowsStep(const FilmTable& table, int count)
    : count_(std::clamp(count, 0, table.MaxDataRows() - (table.RowCount() - 1))) {}

void AddRowsStep::Undo(FilmTable& table, TableListener& views) const {
    DropLastRows(table, views, count_);
}

void AddRowsStep::Redo(FilmTable& table, TableListener& views) const {
    AddRows(table, views, count_);
}

PasteStep::PasteStep(const FilmTable& table, int col, int row, int width,
                     std::vector<FilmTable::RowState> after, int added)
    : col_(col), row_(row), width_(width), added_(added), after_(std::move(after)) {
    // What the rows there hold is kept as their records: the table never
    // drops the text they lead to.
    const int there = std::clamp(table.RowCount() - row, 0, int(after_.size()));
    before_ = table.RowStates(row, there);
}

void PasteStep::Undo(FilmTable& table, TableListener& views) const {
    PutRows(table, views, row_, col_, width_, before_);
    DropLastRows(table, views, added_);
}

void PasteStep::Redo(FilmTable& table, TableListener& views) const {
    AddRows(table, views, added_);
    PutRows(table, views, row_, col_, width_, after_);
}

DeleteRowsStep::DeleteRowsStep(FilmTable& table, std::vector<int> rows)
    : rows_(std::move(rows)), dataRows_(table.RowCount() - 1) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i] < 1 || rows_[i] > dataRows_ || (i > 0 && rows_[i] <= rows_[i - 1])) {
            throw std::invalid_argument("the rows to remove are not ascending rows of the table");
        }
    }
    // The rows' fields are kept as their records, a run of rows at a time.
    states_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size();) {
        std::size_t run = 1;
        while (i + run < rows_.size() && rows_[i + run] == rows_[i] + int(run)) ++run;
        const std::vector<FilmTable::RowState> states = table.RowStates(rows_[i], int(run));
        states_.insert(states_.end(), states.begin(), states.end());
        i += run;
    }
    if (!rows_.empty() && int(rows_.size()) == dataRows_) {
        const std::string_view none[FilmTable::kFieldCount] = {};
        empty_ = table.StageRow(1, 1, none, FilmTable::kFieldCount);
    }
}

void DeleteRowsStep::Redo(FilmTable& table, TableListener& views) const {
    if (rows_.empty()) return;
    const int kept = dataRows_ - int(rows_.size());
    if (kept == 0) {
        // The one row left becomes empty, as a new list's is.
        DropLastRows(table, views, dataRows_ - 1);
        PutRows(table, views, 1, 1, FilmTable::kFieldCount, {empty_});
        return;
    }
    Reorder(table, views, RowsToEnd(dataRows_, rows_));
    DropLastRows(table, views, int(rows_.size()));
}

void DeleteRowsStep::Undo(FilmTable& table, TableListener& views) const {
    if (rows_.empty()) return;
    const int kept = dataRows_ - int(rows_.size());
    AddRows(table, views, dataRows_ - (table.RowCount() - 1));
    PutRows(table, views, kept + 1, 1, FilmTable::kFieldCount, states_);
    if (kept > 0) Reorder(table, views, Inverted(RowsToEnd(dataRows_, rows_)));
}

SortStep::SortStep(std::vector<int> order, Key before, Key after)
    : order_(std::move(order)), before_(before), after_(after) {}

void SortStep::Undo(FilmTable& table, TableListener& views) const {
    // The row now at place i + 1 came from order_[i]: it goes back there.
    Reorder(table, views, Inverted(order_));
    Sorted(views, before_);
}

void SortStep::Redo(FilmTable& table, TableListener& views) const {
    Reorder(table, views, order_);
    Sorted(views, after_);
}

}  // namespace table

// What a step of the table's history changes, part by part, told to whoever
// shows the table: just before each part, so that a view can make ready,
// and just after it.
#pragma once

#include <vector>

namespace table {

// One part of a step's change to a film table.
struct TableChange {
    enum class Kind {
        // Film fields `col` to `col + width - 1` of data rows `row` to
        // `row + count - 1` were written (a width of 0: fields no view
        // shows yet).
        Fields,
        // `count` rows were appended, the first of them data row `row`.
        RowsAdded,
        // The last `count` data rows, from data row `row` on, were dropped.
        RowsDropped,
        // Data row (*order)[i] went to place i + 1.
        Reordered,
        // The rows are now in the order of film field `col` (1 to 6),
        // descending or not, or in no order a sort made (0); the table
        // itself is as it was.
        Sorted,
    };
    Kind kind = Kind::Fields;
    int row = 0;
    int count = 0;
    int col = 0;
    int width = 0;
    bool descending = false;
    // For Reordered; valid while the listener is told.
    const std::vector<int>* order = nullptr;
};

// Told of each part of a step's change. Changing comes just before the table
// changes; when it throws, nothing changes. Then comes Changed, or Failed
// when the change could not be made (running out of memory) and the table
// is as it was before Changing; rows added or dropped never fail.
class TableListener {
  public:
    virtual void Changing(const TableChange& change) = 0;
    virtual void Changed(const TableChange& change) = 0;
    virtual void Failed(const TableChange& change) = 0;

  protected:
    ~TableListener() = default;
};

// Runs `change`, which makes `part` of a step in the table, telling `views`
// before and after.
template <typename Change>
void ChangeTold(TableListener& views, const TableChange& part, Change&& change) {
    views.Changing(part);
    try {
        change();
    } catch (...) {
        views.Failed(part);
        throw;
    }
    views.Changed(part);
}

}  // namespace table

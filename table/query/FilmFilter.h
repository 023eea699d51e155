// The rows of a list that a search matches, for showing only those.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "model/FilmTable.h"
#include "query/FilmFind.h"

namespace table {

// The data rows of `table` (1 to RowCount() - 1), in order, with at least one
// film field that `find` matches; none when it can match nothing.
std::vector<int> MatchingRows(const FilmTable& table, const FilmFind& find);

// Of `among` (data rows of `table`), in their order, those with a film field
// that `find` matches: when a query grows, the rows the shorter one kept are
// the only ones the longer one can keep.
std::vector<int> MatchingRowsAmong(const FilmTable& table, const FilmFind& find,
                                   std::span<const int> among);

// A filter run in slices, so that a window can take its keys between them:
// the same rows as MatchingRows (or MatchingRowsAmong), found a slice at a
// time. The table must not change while it runs.
class FilterScan {
  public:
    // A scan of every data row of `table`.
    FilterScan(const FilmTable& table, const FilmFind& find);
    // A scan of `among` only; it keeps its own copy.
    FilterScan(const FilmTable& table, const FilmFind& find, std::vector<int> among);

    // Searches up to `rows` rows more; true once every row was searched.
    bool Step(std::size_t rows);
    // Whether every row was searched.
    bool Done() const { return next_ >= count_; }
    // The rows found so far, in order; taken away.
    std::vector<int> Take() { return std::move(found_); }

  private:
    int RowAt(std::size_t i) const { return narrowing_ ? among_[i] : int(i) + 1; }

    const FilmTable& table_;
    const FilmFind& find_;
    std::vector<int> among_;
    bool narrowing_ = false;
    std::size_t count_ = 0, next_ = 0;
    std::vector<int> found_;
};

}  // namespace table

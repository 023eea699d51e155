// The order of film fields when a list is sorted by a column.
#pragma once

#include <cstddef>
#include <vector>

#include "model/FilmTable.h"

namespace table {

// The data rows of `table` (1 to RowCount() - 1) in the order of column
// `col` (1 to 6), CompareFilmFields' (text/Collation.h): ascending, or with
// `descending` the other way round, empty fields last either way. Rows that
// compare equal keep their order (the sort is stable). Element i is the row
// that goes to place i + 1.
std::vector<int> SortedRowOrder(const FilmTable& table, int col, bool descending);

// The threads a sort of `rows` rows works with (SortedRowOrder): one for
// each 8,192 rows (one for a shorter list), at most one for each CPU this
// process may run on (its affinity, as `taskset` sets it, not the machine's
// count) and at most 8.
int SortThreads(std::size_t rows);

// The order that puts rows sorted by `order` (row order[i] at place i + 1)
// back where they were: the place each row went to. Throws std::out_of_range
// when `order` names a row outside 1 to order.size().
std::vector<int> InvertedOrder(const std::vector<int>& order);

}  // namespace table

// The rows of a list that a search matches, for showing only those.
#pragma once

#include <vector>

#include "FilmFind.h"
#include "FilmTable.h"

namespace table {

// The data rows of `table` (1 to RowCount() - 1), in order, with at least one
// film field that `find` matches; none when it can match nothing.
std::vector<int> MatchingRows(const FilmTable& table, const FilmFind& find);

}  // namespace table

#include "query/FilmFilter.h"

#include <algorithm>

namespace table {

FilterScan::FilterScan(const FilmTable& table, const FilmFind& find)
    : table_(table), find_(find), count_(find.CanMatch() ? std::size_t(table.RowCount() - 1) : 0) {}

FilterScan::FilterScan(const FilmTable& table, const FilmFind& find, std::vector<int> among)
    : table_(table),
      find_(find),
      among_(std::move(among)),
      narrowing_(true),
      count_(find.CanMatch() ? among_.size() : 0) {}

bool FilterScan::Step(std::size_t rows) {
    const std::size_t end = std::min(count_, next_ + rows);
    FilmTable::Fields fields;
    for (; next_ < end; ++next_) {
        const int row = RowAt(next_);
        // A row kept as its file's lines is searched whole, in one pass, as
        // find does; one assembled from edits field by field.
        const std::string_view lines = table_.RowLines(row);
        bool holds = false;
        if (lines.data()) {
            holds = find_.MatchesRowLines(lines);
        } else {
            table_.RowFields(row, fields);
            holds = std::any_of(fields.begin(), fields.end(),
                                [&](std::string_view f) { return find_.Matches(f); });
        }
        if (holds) found_.push_back(row);
    }
    return Done();
}

std::vector<int> MatchingRows(const FilmTable& table, const FilmFind& find) {
    FilterScan scan(table, find);
    scan.Step(std::size_t(-1) / 2);
    return scan.Take();
}

std::vector<int> MatchingRowsAmong(const FilmTable& table, const FilmFind& find,
                                   std::span<const int> among) {
    FilterScan scan(table, find, std::vector<int>(among.begin(), among.end()));
    scan.Step(std::size_t(-1) / 2);
    return scan.Take();
}

}  // namespace table

/*
 * Reads each data row's fields in turn and tries the search on them until one matches.
 */
#include "FilmFilter.h"

namespace table {

std::vector<int> MatchingRows(const FilmTable& table, const FilmFind& find) {
    std::vector<int> rows;
    if (!find.CanMatch()) return rows;
    FilmTable::Fields fields;
    for (int r = 1; r < table.RowCount(); ++r) {
        table.RowFields(r, fields);
        for (const std::string_view field : fields) {
            if (find.Matches(field)) {
                rows.push_back(r);
                // Going on could add the same row twice.
                break;
            }
        }
    }
    return rows;
}

}  // namespace table

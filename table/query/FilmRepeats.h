// The films of a list that are there more than once: the same title and year.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/FilmTable.h"

namespace table {

// The groups of films entered twice or more. Two films are one film when
// their titles and their years read the same ignoring case, "ё" against
// "е", spaces (space, tab, no-break space) at either end and how many
// spaces stand between words. A film without a title is no one's repeat,
// whatever its year: the blank rows of a list being typed are not films
// yet. A film without a year is one with another of the same title and no
// year either.
struct FilmRepeats {
    // The data rows of every group, a group after another: the groups in
    // the order of their first rows, each group's rows ascending.
    std::vector<int> rows;
    // Where each group starts in `rows`, ascending; as many as there are
    // groups.
    std::vector<std::size_t> groupStarts;

    // How many groups there are.
    std::size_t Groups() const { return groupStarts.size(); }
    // How many films the groups hold together.
    std::size_t Films() const { return rows.size(); }
};

// The repeats among the data rows of `table`. Throws std::bad_alloc.
FilmRepeats FindRepeats(const FilmTable& table);

// A hash of what a title and a year are compared as (folded, spaces
// trimmed and made single, the two joined by LF).
using RepeatHash = std::uint64_t (*)(std::string_view key);
// FindRepeats with the keys hashed by `hash`: a test's poor hash makes keys
// meet that differ, which must still be told apart.
FilmRepeats FindRepeats(const FilmTable& table, RepeatHash hash);

}  // namespace table

// The rows of a list that a search matches, for showing only those.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "model/FilmTable.h"
#include "query/FilmFind.h"

namespace table {

class Crew;

// How many rows a thread of the filter takes at the least, and the most
// threads it takes: a search of fewer rows stays on the calling thread.
inline constexpr std::size_t kFilterRowsAPart = 8192;
inline constexpr int kFilterThreads = 8;

// The data rows of `table` (1 to RowCount() - 1), in order, with at least one
// film field that `find` matches; none when it can match nothing.
// A long list is searched in parts on up to `most` threads, one a
// `rowsAPart` rows (ThreadsFor), the rows each part keeps joined in order.
std::vector<int> MatchingRows(const FilmTable& table, const FilmFind& find,
                              int most = kFilterThreads, std::size_t rowsAPart = kFilterRowsAPart);

// Of `among` (data rows of `table`), in their order, those with a film field
// that `find` matches: when a query grows, the rows the shorter one kept are
// the only ones the longer one can keep.
std::vector<int> MatchingRowsAmong(const FilmTable& table, const FilmFind& find,
                                   std::span<const int> among, int most = kFilterThreads,
                                   std::size_t rowsAPart = kFilterRowsAPart);

// A filter run in slices, so that a window can take its keys between them:
// the same rows as MatchingRows (or MatchingRowsAmong), found a slice at a
// time, a long slice in parts on a few threads as MatchingRows does. The
// table must not change while it runs.
class FilterScan {
  public:
    // A scan of every data row of `table`.
    FilterScan(const FilmTable& table, const FilmFind& find, int most = kFilterThreads,
               std::size_t rowsAPart = kFilterRowsAPart);
    // A scan of `among` only; it keeps its own copy.
    FilterScan(const FilmTable& table, const FilmFind& find, std::vector<int> among,
               int most = kFilterThreads, std::size_t rowsAPart = kFilterRowsAPart);
    ~FilterScan();
    FilterScan(const FilterScan&) = delete;
    FilterScan& operator=(const FilterScan&) = delete;

    // Searches up to `rows` rows more; true once every row was searched.
    bool Step(std::size_t rows);
    // Whether every row was searched.
    bool Done() const { return next_ >= count_; }
    // The rows found so far, in order; taken away.
    std::vector<int> Take() { return std::move(found_); }

  private:
    int RowAt(std::size_t i) const { return narrowing_ ? among_[i] : int(i) + 1; }
    // Appends to `out` the rows of [lo, hi) (indexes into the scan) that hold
    // a match, in order.
    void Search(std::size_t lo, std::size_t hi, std::vector<int>& out) const;

    const FilmTable& table_;
    const FilmFind& find_;
    std::vector<int> among_;
    bool narrowing_ = false;
    std::size_t count_ = 0, next_ = 0;
    std::vector<int> found_;
    int most_;
    std::size_t rowsAPart_;
    // Started on the first slice long enough for more than one thread, and
    // kept for the next slices; a part's rows until they are joined.
    std::unique_ptr<Crew> crew_;
    int asked_ = 1;
    std::vector<std::vector<int>> parts_;
};

}  // namespace table

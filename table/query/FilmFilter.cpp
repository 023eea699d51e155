#include "query/FilmFilter.h"

#include <algorithm>

#include "query/Parallel.h"

namespace table {

FilterScan::FilterScan(const FilmTable& table, const FilmFind& find, int most,
                       std::size_t rowsAPart)
    : table_(table),
      find_(find),
      count_(find.CanMatch() ? std::size_t(table.RowCount() - 1) : 0),
      most_(most),
      rowsAPart_(rowsAPart) {}

FilterScan::FilterScan(const FilmTable& table, const FilmFind& find, std::vector<int> among,
                       int most, std::size_t rowsAPart)
    : table_(table),
      find_(find),
      among_(std::move(among)),
      narrowing_(true),
      count_(find.CanMatch() ? among_.size() : 0),
      most_(most),
      rowsAPart_(rowsAPart) {}

FilterScan::~FilterScan() = default;

void FilterScan::Search(std::size_t lo, std::size_t hi, std::vector<int>& out) const {
    // Only const members of the table and the find are used, neither of
    // which changes anything: parts may search at once.
    FilmTable::Fields fields;
    for (std::size_t i = lo; i < hi; ++i) {
        const int row = RowAt(i);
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
        if (holds) out.push_back(row);
    }
}

bool FilterScan::Step(std::size_t rows) {
    const std::size_t lo = next_;
    const std::size_t hi = lo + std::min(count_ - std::min(count_, lo), rows);
    const int parts = ThreadsFor(hi - lo, rowsAPart_, most_);
    if (parts <= 1) {
        Search(lo, hi, found_);
    } else {
        // The threads are kept from slice to slice: a window scans a long
        // list in many short slices, and starting threads for each would cost
        // much of what they save.
        // Asked again only for more threads than before: when the system
        // starts fewer, the crew it did start serves.
        if (parts > asked_) {
            crew_.reset();
            crew_ = std::make_unique<Crew>(parts);
            asked_ = parts;
        }
        const int used = std::min(parts, crew_->Size());
        parts_.resize(std::size_t(used));
        crew_->Run([&](int p) {
            if (p >= used) return;
            std::vector<int>& out = parts_[std::size_t(p)];
            out.clear();
            Search(PartStart(lo, hi, p, used), PartStart(lo, hi, p + 1, used), out);
        });
        std::size_t total = found_.size();
        for (const std::vector<int>& part : parts_) total += part.size();
        found_.reserve(total);
        for (const std::vector<int>& part : parts_) {
            found_.insert(found_.end(), part.begin(), part.end());
        }
    }
    next_ = hi;
    return Done();
}

std::vector<int> MatchingRows(const FilmTable& table, const FilmFind& find, int most,
                              std::size_t rowsAPart) {
    FilterScan scan(table, find, most, rowsAPart);
    scan.Step(std::size_t(-1) / 2);
    return scan.Take();
}

std::vector<int> MatchingRowsAmong(const FilmTable& table, const FilmFind& find,
                                   std::span<const int> among, int most, std::size_t rowsAPart) {
    FilterScan scan(table, find, std::vector<int>(among.begin(), among.end()), most, rowsAPart);
    scan.Step(std::size_t(-1) / 2);
    return scan.Take();
}

}  // namespace table

#include "query/FilmOrder.h"

#include <stdexcept>

#include "query/Parallel.h"
#include "query/RadixSort.h"

namespace table {

int SortThreads(std::size_t rows) {
    // Measured on 15 cores: a part of about 8,000 titles keeps a thread
    // busy well past what starting it costs (16k rows on two threads and
    // 25k on three already sort faster than on one; 100k on eight take
    // 0.4 times one's time), while parts of 4,000 gain little.
    constexpr std::size_t kRowsAPart = std::size_t{1} << 13;
    return ThreadsFor(rows, kRowsAPart, 8);
}

std::vector<int> SortedRowOrder(const FilmTable& table, int col, bool descending) {
    if (col < 1 || col >= FilmTable::kColCount) throw std::out_of_range("no film field column");
    const std::size_t rows = std::size_t(table.RowCount() - 1);
    std::vector<int> order(rows);
    const auto fields = [&table, col](int row) { return table.Cells(col, row); };
    RadixSortRows(fields, rows, descending, SortThreads(rows), order.data());
    return order;
}

std::vector<int> InvertedOrder(const std::vector<int>& order) {
    std::vector<int> place(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        place.at(std::size_t(order[i] - 1)) = int(i + 1);
    }
    return place;
}

}  // namespace table

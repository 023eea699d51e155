// The number column's usual texts: each row's own index in decimal, made on
// demand a thousand at a time in blocks that never move, so that a view of
// one lasts as a field's does.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace table {

// The decimal texts of row indexes. Cheap until asked: a list of millions of
// rows shown a screen at a time makes the blocks of the rows shown alone.
class RowNumbers {
  public:
    // The decimal text of `row` (0 or more); valid until Trim. Throws
    // std::bad_alloc.
    std::string_view Text(int row) const;
    // Frees every block but the first, as a list of a few rows needs.
    void Trim() noexcept;

  private:
    static constexpr int kBlock = 1024;
    static constexpr int kSlot = 10;  // digits of the largest int
    // Block b holds the texts of rows b * kBlock on, kSlot bytes each,
    // padded with '\0'.
    mutable std::unordered_map<int, std::string> blocks_;
};

}  // namespace table

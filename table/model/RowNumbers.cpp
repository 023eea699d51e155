#include "model/RowNumbers.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace table {

std::string_view RowNumbers::Text(int row) const {
    const int block = row / kBlock;
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        std::string slots(std::size_t{kBlock} * kSlot, '\0');
        for (std::size_t i = 0; i < kBlock; ++i) {
            const std::string digits = std::to_string(std::size_t(block) * kBlock + i);
            std::copy(digits.begin(), digits.end(), slots.data() + i * kSlot);
        }
        it = blocks_.emplace(block, std::move(slots)).first;
    }
    const char* slot = it->second.data() + std::size_t(row % kBlock) * kSlot;
    std::size_t len = 0;
    while (len < kSlot && slot[len] != '\0') ++len;
    return {slot, len};
}

void RowNumbers::Trim() noexcept {
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        it = (it->first == 0) ? std::next(it) : blocks_.erase(it);
    }
}

}  // namespace table

#include "model/TextArena.h"

#include <algorithm>

namespace table {
namespace {

// Blocks start small, so that a few edits of a short list cost little, and
// double up to a size that keeps the waste at a block's end small against
// a paste of millions of rows.
constexpr std::size_t kFirstBlock = std::size_t{16} << 10;
constexpr std::size_t kLargestBlock = std::size_t{64} << 20;

}  // namespace

void TextArena::Clear(std::uint64_t base) noexcept {
    blocks_.clear();
    blocks_.shrink_to_fit();
    next_ = base;
}

char* TextArena::Allocate(std::size_t n, std::uint64_t& address) {
    if (!blocks_.empty()) {
        Block& last = blocks_.back();
        if (last.size - last.used >= n) {
            address = last.base + last.used;
            char* p = last.data.get() + last.used;
            last.used += n;
            return p;
        }
    }
    const std::size_t grown =
        blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, blocks_.back().size * 2);
    const std::size_t size = std::max(n, grown);
    blocks_.reserve(blocks_.size() + 1);
    Block block;
    block.data.reset(new char[size]);
    block.base = next_;
    block.size = size;
    block.used = n;
    // One address past a block's end never leads into the next block: the
    // view of an empty field there must not be taken for the next's bytes.
    next_ += size + 1;
    address = block.base;
    blocks_.push_back(std::move(block));
    return blocks_.back().data.get();
}

const char* TextArena::At(std::uint64_t address) const noexcept {
    // The block whose base is the last at or below the address; few blocks,
    // and the newest ones asked for most.
    if (blocks_.empty()) return nullptr;
    if (address >= blocks_.back().base) {
        return blocks_.back().data.get() + (address - blocks_.back().base);
    }
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), address,
                                     [](std::uint64_t a, const Block& b) { return a < b.base; });
    if (it == blocks_.begin()) return nullptr;
    const Block& b = *std::prev(it);
    return b.data.get() + (address - b.base);
}

}  // namespace table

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
    open_ = kNoBlock;
    next_ = base;
}

void TextArena::Push(Block block) {
    // The caller made room for it.
    block.base = next_;
    // One address past a block's end never leads into the next block: the
    // view of an empty field there must not be taken for the next's bytes.
    next_ += block.size + 1;
    blocks_.push_back(std::move(block));
}

char* TextArena::Allocate(std::size_t n, std::uint64_t& address) {
    if (open_ != kNoBlock) {
        Block& open = blocks_[open_];
        if (open.size - open.used >= n) {
            address = open.base + open.used;
            char* p = open.bytes + open.used;
            open.used += n;
            return p;
        }
    }
    const std::size_t grown =
        open_ != kNoBlock ? std::min(kLargestBlock, blocks_[open_].size * 2) : kFirstBlock;
    const std::size_t size = std::max(n, grown);
    blocks_.reserve(blocks_.size() + 1);
    Block block;
    block.data.reset(new char[size]);
    block.bytes = block.data.get();
    block.size = size;
    block.used = n;
    Push(std::move(block));
    open_ = blocks_.size() - 1;
    address = blocks_.back().base;
    return blocks_.back().bytes;
}

void TextArena::Adopt(std::string&& text, std::uint64_t& address) {
    blocks_.reserve(blocks_.size() + 1);
    // The string on the heap, so that its bytes stay put however the blocks
    // move: a moved string may take its bytes along when they are few.
    Block block;
    block.adopted = std::make_unique<std::string>(std::move(text));
    block.bytes = block.adopted->data();
    block.size = block.adopted->size();
    block.used = block.size;
    Push(std::move(block));
    address = blocks_.back().base;
}

const char* TextArena::At(std::uint64_t address) const noexcept {
    // The block whose base is the last at or below the address; few blocks,
    // and the newest ones asked for most.
    if (blocks_.empty()) return nullptr;
    if (address >= blocks_.back().base) {
        return blocks_.back().bytes + (address - blocks_.back().base);
    }
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), address,
                                     [](std::uint64_t a, const Block& b) { return a < b.base; });
    if (it == blocks_.begin()) return nullptr;
    const Block& b = *std::prev(it);
    return b.bytes + (address - b.base);
}

}  // namespace table

// Text that is only ever appended to, in blocks that never move: edited and
// pasted film fields. Its bytes are found by address, one number space shared
// with the loaded text below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace table {

// Append-only storage of bytes. An address, once handed out, leads to the
// same bytes until Clear(); nothing is ever moved or freed before then, so
// views of what it holds stay valid however much is added.
class TextArena {
  public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    TextArena(TextArena&&) noexcept = default;
    TextArena& operator=(TextArena&&) noexcept = default;

    // Drops everything; addresses handed out from now on start at `base`.
    void Clear(std::uint64_t base) noexcept;

    // Room for `n` contiguous bytes, to be filled by the caller; `address`
    // gets the address of the first. Throws std::bad_alloc, leaving what is
    // held as it was.
    char* Allocate(std::size_t n, std::uint64_t& address);

    // The byte at `address`, which must lie in or just past what Allocate
    // handed out.
    const char* At(std::uint64_t address) const noexcept;

  private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::uint64_t base = 0;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    std::vector<Block> blocks_;
    std::uint64_t next_ = 0;
};

}  // namespace table

// Text that is only ever appended to, in blocks that never move: edited and
// pasted film fields. Its bytes are found by address, one number space shared
// with the loaded text below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

    // Keeps `text`'s bytes where they are, as a block of their own, without
    // copying them; `address` gets the address of the first. Throws
    // std::bad_alloc, leaving `text` and what is held as they were.
    void Adopt(std::string&& text, std::uint64_t& address);

    // The byte at `address`, which must lie in or just past what Allocate
    // handed out.
    const char* At(std::uint64_t address) const noexcept;

  private:
    struct Block {
        // The bytes, from one of the two owners below.
        char* bytes = nullptr;
        std::unique_ptr<char[]> data;
        std::unique_ptr<std::string> adopted;
        std::uint64_t base = 0;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    void Push(Block block);

    // In ascending order of their addresses.
    std::vector<Block> blocks_;
    // The block Allocate fills, which an adopted one after it leaves open;
    // kNoBlock before the first.
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
    std::size_t open_ = kNoBlock;
    std::uint64_t next_ = 0;
};

}  // namespace table

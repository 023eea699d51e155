// The arena of written fields: addresses that keep leading to the same bytes,
// and texts taken whole without a copy, which leave the block being filled
// open for the next fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/TextArena.h"

namespace {

using table::TextArena;

std::uint64_t Put(TextArena& arena, const std::string& text) {
    std::uint64_t address = 0;
    char* out = arena.Allocate(text.size(), address);
    std::memcpy(out, text.data(), text.size());
    return address;
}

// An adopted text is found at its address as its own bytes; fields written
// before and after it go on in the same block, one after the other.
TEST(TextArenaTest, AnAdoptedTextLeavesTheOpenBlockOpen) {
    TextArena arena;
    arena.Clear(1);
    const std::uint64_t first = Put(arena, "first");
    std::string big(100'000, 'b');
    const char* const bytes = big.data();
    std::uint64_t adopted = 0;
    arena.Adopt(std::move(big), adopted);
    EXPECT_EQ(arena.At(adopted), bytes);
    const std::uint64_t second = Put(arena, "second");
    EXPECT_EQ(second, first + 5) << "the next field goes on in the open block";
    EXPECT_EQ(std::string(arena.At(first), 11), "firstsecond");
    EXPECT_EQ(arena.At(adopted), bytes);
    EXPECT_EQ(arena.At(adopted + 99'999)[0], 'b');
    EXPECT_NE(adopted + 100'000, second) << "one past the adopted text leads nowhere else";
}

// Texts adopted one after another, and blocks made between them, each keep
// their own addresses.
TEST(TextArenaTest, ManyBlocksKeepTheirAddresses) {
    TextArena arena;
    arena.Clear(1000);
    std::vector<std::pair<std::uint64_t, std::string>> kept;
    for (int i = 0; i < 40; ++i) {
        std::string text(std::size_t(300 + i), char('a' + i % 26));
        if (i % 3 == 0) {
            std::uint64_t address = 0;
            std::string copy = text;
            arena.Adopt(std::move(copy), address);
            kept.emplace_back(address, text);
        } else {
            // Large enough that blocks fill and new ones are made.
            text.append(std::size_t(i) * 1000, 'x');
            kept.emplace_back(Put(arena, text), text);
        }
    }
    for (const auto& [address, text] : kept) {
        EXPECT_GE(address, 1000u);
        EXPECT_EQ(std::string(arena.At(address), text.size()), text) << "at " << address;
    }
}

}  // namespace

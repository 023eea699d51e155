// The loader's line-byte masks: the SSE2 one and its plain twin agree with a
// byte-by-byte reading on every position of a block.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/LineEndMask.h"

namespace {

namespace linemask = table::linemask;

// Bit i for each CR, LF and Ctrl+Z, read without any of the code under test.
std::uint64_t Expected(const std::string& block) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (c == '\r' || c == '\n' || c == '\x1A') mask |= std::uint64_t{1} << i;
    }
    return mask;
}

// Every mask the build has for a block, each against the byte-by-byte one.
void ExpectMasks(const std::string& block, const std::string& what) {
    ASSERT_LE(block.size(), linemask::kBlock);
    const std::uint64_t want = Expected(block);
    EXPECT_EQ(linemask::PlainMask(block.data(), block.size()), want) << "plain, " << what;
    EXPECT_EQ(linemask::Mask(block.data(), block.size()), want) << "chosen, " << what;
#ifdef FILMBASE_LINE_END_MASK_SSE2
    if (block.size() == linemask::kBlock) {
        EXPECT_EQ(linemask::Sse2Mask(block.data()), want) << "SSE2, " << what;
    }
#endif
}

const char kLineBytes[] = {'\r', '\n', '\x1A'};

// Bytes that are not line bytes but lie close to them: neighbours, and the
// same low seven bits with the top bit set (a signed compare gone wrong).
const std::string kNearMisses("\x0C\x0E\x09\x0B\x19\x1B\x8D\x8A\x9A\xFF\x00 x", 13);

TEST(LineEndMask, WorkedExampleOfTheHeader) {
    const std::string block = "ab\r\ncd\x1A";
    EXPECT_EQ(linemask::PlainMask(block.data(), block.size()), 0x4Cu);
    EXPECT_EQ(linemask::Mask(block.data(), block.size()), 0x4Cu);
}

TEST(LineEndMask, EachLineByteAtEachPositionOfABlock) {
    for (const char background : kNearMisses) {
        for (const char c : kLineBytes) {
            for (std::size_t pos = 0; pos < linemask::kBlock; ++pos) {
                std::string block(linemask::kBlock, background);
                block[pos] = c;
                ExpectMasks(block, "byte " + std::to_string(int(c)) + " at " + std::to_string(pos) +
                                       " on " +
                                       std::to_string(int(static_cast<unsigned char>(background))));
            }
        }
    }
}

TEST(LineEndMask, LineBytesOnBothEdgesOfABlock) {
    // First and last byte of the block, and both at once, every pairing.
    for (const char first : kLineBytes) {
        for (const char last : kLineBytes) {
            std::string block(linemask::kBlock, 'x');
            block.front() = first;
            block.back() = last;
            ExpectMasks(block,
                        "edges " + std::to_string(int(first)) + "/" + std::to_string(int(last)));
            // Each edge alone, the other side a near miss.
            block.front() = '\x8D';
            ExpectMasks(block, "last edge " + std::to_string(int(last)));
            block.front() = first;
            block.back() = '\x9A';
            ExpectMasks(block, "first edge " + std::to_string(int(first)));
        }
    }
}

TEST(LineEndMask, WholeBlocksOfLineBytes) {
    for (const char c : kLineBytes) ExpectMasks(std::string(linemask::kBlock, c), "all one kind");
    std::string mixed;
    while (mixed.size() < linemask::kBlock) mixed += "\r\n\x1A";
    mixed.resize(linemask::kBlock);
    ExpectMasks(mixed, "all three in turn");
}

TEST(LineEndMask, ShortBlocksAtTheEndOfTheData) {
    for (std::size_t n = 0; n < linemask::kBlock; ++n) {
        std::string block(n, 'x');
        if (n > 0) block[n - 1] = '\x1A';
        if (n > 1) block[0] = '\n';
        ExpectMasks(block, "short block of " + std::to_string(n));
    }
}

TEST(LineEndMask, RandomBlocksRichInLineBytes) {
    std::mt19937 rng(1251);
    const std::string alphabet = std::string("\r\n\x1A\r\n\x1A") + kNearMisses;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string block(linemask::kBlock, '\0');
        for (char& c : block) c = alphabet[pick(rng)];
        ExpectMasks(block, "random block " + std::to_string(round));
    }
}

}  // namespace

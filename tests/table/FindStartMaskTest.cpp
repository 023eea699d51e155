// The find's start masks: the SSE2 one and its plain twin agree with a
// byte-by-byte reading on every position of a block.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "FindStartMask.h"

namespace {

namespace findmask = table::findmask;

// Bit i where a start at i fits, read without any of the code under test.
unsigned Expected(const std::string& block, const findmask::Lead& lead) {
    unsigned mask = 0;
    for (int i = 0; i < findmask::kBlock; ++i) {
        const auto c0 = static_cast<unsigned char>(block[std::size_t(i)]);
        const auto c1 = static_cast<unsigned char>(block[std::size_t(i) + 1]);
        const bool first = c0 == lead.first || c0 == lead.firstOther;
        const bool second = !lead.two || c1 == lead.second || c1 == lead.secondOther;
        if (first && second) mask |= 1u << i;
    }
    return mask;
}

// Every mask the build has for a block of 17 bytes (the 16 starts and the
// byte after the last), each against the byte-by-byte one.
void ExpectMasks(const std::string& block, const findmask::Lead& lead, const std::string& what) {
    ASSERT_EQ(block.size(), std::size_t(findmask::kBlock) + 1);
    const auto* q = reinterpret_cast<const unsigned char*>(block.data());
    const unsigned want = Expected(block, lead);
    EXPECT_EQ(findmask::PlainMask(q, lead), want) << "plain, " << what;
#ifdef FILMBASE_FIND_START_MASK_SSE2
    EXPECT_EQ(findmask::Sse2Mask(q, lead), want) << "SSE2, " << what;
#endif
}

TEST(FindStartMaskTest, WorkedExample) {
    const findmask::Lead ab{'a', 'A', 'b', 'B', true};
    const std::string block = "xAbyabzzzzzzzzzzz";
    EXPECT_EQ(Expected(block, ab), 0x12u);
    ExpectMasks(block, ab, "xAbyab");
}

// A one-byte needle looks at its first byte only, whatever follows.
TEST(FindStartMaskTest, OneByteNeedleIgnoresTheNextByte) {
    const findmask::Lead a{'a', 'A', 0, 0, false};
    ExpectMasks("aAxxxxxxxxxxxxxxa", a, "first two and none after");
    ExpectMasks(std::string(17, 'A'), a, "every one");
}

// The last start's second byte is the 17th byte of the block.
TEST(FindStartMaskTest, LastStartReadsTheByteAfterTheBlock) {
    const findmask::Lead ab{'a', 'A', 'b', 'B', true};
    ExpectMasks("zzzzzzzzzzzzzzzab", ab, "start at 15");
    ExpectMasks("zzzzzzzzzzzzzzzaz", ab, "no start at 15");
}

// Random blocks over a few bytes, Cyrillic cases and bytes with the top bit
// set among them (movemask reads exactly that bit).
TEST(FindStartMaskTest, AgreesOnRandomBlocks) {
    const std::string alphabet = "aAbB\xE0\xC0\xE1\xC1\xFF\x80z ";
    const findmask::Lead leads[] = {
        {'a', 'A', 'b', 'B', true},
        {0xE0, 0xC0, 0xE1, 0xC1, true},
        {0xFF, 0xFF, 0x80, 0x80, true},
        {'z', 'z', 0, 0, false},
    };
    std::mt19937 random(20);
    for (int round = 0; round < 2000; ++round) {
        std::string block;
        for (int i = 0; i <= findmask::kBlock; ++i) {
            block += alphabet[random() % alphabet.size()];
        }
        for (const findmask::Lead& lead : leads) {
            ExpectMasks(block, lead, "round " + std::to_string(round));
        }
    }
}

}  // namespace

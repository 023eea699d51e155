// The find's start masks: the SSE2 one and its plain twin agree with a
// byte-by-byte reading on every position of a block.
#include <gtest/gtest.h>

#include <algorithm>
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
        const auto c1 = static_cast<unsigned char>(block[std::size_t(i + lead.at)]);
        const bool first = c0 == lead.first || c0 == lead.firstOther;
        const bool second = lead.at == 0 || c1 == lead.last || c1 == lead.lastOther;
        if (first && second) mask |= 1u << i;
    }
    return mask;
}

// Every mask the build has for a block of the 16 starts and the bytes the
// last start's last byte is checked at, each against the byte-by-byte one.
void ExpectMasks(const std::string& block, const findmask::Lead& lead, const std::string& what) {
    ASSERT_EQ(block.size(), std::size_t(findmask::kBlock + std::max(lead.at, 1)));
    const auto* q = reinterpret_cast<const unsigned char*>(block.data());
    const unsigned want = Expected(block, lead);
    EXPECT_EQ(findmask::PlainMask(q, lead), want) << "plain, " << what;
#ifdef FILMBASE_FIND_START_MASK_SSE2
    EXPECT_EQ(findmask::Sse2Mask(q, lead), want) << "SSE2, " << what;
#endif
}

TEST(FindStartMaskTest, WorkedExample) {
    const findmask::Lead abc{'a', 'A', 'c', 'C', 2};
    const std::string block = "xAbCyabczzzzzzzzzz";
    EXPECT_EQ(Expected(block, abc), 0x22u);
    ExpectMasks(block, abc, "xAbCyabc");
}

// A one-byte needle looks at its first byte only, whatever follows.
TEST(FindStartMaskTest, OneByteNeedleIgnoresTheNextByte) {
    const findmask::Lead a{'a', 'A', 0, 0, 0};
    ExpectMasks("aAxxxxxxxxxxxxxxa", a, "first two and none after");
    ExpectMasks(std::string(17, 'A'), a, "every one");
}

// The last start's last byte lies past the block, `at` bytes on.
TEST(FindStartMaskTest, LastStartReadsPastTheBlock) {
    const findmask::Lead ab{'a', 'A', 'b', 'B', 1};
    ExpectMasks("zzzzzzzzzzzzzzzab", ab, "start at 15");
    ExpectMasks("zzzzzzzzzzzzzzzaz", ab, "no start at 15");
    const findmask::Lead far{'a', 'A', 'b', 'B', 16};
    ExpectMasks(std::string(15, 'z') + "a" + std::string(15, 'z') + "b", far, "start at 15");
    ExpectMasks(std::string(15, 'z') + "a" + std::string(14, 'z') + "bz", far, "b too soon");
}

// Random blocks over a few bytes, Cyrillic cases and bytes with the top bit
// set among them (movemask reads exactly that bit).
TEST(FindStartMaskTest, AgreesOnRandomBlocks) {
    const std::string alphabet = "aAbB\xE0\xC0\xE1\xC1\xFF\xDF\xB8\xA8\x80z ";
    const findmask::Lead leads[] = {
        {'a', 'A', 'b', 'B', 1},     {0xE0, 0xC0, 0xE1, 0xC1, 1}, {0xE0, 0xC0, 0xE1, 0xC1, 2},
        {0xFF, 0xDF, 0xE0, 0xC0, 5}, {0xFF, 0xFF, 0x80, 0x80, 1}, {0xB8, 0xA8, 0xE0, 0xC0, 16},
        {'z', 'z', 0, 0, 0},
    };
    std::mt19937 random(20);
    for (int round = 0; round < 2000; ++round) {
        for (const findmask::Lead& lead : leads) {
            std::string block;
            for (int i = 0; i < findmask::kBlock + std::max(lead.at, 1); ++i) {
                block += alphabet[random() % alphabet.size()];
            }
            ExpectMasks(block, lead, "round " + std::to_string(round));
        }
    }
}

}  // namespace

// The find's start masks: the SSE2 one and its plain twin agree with a
// byte-by-byte reading on every position of a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "query/FindStartMask.h"

namespace {

namespace findmask = table::findmask;

// A lead of bytes `first` (one to four) at `firstAt` and `last` at `at`.
findmask::Lead LeadOf(const std::string& first, int firstAt, const std::string& last, int at) {
    findmask::Lead lead;
    for (std::size_t k = 0; k < 4; ++k) {
        lead.first[k] = static_cast<unsigned char>(first[k < first.size() ? k : 0]);
        lead.last[k] = static_cast<unsigned char>(last.empty() ? 0 : last[k < last.size() ? k : 0]);
    }
    lead.firstAt = firstAt;
    lead.at = at;
    return lead;
}

// Bit i where a start at i fits, read without any of the code under test.
unsigned Expected(const std::string& block, const findmask::Lead& lead) {
    unsigned mask = 0;
    const auto holds = [](const std::array<unsigned char, 4>& set, char c) {
        return std::find(set.begin(), set.end(), static_cast<unsigned char>(c)) != set.end();
    };
    for (int i = 0; i < findmask::kBlock; ++i) {
        const bool first = holds(lead.first, block[std::size_t(i + lead.firstAt)]);
        const bool second =
            lead.at == lead.firstAt || holds(lead.last, block[std::size_t(i + lead.at)]);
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
    const findmask::Lead abc = LeadOf("aA", 0, "cC", 2);
    const std::string block = "xAbCyabczzzzzzzzzz";
    EXPECT_EQ(Expected(block, abc), 0x22u);
    ExpectMasks(block, abc, "xAbCyabc");
}

// A one-byte needle looks at its first byte only, whatever follows.
TEST(FindStartMaskTest, OneByteNeedleIgnoresTheNextByte) {
    const findmask::Lead a = LeadOf("aA", 0, "", 0);
    ExpectMasks("aAxxxxxxxxxxxxxxa", a, "first two and none after");
    ExpectMasks(std::string(17, 'A'), a, "every one");
}

// The last start's last byte lies past the block, `at` bytes on.
TEST(FindStartMaskTest, LastStartReadsPastTheBlock) {
    const findmask::Lead ab = LeadOf("aA", 0, "bB", 1);
    ExpectMasks("zzzzzzzzzzzzzzzab", ab, "start at 15");
    ExpectMasks("zzzzzzzzzzzzzzzaz", ab, "no start at 15");
    const findmask::Lead far = LeadOf("aA", 0, "bB", 16);
    ExpectMasks(std::string(15, 'z') + "a" + std::string(15, 'z') + "b", far, "start at 15");
    ExpectMasks(std::string(15, 'z') + "a" + std::string(14, 'z') + "bz", far, "b too soon");
}

// A lead away from the start: "е" of four spellings at the needle's end
// passed over for the byte before it, in "дыхание" ("и" at 5, "д" at 0), or
// a first byte passed over ("ёж": "ж" alone at 1).
TEST(FindStartMaskTest, BytesAwayFromTheStart) {
    const findmask::Lead inner = LeadOf("\xE4\xC4", 0, "\xE8\xC8", 5);
    ExpectMasks("zz\xC4zzzz" + std::string("\xE8") + std::string(13, 'z'), inner, "start at 2");
    const findmask::Lead second = LeadOf("\xE6\xC6", 1, "\xE6\xC6", 1);
    ExpectMasks("\xE6" + std::string(15, 'z') + "\xC6", second, "no start at -1, one at 15");
}

// Random blocks over a few bytes, Cyrillic cases, "е" and "ё" in both cases
// and bytes with the top bit set among them (movemask reads exactly that
// bit); leads of two spellings and of four, at the start and away from it.
TEST(FindStartMaskTest, AgreesOnRandomBlocks) {
    const std::string alphabet = "aAbB\xE0\xC0\xE1\xC1\xFF\xDF\xB8\xA8\xE5\xC5\x80z ";
    const std::string ye = "\xE5\xC5\xB8\xA8";
    const findmask::Lead leads[] = {
        LeadOf("aA", 0, "bB", 1),
        LeadOf("\xE0\xC0", 0, "\xE1\xC1", 1),
        LeadOf("\xE0\xC0", 0, "\xE1\xC1", 2),
        LeadOf("\xFF\xDF", 0, "\xE0\xC0", 5),
        LeadOf("\xFF", 0, "\x80", 1),
        LeadOf("\xB8\xA8", 0, "\xE0\xC0", 16),
        LeadOf("z", 0, "", 0),
        LeadOf(ye, 0, ye, 2),
        LeadOf(ye, 0, "", 0),
        LeadOf("aA", 0, ye, 3),
        LeadOf(ye, 0, "\xE0\xC0", 1),
        LeadOf("\xE0\xC0", 2, "\xE1\xC1", 4),
        LeadOf(ye, 3, ye, 3),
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

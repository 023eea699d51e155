#include <gtest/gtest.h>

#include <QChar>
#include <map>
#include <string>

#include "text/Cp1251.h"
#include "text/Cp1251Fold.h"

namespace {

using table::Cp1251FoldTable;
using table::FoldCp1251;

// Every capital of the code page and its small letter, as bytes, written out
// by hand from the code page chart rather than derived; "Ё" and "ё" fold to
// "е".
std::map<int, int> CapitalToSmall() {
    std::map<int, int> pairs = {
        {0xA8, 0xE5},  // Ё е
        {0xB8, 0xE5},  // ё е
        {0x80, 0x90},  // Ђ ђ
        {0x81, 0x83},  // Ѓ ѓ
        {0xAA, 0xBA},  // Є є
        {0xBD, 0xBE},  // Ѕ ѕ
        {0xB2, 0xB3},  // І і
        {0xAF, 0xBF},  // Ї ї
        {0xA3, 0xBC},  // Ј ј
        {0x8A, 0x9A},  // Љ љ
        {0x8C, 0x9C},  // Њ њ
        {0x8E, 0x9E},  // Ћ ћ
        {0x8D, 0x9D},  // Ќ ќ
        {0xA1, 0xA2},  // Ў ў
        {0x8F, 0x9F},  // Џ џ
        {0xA5, 0xB4},  // Ґ ґ
    };
    for (int b = 'A'; b <= 'Z'; ++b) pairs[b] = b + 0x20;
    for (int b = 0xC0; b <= 0xDF; ++b) pairs[b] = b + 0x20;  // А–Я а–я
    return pairs;
}

TEST(Cp1251FoldTest, CapitalsFoldToSmallLettersYoToYeAndEveryOtherByteToItself) {
    const std::map<int, int> pairs = CapitalToSmall();
    ASSERT_EQ(pairs.size(), 26u + 32u + 16u);
    const auto& fold = Cp1251FoldTable();
    for (int b = 0; b < 256; ++b) {
        const auto it = pairs.find(b);
        const int want = it == pairs.end() ? b : it->second;
        EXPECT_EQ(fold[static_cast<std::size_t>(b)], want) << "byte 0x" << std::hex << b;
    }
}

// The table is written out in the core, which has no Qt; here it is derived
// again from the code page and Unicode's case mapping (Qt's), so that no
// letter of the code page can be forgotten or mistyped. A byte whose small
// letter the code page lacks stays as it is; "Ё" and "ё" go to "е".
TEST(Cp1251FoldTest, TableIsTheCodePageThroughUnicodesSmallLetters) {
    const unsigned char ye = *table::UnicodeToCp1251(u'е');
    const auto& fold = Cp1251FoldTable();
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char16_t ch = table::Cp1251ToUnicode(byte);
        const char32_t lower = QChar::toLower(static_cast<char32_t>(ch));
        unsigned char want = byte;
        if (lower != ch && lower <= 0xFFFF) {
            if (const auto folded = table::UnicodeToCp1251(static_cast<char16_t>(lower))) {
                want = *folded;
            }
        }
        if (ch == u'ё' || ch == u'Ё') want = ye;
        EXPECT_EQ(fold[byte], want) << "byte 0x" << std::hex << b << ", U+" << unsigned(ch);
    }
}

TEST(Cp1251FoldTest, FoldsAString) {
    // "Ёлки-Палки №2, Їжак Ў QZ" in Windows-1251.
    EXPECT_EQ(
        FoldCp1251("\xA8\xEB\xEA\xE8-\xCF\xE0\xEB\xEA\xE8 \xB9\x32, \xAF\xE6\xE0\xEA \xA1 QZ"),
        "\xE5\xEB\xEA\xE8-\xEF\xE0\xEB\xEA\xE8 \xB9\x32, \xBF\xE6\xE0\xEA \xA2 qz");
    EXPECT_EQ(FoldCp1251(""), "");
}

}  // namespace

// The bytes no cell holds, looked for in texts of every length: short ones
// are scanned a word at a time, long ones with memchr, so each forbidden byte
// is planted at every place of a word and on both sides of the switch; the
// bytes a cheap test would take for them (other control bytes, Cyrillic
// letters whose low bits are CR's or LF's) are not forbidden.
#include <gtest/gtest.h>

#include <string>

#include "model/CellBytes.h"

namespace {

TEST(CellBytesTest, EachForbiddenByteIsFoundWhereverItIs) {
    for (const std::size_t size : {1, 7, 8, 9, 16, 31, 255, 256, 257, 5000}) {
        for (const char bad : {'\r', '\n', '\x1A'}) {
            for (std::size_t at = 0; at < size; at += (size > 40 ? size / 7 + 1 : 1)) {
                std::string text(size, 'a');
                text[at] = bad;
                EXPECT_TRUE(table::HoldsForbiddenByte(text))
                    << int(bad) << " at " << at << " of " << size;
            }
            std::string last(size, 'a');
            last.back() = bad;
            EXPECT_TRUE(table::HoldsForbiddenByte(last)) << int(bad) << " last of " << size;
        }
    }
}

TEST(CellBytesTest, NearMissesAreNotForbidden) {
    // Control bytes beside them, and letters of the code page whose low
    // seven bits are CR's, LF's or Ctrl+Z's ("Љ", "Ќ", "љ", "Ъ" and so on).
    std::string near;
    for (int c = 0; c < 0x20; ++c) {
        if (c != '\r' && c != '\n' && c != 0x1A) near += char(c);
    }
    for (const int c : {0x8A, 0x8D, 0x9A, 0x8A, 0x9D, 0xDA, 0xCD, 0xCA, 0x7F, 0xFF})
        near += char(c);
    for (const std::size_t repeat : {1, 2, 20}) {
        std::string text;
        for (std::size_t i = 0; i < repeat; ++i) text += near;
        EXPECT_FALSE(table::HoldsForbiddenByte(text)) << text.size() << " bytes";
    }
    EXPECT_FALSE(table::HoldsForbiddenByte(""));
}

TEST(CellBytesTest, WithoutForbiddenBytesKeepsTheRest) {
    EXPECT_EQ(table::WithoutForbiddenBytes("a\r\nb\x1A\x1B\tc\n"), "ab\x1B\tc");
    EXPECT_EQ(table::WithoutForbiddenBytes("\r\n\x1A"), "");
    EXPECT_EQ(table::WithoutForbiddenBytes("\xCA\x8D"), "\xCA\x8D");
}

}  // namespace

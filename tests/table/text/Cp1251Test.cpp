/*
 * Checks the Windows-1251 conversions, first one character at a time, then over whole strings. The
 * single-character functions are held against iconv's table, against a few fixed points and
 * against each other in both directions, so a mistake in one table shows up even where iconv lacks
 * the code page and that test is skipped. The string functions are then compared with the
 * single-character ones, including how they treat a character with no byte.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>

#include "text/Cp1251.h"

namespace {

using table::Cp1251ToUnicode;
using table::DecodeCp1251;
using table::EncodeCp1251;
using table::UnicodeToCp1251;

// glibc's own CP1251 table, an oracle independent of ours. Returns nothing
// for a byte iconv does not map.
class IconvCp1251 {
  public:
    // The target encoding comes first. Naming the byte order keeps iconv from writing a byte order
    // mark, which would upset the two-byte check in Convert.
    IconvCp1251() : cd_(iconv_open("UTF-16LE", "CP1251")) {}
    ~IconvCp1251() {
        if (Ok()) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    IconvCp1251(const IconvCp1251&) = delete;
    IconvCp1251& operator=(const IconvCp1251&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Call only when Ok() holds.
    std::optional<char16_t> Convert(unsigned char byte) {
        // Puts the converter back in its initial state, so that no byte depends on the one before.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[1] = {static_cast<char>(byte)};
        // Unsigned, so that joining the halves extends no sign: 0xC0 gives 0x10, 0x04, hence
        // 0x0410. Room for two units lets a longer result be seen and turned down below.
        unsigned char out[4] = {};
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        if (sizeof out - outLeft != 2) return std::nullopt;
        return static_cast<char16_t>(out[0] | (out[1] << 8));
    }

  private:
    iconv_t cd_;
};

TEST(Cp1251Test, MatchesIconvForEveryByteBut0x98) {
    IconvCp1251 oracle;
    if (!oracle.Ok()) GTEST_SKIP() << "iconv has no CP1251 converter here";
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;  // undefined in the code page; see the next test
        const auto want = oracle.Convert(static_cast<unsigned char>(b));
        ASSERT_TRUE(want.has_value()) << "iconv does not map byte " << b;
        EXPECT_EQ(static_cast<int>(Cp1251ToUnicode(static_cast<unsigned char>(b))),
                  static_cast<int>(*want))
            << "byte 0x" << std::hex << b;
    }
}

TEST(Cp1251Test, UndefinedByte0x98MapsToU0098AndBack) {
    EXPECT_EQ(Cp1251ToUnicode(0x98), u'\u0098');
    EXPECT_EQ(UnicodeToCp1251(u'\u0098'), std::optional<unsigned char>(0x98));
}

TEST(Cp1251Test, KnownLetters) {
    // A few fixed points, so that a wrong oracle would not go unnoticed.
    EXPECT_EQ(Cp1251ToUnicode(0xC0), u'\u0410');  // А
    EXPECT_EQ(Cp1251ToUnicode(0xFF), u'\u044F');  // я
    EXPECT_EQ(Cp1251ToUnicode(0xA8), u'\u0401');  // Ё
    EXPECT_EQ(Cp1251ToUnicode(0xB9), u'\u2116');  // №
    EXPECT_EQ(Cp1251ToUnicode(0x88), u'\u20AC');  // €
    EXPECT_EQ(Cp1251ToUnicode(0x41), u'A');
    EXPECT_EQ(Cp1251ToUnicode(0x00), u'\0');
}

// Would also fail if two bytes decoded to one character, since the encoder can give back only one
// of them.
TEST(Cp1251Test, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const auto back = UnicodeToCp1251(Cp1251ToUnicode(static_cast<unsigned char>(b)));
        ASSERT_TRUE(back.has_value()) << "byte " << b;
        EXPECT_EQ(*back, b);
    }
}

TEST(Cp1251Test, ExactlyTheCodePageCharactersEncode) {
    // Over the whole BMP, a character encodes only to a byte that decodes to
    // it, and exactly 256 characters encode at all.
    int encodable = 0;
    // The counter is wider than char16_t, which would wrap after 0xFFFF and never end the loop.
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        const char16_t ch = static_cast<char16_t>(u);
        const auto b = UnicodeToCp1251(ch);
        if (!b) continue;
        ++encodable;
        EXPECT_EQ(static_cast<std::uint32_t>(Cp1251ToUnicode(*b)), u) << "U+" << std::hex << u;
    }
    // Each byte decodes to one character, so no two characters passed above with the same byte;
    // 256 of them therefore use up every byte.
    EXPECT_EQ(encodable, 256);
}

class OutsideCodePageTest : public ::testing::TestWithParam<char16_t> {};

TEST_P(OutsideCodePageTest, HasNoByte) {
    const char16_t ch = GetParam();
    EXPECT_EQ(UnicodeToCp1251(ch), std::nullopt);
    // One such character amid good ones must fail the whole text, not be dropped or replaced.
    const std::u16string text = std::u16string(u"\u041A\u0438\u043D\u043E ") + ch + u"!";
    EXPECT_EQ(EncodeCp1251(text), std::nullopt);
    EXPECT_EQ(EncodeCp1251(std::u16string(1, ch)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Characters, OutsideCodePageTest,
                         ::testing::Values(u'\u00E9', u'\u4E2D', u'\u0100', u'\u0080', u'\u0081',
                                           u'\u00C0', u'\u0400', u'\u0450', u'\uFFFD',
                                           static_cast<char16_t>(0xD800), u'\u0399'));

TEST(Cp1251Test, DecodeAndEncodeAllBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::u16string text = DecodeCp1251(all);
    ASSERT_EQ(text.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(text[static_cast<std::size_t>(b)],
                  Cp1251ToUnicode(static_cast<unsigned char>(b)));
    }
    EXPECT_EQ(EncodeCp1251(text), all);
    // Empty text is a success with an empty result, distinct from the nullopt of a failure.
    EXPECT_EQ(EncodeCp1251(u""), std::string());
    EXPECT_EQ(DecodeCp1251(""), std::u16string());
}

}  // namespace

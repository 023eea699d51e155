#include "text/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace table {
namespace {

// Bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order. 0x98 has no
// character in the published table; Windows passes it through as U+0098, and
// so do we, so that every byte survives a trip through the screen.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

using Pair = std::pair<char16_t, unsigned char>;

constexpr std::array<Pair, 64> MakeReverse() {
    std::array<Pair, 64> r{};
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        r[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(r.begin(), r.end());
    return r;
}

constexpr std::array<Pair, 64> kReverse = MakeReverse();

}  // namespace

char16_t Cp1251ToUnicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return kHigh[byte - 0x80];
}

std::optional<unsigned char> UnicodeToCp1251(char16_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    if (ch >= 0x0410 && ch <= 0x044F) return static_cast<unsigned char>(0xC0 + (ch - 0x0410));
    const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), Pair{ch, 0});
    if (it != kReverse.end() && it->first == ch) return it->second;
    return std::nullopt;
}

std::u16string DecodeCp1251(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = Cp1251ToUnicode(static_cast<unsigned char>(bytes[i]));
    }
    return out;
}

std::optional<std::string> EncodeCp1251(std::u16string_view text) {
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = UnicodeToCp1251(text[i]);
        if (!b) return std::nullopt;
        out[i] = static_cast<char>(*b);
    }
    return out;
}

namespace {

// The UTF-8 bytes of every Windows-1251 byte (at most three), made once, so
// that a block is encoded with one table look-up a byte.
struct Utf8Of {
    std::array<std::array<char, 3>, 256> bytes{};
    std::array<unsigned char, 256> size{};

    Utf8Of() {
        for (int b = 0; b < 256; ++b) {
            const char32_t ch = Cp1251ToUnicode(static_cast<unsigned char>(b));
            auto& out = bytes[static_cast<std::size_t>(b)];
            auto& n = size[static_cast<std::size_t>(b)];
            if (ch < 0x80) {
                out[0] = static_cast<char>(ch);
                n = 1;
            } else if (ch < 0x800) {
                out[0] = static_cast<char>(0xC0 | (ch >> 6));
                out[1] = static_cast<char>(0x80 | (ch & 0x3F));
                n = 2;
            } else {
                out[0] = static_cast<char>(0xE0 | (ch >> 12));
                out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
                out[2] = static_cast<char>(0x80 | (ch & 0x3F));
                n = 3;
            }
        }
    }
};

const Utf8Of& TheUtf8() {
    static const Utf8Of table;
    return table;
}

}  // namespace

void AppendUtf8(std::string_view bytes, std::string& out) {
    const Utf8Of& utf8 = TheUtf8();
    // Room for the longest result first, then three bytes copied for each
    // byte and the end moved on by as many as it takes: no branch a byte.
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 3);
    char* w = out.data() + at;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        std::memcpy(w, utf8.bytes[b].data(), 3);
        w += utf8.size[b];
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace table

#include "text/Cp1251Fold.h"

#include <QChar>

#include "text/Cp1251.h"

namespace table {
namespace {

// Derived from the code page and Unicode's own case mapping rather than
// typed in, so that no letter of the code page can be forgotten. A byte
// whose small letter the code page lacks (none today) stays as it is.
std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> fold{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char16_t ch = Cp1251ToUnicode(byte);
        const char32_t lower = QChar::toLower(static_cast<char32_t>(ch));
        fold[byte] = byte;
        if (lower != ch && lower <= 0xFFFF) {
            if (const auto folded = UnicodeToCp1251(static_cast<char16_t>(lower))) {
                fold[byte] = *folded;
            }
        }
    }
    // "ё" is written "е" as often as not: either finds the other.
    const unsigned char ye = *UnicodeToCp1251(u'е');
    fold[*UnicodeToCp1251(u'ё')] = ye;
    fold[*UnicodeToCp1251(u'Ё')] = ye;
    return fold;
}

}  // namespace

const std::array<unsigned char, 256>& Cp1251FoldTable() {
    static const std::array<unsigned char, 256> table = MakeFoldTable();
    return table;
}

std::string FoldCp1251(std::string_view bytes) {
    const auto& fold = Cp1251FoldTable();
    std::string out(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = static_cast<char>(fold[static_cast<unsigned char>(bytes[i])]);
    }
    return out;
}

}  // namespace table

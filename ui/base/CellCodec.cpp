#include "base/CellCodec.h"

#include "model/CellBytes.h"
#include "text/Cp1251.h"

std::u16string_view Utf16(const QString& text) {
    // QChar is one UTF-16 code unit, laid out as char16_t.
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

bool EncodeCell(const QString& text, std::string& bytes) {
    std::optional<std::string> encoded = table::EncodeCp1251(Utf16(text));
    if (!encoded) return false;
    // The table would silently drop these, and a file could not hold them.
    if (table::HoldsForbiddenByte(*encoded)) return false;
    bytes = std::move(*encoded);
    return true;
}

QString DecodeCell(std::string_view bytes) {
    const std::u16string text = table::DecodeCp1251(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

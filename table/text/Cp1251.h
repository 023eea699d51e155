// Windows-1251 to Unicode and back, for all 256 byte values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace table {

// The Unicode character of a Windows-1251 byte (0x98 gives U+0098).
char16_t Cp1251ToUnicode(unsigned char byte);

// The Windows-1251 byte of a character, or nothing when the code page has none.
std::optional<unsigned char> UnicodeToCp1251(char16_t ch);

// Decodes Windows-1251 bytes; never fails.
std::u16string DecodeCp1251(std::string_view bytes);

// Encodes UTF-16 text; nothing when a character is not in the code page.
std::optional<std::string> EncodeCp1251(std::u16string_view text);

// Appends Windows-1251 `bytes` to `out` as UTF-8.
void AppendUtf8(std::string_view bytes, std::string& out);

}  // namespace table

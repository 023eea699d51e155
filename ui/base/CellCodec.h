// A cell's text on screen and its bytes in the film file: the one place
// where Qt's strings meet the table's Windows-1251.
#pragma once

#include <QString>
#include <string>
#include <string_view>

// The UTF-16 code units of `text`, without a copy; valid while `text` lives.
std::u16string_view Utf16(const QString& text);

// The Windows-1251 bytes of a text; false when a character has none or the
// text holds CR, LF or Ctrl+Z.
bool EncodeCell(const QString& text, std::string& bytes);

// The text of Windows-1251 bytes; never fails.
QString DecodeCell(std::string_view bytes);

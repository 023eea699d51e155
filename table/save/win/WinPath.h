// Windows only: the core's names are UTF-8 bytes (what Qt's encodeName gives
// there); the system's wide calls take UTF-16.
#pragma once

#ifdef _WIN32

#include <string>

namespace table {

// The UTF-16 form of a UTF-8 name; empty when the bytes are not UTF-8. A
// name too long for the system's usual limit (MAX_PATH) comes whole and in
// the \\?\ form, which the wide calls take up to 32,767 characters long.
std::wstring WidePath(const std::string& utf8);

// The UTF-8 form of a wide name, without the \\?\ form's prefix: what the
// core gives back to the user.
std::string Utf8Path(const std::wstring& wide);

// The errno value closest to a Win32 error code, so that messages and error
// codes read as they do on the other systems.
int ErrnoForWin32Error(unsigned long error);

}  // namespace table

#endif

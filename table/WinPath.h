// Windows only: the core's names are UTF-8 bytes (what Qt's encodeName gives
// there); the system's wide calls take UTF-16.
#pragma once

#ifdef _WIN32

#include <string>

namespace table {

// The UTF-16 form of a UTF-8 name; empty when the bytes are not UTF-8.
std::wstring WidePath(const std::string& utf8);

// The errno value closest to a Win32 error code, so that messages and error
// codes read as they do on the other systems.
int ErrnoForWin32Error(unsigned long error);

}  // namespace table

#endif

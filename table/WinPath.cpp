// Windows only (the build adds this file there alone).
#include "WinPath.h"

#include <windows.h>

#include <cerrno>

namespace table {

std::wstring WidePath(const std::string& utf8) {
    if (utf8.empty()) return {};
    // With no buffer and size 0 the call only counts the UTF-16 units needed. The length is given
    // explicitly, so no terminator is counted: the two bytes C3 A9 give n = 1. The flag makes
    // malformed UTF-8 fail with 0 instead of being replaced by substitute characters.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), n);
    return wide;
}

int ErrnoForWin32Error(unsigned long error) {
    switch (error) {
        // A missing folder and a missing file become one value here; CodeForOpenError separates
        // them again by looking at the parent.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        // CodeForOpenError turns ENXIO into kDeviceNotReady, 21, which is the Win32 number again.
        case ERROR_NOT_READY:
            return ENXIO;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        // An unlisted error therefore reads as kReadFault after CodeForOpenError, not as
        // kGeneralFailure.
        default:
            return EIO;
    }
}

}  // namespace table

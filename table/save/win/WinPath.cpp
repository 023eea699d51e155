// Windows only (the build adds this file there alone).
#include "save/win/WinPath.h"

#include <windows.h>

#include <cerrno>

namespace table {

// Carries names across the border between the program's UTF-8 strings and the UTF-16 the wide
// calls take, and turns Win32 errors into errno values. A name is widened before a file is opened
// and narrowed again when a path goes back to the user. Both conversions call the system twice,
// first for the length and then for the text, and give an empty string on failure, which the save
// takes as an invalid name.
std::wstring WidePath(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The length is passed, so n counts no terminating null, and the flag makes malformed UTF-8
    // fail instead of being replaced.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), n);
    // Room left for a temporary name beside it (".NAME.filmbase-save-XXXXXXXX"
    // is left out past 200 characters, so 40 more will do).
    constexpr std::size_t kShort = MAX_PATH - 40;
    if (wide.size() < kShort || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    // The long form takes neither "/" nor "." and ".." parts: the name is
    // made whole first.
    const DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (need == 0) return wide;
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
    // On success the count leaves out the null that `need` includes: "C:\a" needs 5 and gives 4. A
    // count of `need` or more means the buffer was too small.
    if (got == 0 || got >= need) return wide;
    full.resize(got);
    // \\server\share\x becomes \\?\UNC\server\share\x, its two leading backslashes dropped.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string Utf8Path(const std::wstring& wide) {
    std::wstring plain = wide;
    // Tested before the shorter prefix, which matches these names too and would leave "UNC\server"
    // behind.
    if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        plain = L"\\\\" + plain.substr(8);
    } else if (plain.rfind(L"\\\\?\\", 0) == 0) {
        plain = plain.substr(4);
    }
    if (plain.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, plain.data(), static_cast<int>(plain.size()),
                                        nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, plain.data(), static_cast<int>(plain.size()), utf8.data(), n,
                          nullptr, nullptr);
    return utf8;
}

int ErrnoForWin32Error(unsigned long error) {
    switch (error) {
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
        case ERROR_NOT_READY:
            return ENXIO;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            // Never 0, even for error 0, since callers return this value where 0 means success.
            return EIO;
    }
}

}  // namespace table

#include "file/DeleteFilmFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "file/InOutError.h"

#ifdef _WIN32
#include <windows.h>

#include "save/win/WinPath.h"
#endif

namespace table {

#ifdef _WIN32

// Windows: the name in UTF-16 as the system has it, and its own read-only
// attribute, which the system refuses to delete past as well.
void DeleteFilmFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) throw InOutError(InOutError::kInvalidFilename);
    const DWORD attrs = ::GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        throw InOutError(InOutError::CodeForOpenError(ErrnoForWin32Error(::GetLastError()), path));
    }
    if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        throw InOutError(InOutError::kAccessDenied);
    if (!::DeleteFileW(wide.c_str())) {
        throw InOutError(InOutError::CodeForOpenError(ErrnoForWin32Error(::GetLastError()), path));
    }
}

#else

void DeleteFilmFile(const std::string& path) {
    namespace fs = std::filesystem;
    // The link itself is what goes when the name is a symbolic link, so its
    // own status decides, not its target's.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) throw InOutError(InOutError::CodeForOpenError(ec.value(), path));
    if (status.type() == fs::file_type::not_found) {
        throw InOutError(InOutError::CodeForOpenError(ENOENT, path));
    }
    // A folder is never a list, and removing one would take what is in it.
    if (status.type() == fs::file_type::directory) throw InOutError(InOutError::kAccessDenied);
    // A file nobody may write is read-only, as on the platforms with a
    // read-only attribute: the owner of the folder, root included, could
    // remove it, but a read-only file is refused there, so it is here too.
    constexpr fs::perms anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & anyWrite) == fs::perms::none)
        throw InOutError(InOutError::kAccessDenied);
    if (std::remove(path.c_str()) != 0) {
        throw InOutError(InOutError::CodeForOpenError(errno, path));
    }
}

#endif

}  // namespace table

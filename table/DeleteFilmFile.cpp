#include "DeleteFilmFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "InOutError.h"

namespace table {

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

}  // namespace table

#include "InOutError.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace table {

// TextFor runs before code_ is set, since the base is built first; it must stay static and work
// from its argument alone.
InOutError::InOutError(int code) : std::runtime_error(TextFor(code)), code_(code) {}

std::string InOutError::TextFor(int code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
            return "File access denied";
        case 100:
            return "Read beyond end of file";
        case 101:
            return "Disk full";
        case 106:
            return "Invalid numeric input";
        default:
            return "I/O error " + std::to_string(code);
    }
}

int InOutError::CodeForOpenError(int errnum, const std::string& path) {
    switch (errnum) {
        case ENOENT: {
            // The system says "no such file" for a missing folder too; the
            // file library tells the two apart, and so do we.
            std::error_code ec;
            const std::filesystem::path p(path);
            const std::filesystem::path parent = p.parent_path();
            if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return 3;
            return 2;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP:
        case EILSEQ:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return 5;
        case ENOSPC:
            return 101;
        // The remaining codes follow the Windows error numbers the file
        // library reports for the same conditions.
        case ENOMEM:
            return 8;
        case EBUSY:
        case ETXTBSY:
            return 32;
        case ENXIO:
        case ENODEV:
            return 21;
        case EIO:
            return 30;
        default:
            return 31;
    }
}

}  // namespace table

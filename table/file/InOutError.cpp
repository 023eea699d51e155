/*
 * Translates in two steps that meet at the numeric code: CodeForOpenError turns an errno into a
 * code, asking the file system again only for ENOENT, and the constructor turns a code into the
 * message that what() returns.
 */
#include "file/InOutError.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace table {

// The base is built before code_ is set, so TextFor is static and works from the parameter alone.
InOutError::InOutError(int code) : std::runtime_error(TextFor(code)), code_(code) {}

std::string InOutError::TextFor(int code) {
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kInvalidFilename:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kAccessDenied:
            return "File access denied";
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case kDiskFull:
            return "Disk full";
        case kInvalidNumericInput:
            return "Invalid numeric input";
        // Codes listed in Code but without a case above land here too: kSharingViolation reads
        // "I/O error 32".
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
#ifdef _WIN32
            // The name is UTF-8 there, which a plain string is not taken as.
            const std::filesystem::path p(
                std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
#else
            const std::filesystem::path p(path);
#endif
            const std::filesystem::path parent = p.parent_path();
            // A bare name such as "a.txt" has an empty parent and skips the check, giving 2;
            // "x/a.txt" with no folder x gives 3. Passing ec selects the overload that reports
            // failure by returning false instead of throwing, so a parent that cannot be examined
            // also gives 3.
            if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
                return kInvalidFilename;
            return kFileNotFound;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP:
        case EILSEQ:
            return kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return kAccessDenied;
        case ENOSPC:
            return kDiskFull;
        case ENOMEM:
            return kNotEnoughMemory;
        case EBUSY:
        case ETXTBSY:
            return kSharingViolation;
        case ENXIO:
        case ENODEV:
            return kDeviceNotReady;
        case EIO:
            return kReadFault;
        default:
            return kGeneralFailure;
    }
}

}  // namespace table

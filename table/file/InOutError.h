// The error a film file gives when it cannot be opened.
#pragma once

#include <stdexcept>
#include <string>

namespace table {

// An input/output error with the run-time library's numeric code.
class InOutError : public std::runtime_error {
  public:
    // The codes this program gives. Those with a text of their own come first;
    // the others follow the Windows error numbers the run-time library reports
    // for the same conditions and read "I/O error <code>".
    enum Code : int {
        kFileNotFound = 2,
        kInvalidFilename = 3,
        kTooManyOpenFiles = 4,
        kAccessDenied = 5,
        kReadBeyondEnd = 100,
        kDiskFull = 101,
        kInvalidNumericInput = 106,
        // Not enough memory to open the file (ERROR_NOT_ENOUGH_MEMORY).
        kNotEnoughMemory = 8,
        // No device behind the name (ERROR_NOT_READY).
        kDeviceNotReady = 21,
        // The device failed to read (ERROR_READ_FAULT).
        kReadFault = 30,
        // Any failure without a code of its own (ERROR_GEN_FAILURE).
        kGeneralFailure = 31,
        // The file is locked or in use (ERROR_SHARING_VIOLATION).
        kSharingViolation = 32,
        // The file is larger than a list can be (ERROR_FILE_TOO_LARGE).
        kFileTooLarge = 223,
    };

    // An error with the code's standard text, such as "File not found" for 2.
    explicit InOutError(int code);

    // The numeric code: one of Code, or another.
    int Number() const noexcept { return code_; }

    // The standard text for a code; "I/O error <code>" for codes without one.
    static std::string TextFor(int code);

    // The code for an operating system error number (errno) met on opening
    // `path` for reading.
    static int CodeForOpenError(int errnum, const std::string& path);

  private:
    int code_;
};

}  // namespace table

// The error a film file gives when it cannot be opened.
#pragma once

#include <stdexcept>
#include <string>

namespace table {

// An input/output error with the run-time library's numeric code.
class InOutError : public std::runtime_error {
  public:
    // An error with the code's standard text, such as "File not found" for 2.
    explicit InOutError(int code);

    // The numeric code: 2, 3, 4, 5, 100, 101, 106 or another.
    int code() const noexcept { return code_; }

    // The standard text for a code; "I/O error <code>" for codes without one.
    static std::string TextFor(int code);

    // The code for an operating system error number (errno) met on opening
    // `path` for reading.
    static int CodeForOpenError(int errnum, const std::string& path);

  private:
    int code_;
};

}  // namespace table

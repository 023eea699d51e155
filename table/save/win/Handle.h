// Small Windows helpers the save's steps share: an owned handle, whole
// writes at an offset, syncs, and a file's identity.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "save/FileReplace.h"

namespace table::save::win {

// An open file handle, closed with its owner.
class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = h;
    }

  private:
    HANDLE h_;
};

// Writes all of `bytes` at `offset`; 0 or an errno value. A write of the
// list counts towards the tests' planted fault; one that is not
// (`listWrite` false) passes it by.
int WriteAt(HANDLE h, std::string_view bytes, std::uint64_t offset, bool listWrite = true);

// Flushes a file's content to the disk; 0 or an errno value.
int Sync(HANDLE h);

// The identity of an open file; unknown when it cannot be looked at.
FileIdentity IdentityOfHandle(HANDLE h);

// The name's own folder part (with its separator) and last part.
struct PathParts {
    std::wstring dir;
    std::wstring base;
};
PathParts Split(const std::wstring& path);

// Random letters and digits for a new name.
std::wstring RandomChars();

// The start of the names beside `parts.base` of one kind:
// ".NAME.filmbase-MARK-". A long name is left out of it, so that the
// temporary name is never too long where the real one was not.
std::wstring SidePrefix(const PathParts& parts, const wchar_t* mark);

// A name beside `parts.base` nobody uses: SidePrefix and six random letters
// or digits.
std::wstring SideName(const PathParts& parts, const wchar_t* mark);

}  // namespace table::save::win

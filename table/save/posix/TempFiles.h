// Temporary files beside a list: their names, the clean-up of what killed
// saves left, and the temporary itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "save/posix/PosixFile.h"

namespace table::save::posix {

// The mark in the name of a save's temporary files.
constexpr std::string_view kTempMark = ".filmbase-save-";
// The mark in the name of a kept copy of the old content beside the list.
constexpr std::string_view kCopyMark = ".filmbase-old-";

// The start of every temporary name of a save of `base`:
// ".NAME.filmbase-save-" (or another mark). A name too long for that keeps
// its beginning (whole UTF-8 characters) and a checksum of all of it, so
// that two long names starting alike still have temporaries of their own.
std::string TempPrefix(const std::string& base, std::size_t nameMax,
                       std::string_view mark = kTempMark);

// How many random letters and digits end a temporary name.
constexpr std::size_t kRandomChars = 6;

// Random letters and digits for a new name.
std::string RandomChars();

// True when `name` is `prefix` and the random part a save gives.
bool IsOwnLeftover(const char* name, const std::string& prefix);

// Removes the temporary files a killed save of the same name left in `dir`:
// only those that no save holds and that nothing has written for longer
// than a live save ever leaves its temporary alone.
void RemoveLeftovers(int dir, const std::string& prefix);

// A new file in a folder, removed again unless kept. It may start without a
// name (O_TMPFILE), so that a killed save leaves nothing behind; one with a
// name is locked while it lives.
class TempFile {
  public:
    TempFile(int dir, std::string prefix) : dir_(dir), prefix_(std::move(prefix)) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Makes the file with `mode` (the umask applies); 0 or the error number.
    int Create(mode_t mode);
    // Puts the file at `base`, where nothing may be; 0 or the error number.
    int PlaceAsNew(const std::string& base);
    // Renames the file over `base`; 0 or the error number.
    int PlaceOver(const std::string& base);

    int fd() const { return fd_.get(); }
    int dir() const { return dir_; }

  private:
    // Gives a nameless file its temporary name; 0 or the error number.
    int Name();

    int dir_;
    std::string prefix_;
    Fd fd_;
    std::string name_;  // empty while the file has none
    bool kept_ = false;
};

}  // namespace table::save::posix

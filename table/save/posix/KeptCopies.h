// The whole copy of the old content a save in place keeps until the new
// content is synced, where the next open of the list finds it: beside the
// list, or in the user's own state folder when the list's folder may not be
// written.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "save/SaveSystem.h"

namespace table::save::posix {

// Where the list lies, for its copy.
struct CopyPlace {
    int dir;                     // the folder holding the list
    const std::string& dirPath;  // its path
    const std::string& base;     // the list's name there
    const struct stat& st;       // the list
    const std::string& path;     // the list's path as the user gave it
};

// Writes, syncs and names a whole copy of `old`, locked while the save
// lives; null with `why` when no folder took it.
std::unique_ptr<KeptCopy> MakeKeptCopy(const CopyPlace& place, const std::string& old,
                                       std::string& why);

}  // namespace table::save::posix

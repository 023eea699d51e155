// Finding the file a name leads to, one folder and one link at a time,
// relative to descriptors: no path is too long and nothing needs /proc.
#pragma once

#include <sys/stat.h>

#include <string>

#include "save/posix/PosixFile.h"

namespace table::save::posix {

// The file a name leads to: the folder it lies in, its name there, and the
// file opened (none when it is missing or behind a stranger's link).
struct Located {
    Fd dir;
    std::string dirPath;  // the folder's path, for messages
    std::string base;
    Fd file;
    struct stat st {};
    std::string linkTarget;  // where the name leads, when it is a link
    bool strangersLink = false;
};

// Opens folder `path` relative to `at`; a path too long for one call is
// walked a part at a time. A folder we may search but not read is opened
// for the path alone where the system can.
Fd OpenFolder(int at, const std::string& path);

// Finds the file `path` leads to, following links by hand, and opens it
// with `access`. False with the folder and name it would have when there is
// nothing at the name, or when the way there is a link another user made in
// a folder others may write to (`strangersLink`, not followed). Throws a
// std::system_error when the name cannot be looked up.
bool Locate(const std::string& path, Located& out, int access);

}  // namespace table::save::posix

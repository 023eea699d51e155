// Deleting a film database file by name.
#pragma once

#include <string>

namespace table {

// Deletes the file at `path` at once. Throws InOutError when it cannot: a
// missing file (2, or 3 when its folder is missing), a folder or a read-only
// file, that is one without any write permission bit, whoever runs the
// program (5), or whatever the system refuses.
void DeleteFilmFile(const std::string& path);

}  // namespace table

// The film database file: six lines a film, CR LF ends, Windows-1251 bytes.
#pragma once

#include <stdexcept>
#include <string>

#include "FilmTable.h"
#include "InOutError.h"

namespace table {

// A save that did not complete; the file on disk is as it was before.
class SaveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Fills `table`, which must be in its initial state, from the file at `path`.
// Throws InOutError when the file cannot be opened. Returns false when reading
// failed later (a read error, memory running out); the rows read until then
// stay in the table. Returns true after a complete load.
bool LoadFilmFile(const std::string& path, FilmTable& table);

// Writes every data row of `table` to `path` (the name as the system's bytes)
// as six CR LF lines, keeping the file what it is (links, owner, mode bits,
// attributes). Throws SaveError on any failure, the file then as it was.
void SaveFilmFile(const std::string& path, const FilmTable& table);

}  // namespace table

// The film database file: six lines a film, CR LF ends, Windows-1251 bytes.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "file/InOutError.h"
#include "model/FilmTable.h"
#include "save/FileReplace.h"

namespace table {

// A save that did not complete; the file on disk is as it was before
// (except after SaveDamaged, which says so).
class SaveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A save that wrote nothing because the file is not the one the list came
// from (another file at the name, none, or the same one written since).
class SaveConflict : public SaveError {
  public:
    SaveConflict(FileChangedError::Kind kind, const std::string& what, std::string linkTarget = {})
        : SaveError(what), kind_(kind), linkTarget_(std::move(linkTarget)) {}
    // How the file differs from the one the list knows.
    FileChangedError::Kind Reason() const { return kind_; }
    // Where the name leads when it is now a symbolic link; empty otherwise.
    const std::string& LinkTarget() const { return linkTarget_; }

  private:
    FileChangedError::Kind kind_;
    std::string linkTarget_;
};

// A save that failed after it had begun to write over the list's own file:
// the file is damaged, and the old list is whole only in CopyPath() (empty
// when no copy could be kept).
class SaveDamaged : public SaveError {
  public:
    SaveDamaged(const std::string& what, std::string copy)
        : SaveError(what), copy_(std::move(copy)) {}
    // The kept copy of the old list.
    const std::string& CopyPath() const { return copy_; }

  private:
    std::string copy_;
};

// A save that wrote nothing because another program was saving the file.
class SaveBusy : public SaveError {
  public:
    using SaveError::SaveError;
};

// Fills `table`, which must be in its initial state, from the file at `path`.
// Throws InOutError when the file cannot be opened or is too large for a list
// (FilmTable::kPlaceLimit bytes or more). Returns false when reading
// failed later (a read error, the file cut short or written by another
// program while read, a save still writing it, memory running out); the rows
// read until then stay in the table. Returns true after a complete load.
bool LoadFilmFile(const std::string& path, FilmTable& table);

// As above, and records in `from` the file the list came from, as it was
// when reading ended.
bool LoadFilmFile(const std::string& path, FilmTable& table, FileIdentity& from);

// Writes every data row of `table` to `path` (the name as the system's bytes)
// as six CR LF lines, keeping the file what it is (links, owner, mode bits,
// attributes). Throws SaveError on any failure, the file then as it was, or
// SaveDamaged when a save in place could not put the old list back.
void SaveFilmFile(const std::string& path, const FilmTable& table);

// As above for a list that knows its file (`known`, unknown for a new list):
// throws SaveConflict and writes nothing when the file at `path` is not that
// one any more, unless `ifChanged` says to write over it (never through a
// link another user made: SaveConflict names its target); SaveBusy when
// another program keeps saving it. After a save `known` is the file saved.
void SaveFilmFile(const std::string& path, const FilmTable& table, FileIdentity& known,
                  IfChanged ifChanged = IfChanged::kRefuse);

}  // namespace table

// The file a list is kept in, as the table window knows it.
#pragma once

#include <string>

#include "model/FilmTable.h"
#include "save/FileReplace.h"

namespace table {

// One list's file: its name as the system's bytes (UTF-8 on Windows; empty
// for a new list never saved), which file that is (the one it came from or
// was last saved to), and whether the list holds all of that file. Every
// write that could harm the list asks this.
class ListDocument {
  public:
    // The name as the system's bytes; empty for a new list never saved.
    const std::string& Path() const { return path_; }
    // The file the list came from or was last saved to; unknown for a new list.
    const FileIdentity& Identity() const { return identity_; }
    // False when the list holds only part of its file (a read that failed
    // part-way, memory running out, the file changed while it was read):
    // saving it would write that part over the whole file.
    bool ReadWhole() const { return whole_; }

    // Fills `table` (in its initial state) from the file at `path` and makes
    // it this document's file. Throws InOutError when the file cannot be
    // opened, the document then a new list's. Returns ReadWhole().
    bool Load(const std::string& path, FilmTable& table);

    // Names the file a list never saved is to be saved to.
    void Name(const std::string& path);

    // Saves `table` to Path() (which must not be empty) as SaveFilmFile does,
    // checked against Identity(): throws SaveError and its kinds. After a save
    // the document is the file saved, holding the whole list.
    void Save(const FilmTable& table, IfChanged ifChanged);

    // Saves `table` to `path` (the system's bytes) as the list's new name,
    // writing over a file there as the first save of a new list does: throws
    // SaveError and its kinds, the document then as it was. After it the
    // document is the file saved, holding the whole list.
    void SaveAs(const std::string& path, const FilmTable& table);

    // True when `path` (the system's bytes, links followed) leads to the
    // list's own file: the same file on the same device, by any name, however
    // it changed since. False when the list has no file or nothing is at `path`.
    bool IsListFile(const std::string& path) const;

    // Back to a new list's document.
    void Clear();

  private:
    std::string path_;
    FileIdentity identity_;
    bool whole_ = true;
};

}  // namespace table

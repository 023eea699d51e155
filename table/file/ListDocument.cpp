#include "file/ListDocument.h"

#include "file/FilmFile.h"

namespace table {

bool ListDocument::Load(const std::string& path, FilmTable& table) {
    Clear();
    FileIdentity from;
    // Rows read before a failure are still this file's rows: the document is
    // the file's once it is open, whole or not.
    const bool whole = LoadFilmFile(path, table, from);
    path_ = path;
    identity_ = from;
    whole_ = whole;
    return whole_;
}

void ListDocument::Name(const std::string& path) {
    path_ = path;
    identity_ = {};
    whole_ = true;
}

void ListDocument::Save(const FilmTable& table, IfChanged ifChanged) {
    SaveFilmFile(path_, table, identity_, ifChanged);
    whole_ = true;
}

void ListDocument::SaveAs(const std::string& path, const FilmTable& table) {
    // A save that fails leaves the list with the file it had: the new name
    // is taken only once the list is there.
    ListDocument saved;
    saved.Name(path);
    saved.Save(table, IfChanged::kRefuse);
    *this = std::move(saved);
}

bool ListDocument::IsListFile(const std::string& path) const {
    if (!identity_.known) return false;
    const FileIdentity there = IdentityOfFile(path);
    return there.known && there.device == identity_.device && there.file == identity_.file;
}

void ListDocument::Clear() {
    path_.clear();
    identity_ = {};
    whole_ = true;
}

}  // namespace table

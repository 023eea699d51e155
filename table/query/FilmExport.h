// A list written out for other programs: CSV for spreadsheets, an HTML page.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "file/ListDocument.h"
#include "model/FilmTable.h"

namespace table {

// How a CSV file is written.
struct CsvOptions {
    // The field separator: ',' or ';' (what spreadsheets in Russian locales
    // expect, since there the comma is the decimal sign).
    char separator = ';';
    // UTF-8 with a byte-order mark (which spreadsheets on Windows need to
    // read it as UTF-8), else the list's own Windows-1251 bytes.
    bool utf8 = true;
};

// The headings and the film fields of `rows` (data rows of `table`, in this
// order) as CSV: CR LF after each line, a field quoted when it holds the
// separator, a quote or a space at either end, quotes doubled inside.
std::string FormatCsv(const FilmTable& table, const std::vector<int>& rows,
                      const CsvOptions& options);

// The headings and the film fields of `rows` as an HTML page in UTF-8: one
// table with a heading row, `title` (UTF-8) as the page's title, every text
// escaped.
std::string FormatHtml(const FilmTable& table, const std::vector<int>& rows,
                       const std::string& title);

// Writes `content` to a new or existing file at `path` (the system's bytes
// for the name) as a save does: beside it first, then in its place, so that
// a failure leaves no partial file and an old file as it was. Throws
// std::runtime_error on failure.
void WriteExport(const std::string& path, const std::string& content);

// An export was to go to the list's own file (under another name, perhaps);
// nothing was written.
class ExportIsListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// As above, but an export never writes into `list`'s own file: a `path` that
// leads to it by any name (a hard link, a symbolic link, another spelling) is
// ExportIsListError. Any other file is written, whatever became of the list's
// name since it was opened.
void WriteExport(const std::string& path, const std::string& content, const ListDocument& list);

}  // namespace table

// A list brought in from other programs: a spreadsheet's CSV or TSV file.
#pragma once

#include <string>
#include <string_view>

namespace table {

// How the bytes of an imported file were read.
enum class ImportEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Cp1251 };

// An imported file as the films it holds.
struct CsvImport {
    // The films as the tab-separated text a paste reads (CellBlockReader):
    // a line each, fields holding a tab, a quote or a line break quoted.
    std::u16string block;
    // Films in `block`.
    int rows = 0;
    // The field separator found: ';', ',' or a tab (a tab when none splits
    // the lines, as in a file of one column).
    char16_t separator = u';';
    ImportEncoding encoding = ImportEncoding::Utf8;
    // Whether the first line was the list's own headings (as an export
    // writes them) and so was left out.
    bool headingsLeftOut = false;
};

// The text of a file's bytes: UTF-8 after a byte-order mark, UTF-16 after
// its mark (as spreadsheets save "Unicode text"), else UTF-8 when the bytes
// are valid UTF-8, else Windows-1251 (which every byte string is).
std::u16string DecodeImportText(std::string_view bytes, ImportEncoding& encoding);

// The films of a CSV or TSV file's `bytes`, its encoding (DecodeImportText)
// and separator (';', ',' or a tab: the one that splits its first lines
// into the same number of fields, more than one) found from the bytes.
// Records end with CR LF, LF or CR; a field that starts with a double quote
// runs to its closing quote, separators, line breaks and "" (one quote)
// inside it, and anything after that quote up to the separator is added as
// it stands; a quote never closed is taken as it stands. Empty lines are
// left out, and so is a first line that holds the list's headings.
CsvImport ReadCsv(std::string_view bytes);

// The bytes of the file at `path` (the system's bytes for the name), opened
// as a list is: only a regular file, read to the size it had when opened.
// Throws InOutError when it cannot be opened or read, std::bad_alloc.
std::string ReadImportFile(const std::string& path);

}  // namespace table

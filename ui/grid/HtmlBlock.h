// A block of cells from a clipboard that holds HTML alone, as some
// spreadsheets and web pages give it.
#pragma once

#include <QString>
#include <string>

// The first table of `html` as UTF-8 tab-separated lines, one a row, its
// fields quoted as a copy quotes them ("a""b"), so that the paste
// takes it as it takes a spreadsheet's text: a cell's line breaks stay in
// the field, a cell spanning columns is written in its first one and the
// others left empty. HTML without a table gives its text, a line a row.
// Empty when there is nothing to paste.
std::string HtmlBlockText(const QString& html);

// Printing a list: the film fields of the shown rows, in pages.
#pragma once

#include <QString>
#include <vector>

#include "FilmTable.h"

class QPagedPaintDevice;

// Prints the headings and the film fields of `rows` (data rows of `table`,
// in this order) on `device`, a printer or a PDF writer: a table whose
// heading row repeats on every page, long fields wrapped, never cut, and
// `title` (the list's file name) with the page number at the top of each
// page. Returns the number of pages printed.
int PrintList(QPagedPaintDevice& device, const table::FilmTable& table,
              const std::vector<int>& rows, const QString& title);

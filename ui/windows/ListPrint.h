// Printing a list: the film fields of the shown rows, in pages.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "model/FilmTable.h"

class QPagedPaintDevice;
class QPrinter;

// Told how far a print is: `done` pages of `total` painted, `total` 0 while
// the pages are still being counted. Returns false to stop the print.
using PrintTick = std::function<bool(int done, int total)>;

// What PrintList returns when its tick stopped it.
constexpr int kPrintStopped = -1;

// Prints the headings and the film fields of `rows` (data rows of `table`,
// in this order) on `device`, a printer or a PDF writer: a table whose
// heading row repeats on every page, long fields wrapped, never cut, and
// `title` (the list's file name) with the page number at the top of each
// page. The pages are counted first by measuring the rows, then laid out and
// painted one at a time, so the memory taken does not grow with the list.
// Only pages `fromPage` to `toPage` (1-based; 0 for no bound) are painted.
// Returns the number of pages printed, 0 when the device could not be
// painted on, kPrintStopped when `tick` stopped it (a printer's job is then
// aborted).
int PrintList(QPagedPaintDevice& device, const table::FilmTable& table,
              const std::vector<int>& rows, const QString& title, const PrintTick& tick = {},
              int fromPage = 0, int toPage = 0);

// PrintList on `printer` as its print dialog left it (its page range
// included). A print to a PDF file replaces the file only once every page is
// written: a stopped or failed print leaves whatever was there as it was.
int PrintOnPrinter(QPrinter& printer, const table::FilmTable& table, const std::vector<int>& rows,
                   const QString& title, const PrintTick& tick);

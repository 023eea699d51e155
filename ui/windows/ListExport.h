// Exporting a list for other programs: CSV for spreadsheets, an HTML page.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "file/ListDocument.h"
#include "model/FilmTable.h"
#include "query/FilmExport.h"

class QFileDialog;
class QWidget;

// The kinds of file an export writes, as the dialog's filters name them.
enum class ExportKind { CsvUtf8Semicolon, CsvUtf8Comma, Csv1251Semicolon, Csv1251Comma, Html };

// The dialog that names the export's file, with one filter a kind; made
// hidden, owned by `parent`.
QFileDialog* MakeExportDialog(QWidget* parent);

// The kind a filter of the export dialog stands for.
ExportKind ExportKindOf(const QString& filter);

// Writes the headings and the film fields of `rows` of `table` to `path`
// (the core's bytes) as `kind`, beside it first and then in its place, so
// that a failure leaves no partial file; `title` names the list in an HTML
// page. Throws table::ExportIsListError, writing nothing, when `path` leads
// to the file of `list`, and std::runtime_error on any other failure.
void ExportList(const std::string& path, ExportKind kind, const table::FilmTable& table,
                const std::vector<int>& rows, const QString& title,
                const table::ListDocument& list);

// Printing where there is no printer: the pages saved as a PDF file instead.
#pragma once

#include <QString>
#include <vector>

#include "file/ListDocument.h"
#include "model/FilmTable.h"

class QWidget;

// Whether the system's print dialog has anywhere to print: on Windows a
// printer must be installed (without one its dialog does not even open);
// elsewhere Qt's own dialog always offers a PDF file.
bool PrintDialogCanPrint();

// Tells that no printer is installed and offers "Сохранить в PDF…"; when
// taken, asks for a file (never the file of `list`) and writes to it the
// pages PrintList prints of `rows` under `title`. A failure is told;
// nothing is thrown for it.
void OfferPdfInstead(QWidget* parent, const table::FilmTable& table, const std::vector<int>& rows,
                     const QString& title, const table::ListDocument& list);

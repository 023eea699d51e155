// The window's paste of a whole film list, shared by the paste benchmarks.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

class FilmGridModel;
class TStringGrid;

namespace bench {

// The clipboard's text after a copy of the six film fields of every film of
// the generated list of `films`, as the window's copy makes it (tab-separated
// UTF-8, taken as UTF-16). `lastRow` gets the last film's fields, to check a
// paste by.
QString CopiedListText(std::size_t films, QStringList& lastRow);

// Pastes `text` at the first film field of `model`, appending the rows it
// needs: what the window's paste does once it has the clipboard's text
// (split into fields, fitted and encoded, stored as one step of the
// history), without a view. Returns the rows written.
int PasteAllRows(FilmGridModel& model, const QString& text);

// CopiedListText's text as the clipboard holds it from another program:
// its UTF-8 bytes.
QByteArray CopiedListUtf8(std::size_t films, QStringList& lastRow);
// Puts `utf8` on the clipboard as another program's copy does (the type
// "text/plain;charset=utf-8" alone) and pastes it through `grid` at its
// first film field, as Ctrl+V does. Returns the rows the grid then has.
int PasteThroughGrid(TStringGrid& grid, const QByteArray& utf8);
// Whether the last row of `model` holds `lastRow`.
bool LastRowIs(const FilmGridModel& model, const QStringList& lastRow);

// Bytes a paste of a list of `fileBytes` bytes is thought to need at its
// peak, its text included, from the peak growth per file byte seen on a
// smaller list (`peakPerByte`; 0 when there was none).
double EstimatedPasteBytes(double fileBytes, double peakPerByte);

}  // namespace bench

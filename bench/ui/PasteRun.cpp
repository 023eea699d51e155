#include "PasteRun.h"

#include <file/FilmFile.h>
#include <model/FilmTable.h>
#include <query/CellBlock.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <string>

#include "FilmData.h"
#include "base/CellCodec.h"
#include "grid/FilmGridModel.h"
#include "grid/PastePlan.h"
#include "grid/TStringGrid.h"

namespace bench {

QString CopiedListText(std::size_t films, QStringList& lastRow) {
    const std::string path = FilmFile(films);
    table::FilmTable t;
    t.Initialise();
    lastRow.clear();
    if (!table::LoadFilmFile(path, t) || std::size_t(t.RowCount()) != films + 1) return {};
    QString text;
    text.reserve(qsizetype(FileSize(path)));
    // A block at a time: the UTF-8 of ten million films at once would be a
    // peak of its own for nothing.
    constexpr int kChunk = 65536;
    const int last = t.RowCount() - 1;
    for (int r0 = 1; r0 <= last; r0 += kChunk) {
        const std::string utf8 =
            table::FormatCellBlock(t, 1, r0, 6, std::min(last, r0 + kChunk - 1));
        text += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
    for (int c = 1; c <= 6; ++c) lastRow << DecodeCell(t.Cells(c, last));
    return text;
}

QByteArray CopiedListUtf8(std::size_t films, QStringList& lastRow) {
    const std::string path = FilmFile(films);
    table::FilmTable t;
    t.Initialise();
    lastRow.clear();
    if (!table::LoadFilmFile(path, t) || std::size_t(t.RowCount()) != films + 1) return {};
    QByteArray utf8;
    constexpr int kChunk = 65536;
    const int last = t.RowCount() - 1;
    for (int r0 = 1; r0 <= last; r0 += kChunk) {
        const std::string part =
            table::FormatCellBlock(t, 1, r0, 6, std::min(last, r0 + kChunk - 1));
        utf8.append(part.data(), qsizetype(part.size()));
    }
    for (int c = 1; c <= 6; ++c) lastRow << DecodeCell(t.Cells(c, last));
    return utf8;
}

int PasteThroughGrid(TStringGrid& grid, const QByteArray& utf8) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    QGuiApplication::clipboard()->setMimeData(data);
    grid.setCurrentIndex(grid.model()->index(0, 0));
    grid.PasteBlock();
    return grid.RowCount() - 1;
}

int PasteAllRows(FilmGridModel& model, const QString& text) {
    // TStringGrid::PasteBlock with the current cell at the first film field
    // and rows addable; kept in one place for when these calls change.
    PastePlan plan = model.PlanPasteAt(Utf16(text), 1, 1, true);
    if (!plan.WritesAny()) return 0;
    model.PasteAsStep(1, 1, plan.width, std::move(plan.after), plan.added);
    return plan.count;
}

bool LastRowIs(const FilmGridModel& model, const QStringList& lastRow) {
    const int row = model.RowCount() - 1;
    for (int c = 1; c <= 6; ++c) {
        if (lastRow.size() < c || model.Cells(c, row) != lastRow[c - 1]) return false;
    }
    return true;
}

double EstimatedPasteBytes(double fileBytes, double peakPerByte) {
    // Without a smaller list to go by: about what the paste of a string per
    // cell was seen to take at a million films.
    constexpr double kUnmeasured = 24;
    // The peak per byte grew by 1.4 from 100k to 1M films; a list ten times
    // longer is given a little less than that again.
    constexpr double kGrowth = 1.3;
    const double perByte = peakPerByte > 0 ? peakPerByte * kGrowth : kUnmeasured;
    // The text itself: two bytes a character, about a character a file byte.
    return fileBytes * (2 + perByte);
}

}  // namespace bench

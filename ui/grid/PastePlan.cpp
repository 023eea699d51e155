#include "grid/PastePlan.h"

#include <QStringList>
#include <algorithm>
#include <climits>

#include "base/CellText.h"

PastePlan PlanPaste(const table::FilmTable& table, const table::CellBlockRows& rows, int col,
                    int row, bool rowsAddable) {
    PastePlan plan;
    plan.col = col;
    plan.row = row;
    QStringList notes;

    // Rows past the last are appended where rows may be added, up to the
    // table's limit; the rest of the block is left out.
    const int rowCount = table.RowCount();
    const int there = rowCount - row;
    const int wanted = int(std::min<std::size_t>(rows.size(), std::size_t(INT_MAX)));
    int added = 0;
    if (wanted > there && rowsAddable) {
        const int room = table.MaxDataRows() - (rowCount - 1);
        added = std::min(wanted - there, room);
    }
    const int count = std::min(wanted, there + added);
    if (count < wanted) {
        notes << (rowsAddable ? QStringLiteral("Строки сверх предела таблицы не вставлены.")
                              : QStringLiteral("Строки ниже последней не вставлены."));
    }
    const int width = table::FilmTable::kColCount - col;
    CellBytesBlock before(static_cast<std::size_t>(std::min(count, there)));
    CellBytesBlock after(static_cast<std::size_t>(count));
    bool tooWide = false;
    CellChanges changes;  // of every field, told in one note
    int fitted = 0;       // fields changed
    std::size_t blockWidth = 0;
    for (const auto& fields : rows) blockWidth = std::max(blockWidth, fields.size());
    blockWidth = std::min(blockWidth, std::size_t(width));
    for (int r = 0; r < count; ++r) {
        const auto& fields = rows[std::size_t(r)];
        if (fields.size() > std::size_t(width)) tooWide = true;
        std::vector<std::string>& out = after[std::size_t(r)];
        out.resize(blockWidth);
        for (std::size_t c = 0; c < blockWidth; ++c) {
            const std::string_view old = table.Cells(col + int(c), row + r);
            if (r < there) before[std::size_t(r)].emplace_back(old);
            if (c >= fields.size()) {  // a short line leaves the cells after it
                out[c] = old;
                continue;
            }
            const QString field = QString::fromUtf16(fields[c].data(), qsizetype(fields[c].size()));
            CellText fit = FitCellText(field);
            if (!fit.changes.IsEmpty()) {
                changes.Add(fit.changes);
                ++fitted;
            }
            out[c] = std::move(fit.bytes);
        }
    }
    if (tooWide) notes.prepend(QStringLiteral("Столбцы правее последнего не вставлены."));
    QString fitNote = CellNote(changes);
    if (fitted > 1) fitNote += QStringLiteral(" Изменено ячеек: %1.").arg(fitted);
    if (!fitNote.isEmpty()) notes.prepend(fitNote);

    plan.count = count;
    plan.width = int(blockWidth);
    plan.added = added;
    plan.before = std::move(before);
    plan.after = std::move(after);
    plan.note = notes.join(u'\n');
    return plan;
}

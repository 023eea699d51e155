#include "grid/PastePlan.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/CellText.h"
#include "query/CellBlock.h"

namespace {

using FieldEnds = std::array<std::size_t, table::FilmTable::kFieldCount + 1>;

// Where field `k` of a row built as the file's lines starts: after the
// CR LF that ends the one before.
std::size_t FieldStart(const FieldEnds& ends, int k) {
    return k == 0 ? 0 : ends[std::size_t(k)] + 2;
}

// The lengths of the six lines of a row whose fields from `col` on are the
// `kept` fields in `bytes` (each followed by CR LF, ending at `ends`), the
// fields before it empty, and, for a row that does not start at the first
// field, the lines themselves in `lines`; false when a field is too long for
// that.
bool LinesOfRow(const std::string& bytes, const FieldEnds& ends, int col, int kept,
                std::string& lines, table::FilmTable::FieldLengths& lengths) {
    lengths.fill(0);
    for (int k = 0; k < kept; ++k) {
        const std::size_t from = FieldStart(ends, k);
        const std::size_t n = ends[std::size_t(k) + 1] - from;
        if (n >= table::FilmTable::kLongField) return false;
        lengths[std::size_t(col - 1 + k)] = std::uint8_t(n);
    }
    if (col > 1) {
        lines.clear();
        for (int f = 1; f < col; ++f) lines += "\r\n";
        lines += bytes;
    }
    return true;
}

// Where the rows of UTF-8 tab-separated text that start at `from` end once
// at least `atLeast` bytes are passed (or the text ends): the fields are
// split as CellBlockReader splits them (tab, CR, LF and quotes are the same
// bytes in UTF-8 as in UTF-16), so that a block cut there reads as the same
// rows as the whole text.
std::size_t RowsEnd(std::string_view text, std::size_t from, std::size_t atLeast) {
    const std::size_t n = text.size();
    std::size_t i = from;
    while (i < n) {
        // One field.
        if (text[i] == '"') {
            std::size_t j = i + 1;
            for (; j < n; ++j) {
                if (text[j] != '"') continue;
                if (j + 1 < n && text[j + 1] == '"') {
                    ++j;
                } else {
                    break;
                }
            }
            if (j < n) i = j + 1;  // only a closed quote makes a quoted field
        }
        while (i < n && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') ++i;
        if (i == n) break;
        if (text[i] == '\t') {
            ++i;
            continue;
        }
        i += (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        // A block ends only where a row does.
        if (i - from >= atLeast) break;
    }
    return i;
}

// The fields of UTF-8 text, as CellBlockReader reads them from its UTF-16,
// converted a block of whole rows at a time.
class Utf8Fields {
  public:
    Utf8Fields(std::string_view text, std::size_t blockBytes) : text_(text), block_(blockBytes) {}
    bool Next(std::u16string_view& field, bool& endsRow) {
        for (;;) {
            if (reader_ && reader_->Next(field, endsRow)) return true;
            if (at_ >= text_.size()) return false;
            const std::size_t end = RowsEnd(text_, at_, block_);
            reader_.reset();
            const QString part = QString::fromUtf8(text_.data() + at_, qsizetype(end - at_));
            units_.assign(reinterpret_cast<const char16_t*>(part.utf16()),
                          std::size_t(part.size()));
            reader_.emplace(units_);
            at_ = end;
        }
    }

  private:
    std::string_view text_;
    std::size_t block_;
    std::size_t at_ = 0;
    std::u16string units_;
    std::optional<table::CellBlockReader> reader_;
};

template <typename Fields>
PastePlan Plan(table::FilmTable& table, Fields& reader, int col, int row, bool rowsAddable) {
    PastePlan plan;
    plan.col = col;
    plan.row = row;
    QStringList notes;

    // Rows past the last are appended where rows may be added, up to the
    // table's limit; the rest of the block is left out.
    const int rowCount = table.RowCount();
    const int there = rowCount - row;
    const int room = rowsAddable ? table.MaxDataRows() - (rowCount - 1) : 0;
    const int most = there + std::max(room, 0);
    const int width = table::FilmTable::kColCount - col;
    bool tooWide = false;
    bool rowsLeftOut = false;
    CellChanges changes;  // of every field, told in one note
    int fitted = 0;       // fields changed

    // One row's fields are fitted into one buffer, then made aside in the
    // table at once; only a field that needs changing goes through a QString.
    std::string bytes;
    std::string lines;
    table::FilmTable::FieldLengths lengths{};
    FieldEnds ends{};
    std::array<std::string_view, table::FilmTable::kFieldCount> fields;
    int inRow = 0;  // fields of the row so far, those left out included
    std::u16string_view field;
    bool endsRow = false;
    while (reader.Next(field, endsRow)) {
        if (plan.count == most) {
            rowsLeftOut = true;
            break;
        }
        if (inRow < width) {
            if (!AppendPlainCellText(field, bytes)) {
                CellText fit = FitCellText(QString::fromRawData(
                    reinterpret_cast<const QChar*>(field.data()), qsizetype(field.size())));
                if (!fit.changes.IsEmpty()) {
                    changes.Add(fit.changes);
                    ++fitted;
                }
                bytes += fit.bytes;
            }
            // Kept as the file's lines, so that a whole film is ready as it is.
            ends[std::size_t(inRow) + 1] = bytes.size();
            bytes += "\r\n";
        } else {
            tooWide = true;
        }
        ++inRow;
        if (!endsRow) continue;
        const int kept = std::min(inRow, width);
        // A whole film into a row with nothing to keep, the bulk of a long
        // paste, goes in as the file's own lines.
        const bool whole = kept == width && (col == 1 || row + plan.count >= rowCount) &&
                           LinesOfRow(bytes, ends, col, kept, lines, lengths);
        if (whole) {
            plan.after.push_back(
                table.StageRowLines(col == 1 ? std::string_view(bytes) : lines, lengths));
        } else {
            for (int f = 0; f < kept; ++f) {
                const std::size_t from = FieldStart(ends, f);
                fields[std::size_t(f)] =
                    std::string_view(bytes).substr(from, ends[std::size_t(f) + 1] - from);
            }
            plan.after.push_back(
                table.StageRow(row + plan.count, col, fields.data(), std::size_t(kept)));
        }
        plan.width = std::max(plan.width, kept);
        ++plan.count;
        bytes.clear();
        inRow = 0;
    }
    if (rowsLeftOut) {
        notes << (rowsAddable ? QStringLiteral("Строки сверх предела таблицы не вставлены.")
                              : QStringLiteral("Строки ниже последней не вставлены."));
    }
    if (tooWide) notes.prepend(QStringLiteral("Столбцы правее последнего не вставлены."));
    QString fitNote = CellNote(changes);
    if (fitted > 1) fitNote += QStringLiteral(" Изменено ячеек: %1.").arg(fitted);
    if (!fitNote.isEmpty()) notes.prepend(fitNote);

    plan.added = std::max(plan.count - there, 0);
    plan.note = notes.join(u'\n');
    return plan;
}

}  // namespace

PastePlan PlanPaste(table::FilmTable& table, std::u16string_view text, int col, int row,
                    bool rowsAddable) {
    table::CellBlockReader reader(text);
    return Plan(table, reader, col, row, rowsAddable);
}

PastePlan PlanPasteUtf8(table::FilmTable& table, std::string_view text, int col, int row,
                        bool rowsAddable, std::size_t blockBytes) {
    Utf8Fields reader(text, std::max<std::size_t>(blockBytes, 1));
    return Plan(table, reader, col, row, rowsAddable);
}

#include "grid/FilmGridModel.h"

#include <algorithm>
#include <memory>

#include "FilmOrder.h"
#include "base/CellCodec.h"
#include "base/Messages.h"
#include "file/FilmFile.h"
#include "grid/GridUndo.h"

namespace {

// The first `chars` characters of a cell; one byte is one character.
QString DecodePrefix(std::string_view bytes, std::size_t chars) {
    return DecodeCell(bytes.substr(0, chars));
}

// A tooltip text: the cell's start in lines of at most 80 characters, broken
// after a space where there is one, with "…" where the cell goes on.
QString ToolTipText(std::string_view bytes) {
    constexpr qsizetype kLine = 80;
    const QString text = DecodePrefix(bytes, FilmGridModel::kToolTipChars);
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype n = std::min(kLine, text.size() - i);
        if (i + n < text.size()) {
            const qsizetype space = text.lastIndexOf(u' ', i + n - 1);
            if (space > i) n = space - i + 1;
        }
        if (!out.isEmpty()) out += u'\n';
        out += QStringView(text).mid(i, n).trimmed();
        i += n;
    }
    if (bytes.size() > std::size_t(FilmGridModel::kToolTipChars)) out += u'…';
    return out;
}

// The order putting the data rows but `rows` first, as they are, and then
// `rows`, ascending: what removing `rows` from the end leaves is the list
// without them.
std::vector<int> RowsToEnd(int dataRows, const std::vector<int>& rows) {
    std::vector<int> order;
    order.reserve(std::size_t(dataRows));
    std::size_t next = 0;
    for (int r = 1; r <= dataRows; ++r) {
        if (next < rows.size() && rows[next] == r) {
            ++next;
        } else {
            order.push_back(r);
        }
    }
    order.insert(order.end(), rows.begin(), rows.end());
    return order;
}

}  // namespace

FilmGridModel::FilmGridModel(QObject* parent)
    : QAbstractTableModel(parent), history_(new QUndoStack(this)) {}

bool FilmGridModel::AddRowAsStep() {
    if (AddRows(1) == 0) return false;
    history_->push(new AddRowStep(this));
    return true;
}

PastePlan FilmGridModel::PlanPasteAt(std::u16string_view text, int col, int row, bool rowsAddable) {
    return PlanPaste(table_, text, col, row, rowsAddable);
}

PastePlan FilmGridModel::PlanPasteUtf8At(std::string_view utf8, int col, int row,
                                         bool rowsAddable) {
    return PlanPasteUtf8(table_, utf8, col, row, rowsAddable);
}

void FilmGridModel::PasteAsStep(int col, int row, int width,
                                std::vector<table::FilmTable::RowState> after, int added) {
    // What the rows there hold is kept as their states: a few bytes a row,
    // since the table never drops the text they lead to.
    const int there = std::clamp(table_.RowCount() - row, 0, int(after.size()));
    std::vector<table::FilmTable::RowState> before = table_.RowStates(row, there);
    auto step = std::make_unique<PasteStep>(this, col, row, width, std::move(before), added);
    AddRows(added);
    PutRowStates(col, row, width, after);
    step->SetAfter(std::move(after));
    history_->push(step.release());
}

void FilmGridModel::SortAsStep(int col, bool descending) {
    std::vector<int> order = table::SortedRowOrder(table_, col, descending);
    const int beforeCol = sortColumn_;
    const bool beforeDescending = sortDescending_;
    ReorderRows(order);
    SetSorted(col, descending);
    history_->push(
        new SortStep(this, std::move(order), beforeCol, beforeDescending, col, descending));
}

void FilmGridModel::DeleteRowsAsStep(std::vector<int> rows) {
    if (rows.empty()) return;
    const int dataRows = table_.RowCount() - 1;
    // The rows' fields are kept as their states, a few bytes a row: the
    // table keeps the text they lead to until it is loaded or reset.
    std::vector<table::FilmTable::RowState> states;
    states.reserve(rows.size());
    for (const int r : rows) states.push_back(table_.RowStates(r, 1).front());
    auto step = std::make_unique<DeleteRowsStep>(this, rows, dataRows, std::move(states));
    DropRows(rows, dataRows);
    history_->push(step.release());
}

void FilmGridModel::DropRows(const std::vector<int>& rows, int dataRows) {
    const int kept = dataRows - int(rows.size());
    if (kept == 0) {
        // The one row left becomes empty, as a new list's is.
        const std::string_view none[table::FilmTable::kFieldCount] = {};
        const std::vector<table::FilmTable::RowState> empty = {
            table_.StageRow(1, 1, none, table::FilmTable::kFieldCount)};
        DropLastRows(dataRows - 1);
        PutRowStates(1, 1, table::FilmTable::kFieldCount, empty);
        return;
    }
    ReorderRows(RowsToEnd(dataRows, rows));
    DropLastRows(int(rows.size()));
}

void FilmGridModel::RestoreRows(const std::vector<int>& rows, int dataRows,
                                const std::vector<table::FilmTable::RowState>& states) {
    const int kept = dataRows - int(rows.size());
    AddRows(dataRows - (table_.RowCount() - 1));
    PutRowStates(1, kept + 1, table::FilmTable::kFieldCount, states);
    if (kept > 0) ReorderRows(table::InvertedOrder(RowsToEnd(dataRows, rows)));
}

void FilmGridModel::ReorderRows(const std::vector<int>& order) {
    // The places stay: a current cell or a selection stays where it was on
    // screen, as a spreadsheet's does, over other films now.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    try {
        // The rows shown stay the same films, at their new places.
        std::vector<int> shown;
        if (filtered_) {
            const std::vector<int> place = table::InvertedOrder(order);
            shown.reserve(shown_.size());
            for (const int r : shown_) shown.push_back(place[std::size_t(r - 1)]);
            std::sort(shown.begin(), shown.end());
        }
        table_.ReorderRows(order);
        if (filtered_) shown_.swap(shown);
    } catch (...) {
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        throw;
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FilmGridModel::SetSorted(int col, bool descending) {
    if (col == sortColumn_ && descending == sortDescending_) return;
    sortColumn_ = col;
    sortDescending_ = descending;
    emit sortedChanged(col, descending);
}

QString FilmGridModel::Cells(int col, int row) const { return DecodeCell(table_.Cells(col, row)); }

bool FilmGridModel::SetCells(int col, int row, const QString& text) {
    std::string bytes;
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return false;
    if (!EncodeCell(text, bytes)) return false;
    SetCellBytes(col, row, bytes);
    return true;
}

void FilmGridModel::SetCellBytes(int col, int row, std::string_view bytes) {
    if (table_.Cells(col, row) == bytes) return;
    table_.SetCells(col, row, bytes);
    if (row == 0 && col == 0) {
        emit cornerChanged();
    } else if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col - 1, col - 1);
    } else if (const int shown = ModelRow(row); shown < 0) {
        return;  // a hidden row: nothing on screen changes
    } else if (col == 0) {
        emit headerDataChanged(Qt::Vertical, shown, shown);
    } else {
        const QModelIndex i = index(shown, col - 1);
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    }
}

int FilmGridModel::ModelRow(int row) const {
    if (row < 1 || row >= table_.RowCount()) return -1;
    if (!filtered_) return row - 1;
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), row);
    return at != shown_.end() && *at == row ? int(at - shown_.begin()) : -1;
}

void FilmGridModel::ShowOnly(std::vector<int> rows) {
    beginResetModel();
    shown_ = std::move(rows);
    filtered_ = true;
    endResetModel();
}

void FilmGridModel::ShowAll() {
    if (!filtered_) return;
    beginResetModel();
    shown_ = {};
    filtered_ = false;
    endResetModel();
}

void FilmGridModel::PutRowStates(int col, int row, int width,
                                 const std::vector<table::FilmTable::RowState>& states) {
    if (states.empty()) return;
    table_.PutRows(row, states);
    if (width <= 0) return;
    // One signal for the block: a paste of thousands of rows would otherwise
    // have the views repaint and re-ask for each cell. Only its rows shown
    // are on screen.
    int first = row - 1, last = row - 1 + int(states.size()) - 1;
    if (filtered_) {
        const int end = row + int(states.size());
        first = int(std::lower_bound(shown_.begin(), shown_.end(), row) - shown_.begin());
        last = int(std::lower_bound(shown_.begin(), shown_.end(), end) - shown_.begin()) - 1;
        if (last < first) return;
    }
    emit dataChanged(index(first, col - 1), index(last, col - 1 + width - 1),
                     {Qt::DisplayRole, Qt::EditRole});
}

int FilmGridModel::AddRows(int count) {
    const int room = table_.MaxDataRows() - (table_.RowCount() - 1);
    count = std::clamp(count, 0, room);
    if (count == 0) return 0;
    // Room first, so that adding the rows cannot fail once the views are
    // told they are coming.
    table_.ReserveRows(std::size_t(count));
    // An added row is shown, whatever the find box keeps.
    if (filtered_) shown_.reserve(shown_.size() + std::size_t(count));
    const int first = rowCount();
    const int tableFirst = table_.RowCount();
    beginInsertRows({}, first, first + count - 1);
    table_.AddRows(count);
    if (filtered_) {
        for (int i = 0; i < count; ++i) shown_.push_back(tableFirst + i);
    }
    endInsertRows();
    return count;
}

void FilmGridModel::DropLastRows(int count) {
    const int now = table_.RowCount();
    count = std::clamp(count, 0, now - 2);  // row 1 always stays
    if (count == 0) return;
    if (filtered_) {
        // The shown rows among those dropped are the last ones shown.
        const int kept =
            int(std::lower_bound(shown_.begin(), shown_.end(), now - count) - shown_.begin());
        const int gone = int(shown_.size()) - kept;
        if (gone > 0) beginRemoveRows({}, kept, kept + gone - 1);
        table_.SetRowCount(now - count);
        shown_.resize(std::size_t(kept));
        if (gone > 0) endRemoveRows();
        return;
    }
    beginRemoveRows({}, now - 1 - count, now - 2);
    table_.SetRowCount(now - count);
    endRemoveRows();
}

void FilmGridModel::SetRowCount(int n) {
    ShowAll();
    const int now = table_.RowCount();
    const int wanted = std::max(n, 2);
    if (wanted > now) {
        // Whatever can fail does so before the views hear of the change.
        table_.ReserveRows(std::size_t(wanted - now));
        beginInsertRows({}, now - 1, wanted - 2);
        table_.SetRowCount(wanted);
        endInsertRows();
    } else if (wanted < now) {
        beginRemoveRows({}, wanted - 1, now - 2);
        table_.SetRowCount(wanted);
        endRemoveRows();
    }
}

void FilmGridModel::InModelReset(const std::function<void()>& change) {
    // The views hear the end of the reset even when the change fails, which
    // may have changed the table (a load keeps the rows it filled).
    beginResetModel();
    try {
        change();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void FilmGridModel::Initialise() {
    InModelReset([this] {
        table_.Initialise();
        shown_ = {};
        filtered_ = false;
    });
    emit cornerChanged();
}

void FilmGridModel::AddRow() { AddRows(1); }

void FilmGridModel::Reset() {
    AllowDeferredReport();
    InModelReset([this] {
        table_.Reset();
        shown_ = {};
        filtered_ = false;
    });
    SetSorted(0, false);
}

bool FilmGridModel::Load(const std::function<bool(table::FilmTable&)>& fill) {
    AllowDeferredReport();
    bool ok = false;
    InModelReset([&] {
        shown_ = {};
        filtered_ = false;
        ok = fill(table_);
    });
    SetSorted(0, false);  // a list comes in the order of its file
    return ok;
}

bool FilmGridModel::LoadFile(const std::string& path) {
    return Load([&](table::FilmTable& t) { return table::LoadFilmFile(path, t); });
}

bool FilmGridModel::IsCell(const QModelIndex& index) const {
    // checkIndex() would warn about every invalid index a view asks for.
    return index.isValid() && index.model() == this && index.row() >= 0 &&
           index.row() < rowCount() && index.column() >= 0 && index.column() < columnCount();
}

int FilmGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return filtered_ ? int(shown_.size()) : table_.RowCount() - 1;
}

int FilmGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table::FilmTable::kFieldCount;
}

std::string_view FilmGridModel::CellAt(const QModelIndex& index) const {
    if (!IsCell(index)) return {};
    return table_.Cells(index.column() + 1, TableRow(index.row()));
}

QVariant FilmGridModel::data(const QModelIndex& index, int role) const {
    try {
        if (!IsCell(index)) return {};
        const std::string_view bytes = CellAt(index);
        switch (role) {
            case Qt::DisplayRole:
                // Drawing a cell lays out all of its text; a long one would
                // take seconds at every paint, or crash the font engine.
                return DecodePrefix(bytes, kDisplayChars);
            case Qt::EditRole:
                return DecodeCell(bytes);
            case Qt::ToolTipRole:
                return bytes.empty() ? QVariant() : QVariant(ToolTipText(bytes));
            default:
                return {};
        }
    } catch (...) {
        ReportAfterEvent();
        return {};
    }
}

bool FilmGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    try {
        if (role != Qt::EditRole) return false;
        if (!IsCell(index)) return false;
        std::string after;
        if (!EncodeCell(value.toString(), after)) return false;
        return SetEditedBytes(index, std::move(after));
    } catch (...) {
        ReportAfterEvent();
        return false;
    }
}

bool FilmGridModel::SetEditedBytes(const QModelIndex& index, std::string after) {
    if (!IsCell(index)) return false;
    if (table::FilmTable::HoldsForbiddenByte(after)) return false;
    const int col = index.column() + 1;
    const int row = TableRow(index.row());
    std::string before(table_.Cells(col, row));
    if (before == after) return true;
    SetCellBytes(col, row, after);
    emit cellEdited(col, row, before, after);
    // Called from an editor's commit, where nothing may throw: a step that
    // cannot be recorded is reported once the event is done.
    RunGuarded([&] { history_->push(new CellEditStep(this, col, row, before, after)); });
    return true;
}

QVariant FilmGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    try {
        if (role != Qt::DisplayRole || section < 0) return {};
        if (orientation == Qt::Horizontal) {
            if (section >= columnCount()) return {};
            return DecodePrefix(table_.Cells(section + 1, 0), kDisplayChars);
        }
        if (section >= rowCount()) return {};
        return DecodePrefix(table_.Cells(0, TableRow(section)), kDisplayChars);
    } catch (...) {
        ReportAfterEvent();
        return {};
    }
}

Qt::ItemFlags FilmGridModel::flags(const QModelIndex& index) const {
    try {
        if (!IsCell(index)) return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
               Qt::ItemNeverHasChildren;
    } catch (...) {
        ReportAfterEvent();
        return Qt::NoItemFlags;
    }
}

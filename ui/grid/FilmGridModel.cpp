#include "grid/FilmGridModel.h"

#include <algorithm>
#include <memory>

#include "base/CellCodec.h"
#include "base/Messages.h"
#include "file/FilmFile.h"
#include "grid/GridUndo.h"
#include "model/TableHistory.h"
#include "query/FilmOrder.h"
#include "text/Cp1251.h"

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

}  // namespace

FilmGridModel::FilmGridModel(QObject* parent)
    : QAbstractTableModel(parent), history_(new QUndoStack(this)) {}

void FilmGridModel::DoAsStep(std::unique_ptr<table::TableStep> step) {
    // Made first, so that nothing changes when there is no memory for it.
    auto command = std::make_unique<GridStep>(std::move(step), table_, Views());
    command->Do();
    history_->push(command.release());
}

bool FilmGridModel::AddRowAsStep() {
    auto step = std::make_unique<table::AddRowsStep>(table_, 1);
    if (step->Count() == 0) return false;
    DoAsStep(std::move(step));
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
    DoAsStep(std::make_unique<table::PasteStep>(table_, col, row, width, std::move(after), added));
}

void FilmGridModel::SortAsStep(int col, bool descending) {
    DoAsStep(std::make_unique<table::SortStep>(table::SortedRowOrder(table_, col, descending),
                                               table::SortStep::Key{sortColumn_, sortDescending_},
                                               table::SortStep::Key{col, descending}));
}

void FilmGridModel::DeleteRowsAsStep(std::vector<int> rows) {
    // Rows picked in a view of their own order come in that order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return;
    DoAsStep(std::make_unique<table::DeleteRowsStep>(table_, std::move(rows)));
}

int FilmGridModel::ShownFrom(int row) const {
    if (!filtered_) return row - 1;
    return int(std::lower_bound(shown_.begin(), shown_.end(), row) - shown_.begin());
}

void FilmGridModel::Changing(const table::TableChange& change) {
    using Kind = table::TableChange::Kind;
    if (ownOrder_) {
        // Whatever may run out of memory does so here, before the table
        // changes; the views hear of it all once it has.
        switch (change.kind) {
            case Kind::RowsAdded:
                shown_.reserve(shown_.size() + std::size_t(change.count));
                return;
            case Kind::RowsDropped:
                gone_.emplace_back().reserve(std::size_t(change.count));
                return;
            case Kind::Reordered: {
                const std::vector<int> place = table::InvertedOrder(*change.order);
                reordered_.clear();
                reordered_.reserve(shown_.size());
                for (const int r : shown_) reordered_.push_back(place[std::size_t(r - 1)]);
                modelRowOf_.reserve(std::size_t(table_.RowCount()));
                emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
                return;
            }
            case Kind::Fields:
            case Kind::Sorted:
                return;
        }
    }
    switch (change.kind) {
        case Kind::RowsAdded:
            // An added row is shown, whatever the find box keeps; room
            // first, so that it cannot fail once the views are told.
            if (filtered_) shown_.reserve(shown_.size() + std::size_t(change.count));
            beginInsertRows({}, rowCount(), rowCount() + change.count - 1);
            return;
        case Kind::RowsDropped:
            // The shown rows among those dropped are the last ones shown.
            if (const int first = ShownFrom(change.row); first < rowCount()) {
                beginRemoveRows({}, first, rowCount() - 1);
            }
            return;
        case Kind::Reordered:
            // The rows shown stay the same films, at their new places.
            reordered_.clear();
            if (filtered_) {
                const std::vector<int> place = table::InvertedOrder(*change.order);
                reordered_.reserve(shown_.size());
                for (const int r : shown_) reordered_.push_back(place[std::size_t(r - 1)]);
                std::sort(reordered_.begin(), reordered_.end());
            }
            // The places stay: a current cell or a selection stays where it
            // was on screen, as a spreadsheet's does, over other films now.
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            return;
        case Kind::Fields:
        case Kind::Sorted:
            return;
    }
}

void FilmGridModel::Changed(const table::TableChange& change) {
    using Kind = table::TableChange::Kind;
    if (ownOrder_ && change.kind != Kind::Sorted) {
        ChangedInOwnOrder(change);
        return;
    }
    switch (change.kind) {
        case Kind::Fields: {
            if (change.width <= 0) return;
            // One signal for the block: a paste of thousands of rows would
            // otherwise have the views repaint and re-ask for each cell.
            // Only its rows shown are on screen.
            const int first = ShownFrom(change.row);
            const int last = ShownFrom(change.row + change.count) - 1;
            if (last < first) return;
            emit dataChanged(index(first, change.col - 1),
                             index(last, change.col - 1 + change.width - 1),
                             {Qt::DisplayRole, Qt::EditRole});
            return;
        }
        case Kind::RowsAdded:
            if (filtered_) {
                for (int i = 0; i < change.count; ++i) shown_.push_back(change.row + i);
            }
            endInsertRows();
            return;
        case Kind::RowsDropped: {
            if (!filtered_) {
                endRemoveRows();
                return;
            }
            const std::size_t kept = std::size_t(ShownFrom(change.row));
            const bool gone = kept < shown_.size();
            shown_.resize(kept);
            if (gone) endRemoveRows();
            return;
        }
        case Kind::Reordered:
            if (filtered_) shown_.swap(reordered_);
            reordered_ = {};
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
            return;
        case Kind::Sorted:
            SetSorted(change.col, change.descending);
            return;
    }
}

void FilmGridModel::ChangedInOwnOrder(const table::TableChange& change) {
    using Kind = table::TableChange::Kind;
    switch (change.kind) {
        case Kind::Fields: {
            if (change.width <= 0 || shown_.empty()) return;
            // The block's rows may be shown anywhere: a few are looked up,
            // else every row shown is said to have changed.
            int first = 0, last = rowCount() - 1;
            if (change.count <= 64) {
                first = rowCount();
                last = -1;
                for (int r = change.row; r < change.row + change.count; ++r) {
                    if (const int m = ModelRow(r); m >= 0) {
                        first = std::min(first, m);
                        last = std::max(last, m);
                    }
                }
                if (last < first) return;
            }
            emit dataChanged(index(first, change.col - 1),
                             index(last, change.col - 1 + change.width - 1),
                             {Qt::DisplayRole, Qt::EditRole});
            return;
        }
        case Kind::RowsAdded:
            ShowAdded(change.row, change.count);
            return;
        case Kind::RowsDropped:
            HideDropped(change.row);
            return;
        case Kind::Reordered:
            shown_.swap(reordered_);
            reordered_ = {};
            modelRowsStale_ = true;
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
            return;
        case Kind::Sorted:
            return;
    }
}

void FilmGridModel::ShowAdded(int first, int count) {
    modelRowsStale_ = true;
    const int end = first + count;
    // The undoing of the latest deletion adds its rows again, at the end of
    // the table where they went; anything else makes the records stale.
    std::vector<Gone> back;
    if (!gone_.empty() && std::all_of(gone_.back().begin(), gone_.back().end(), [&](const Gone& g) {
            return g.row >= first && g.row < end;
        })) {
        back.swap(gone_.back());
        gone_.pop_back();
    } else {
        gone_.clear();
    }
    // Room was made for every added row: the insertions cannot fail.
    std::vector<bool> placed(std::size_t(count), false);
    for (const Gone& g : back) {
        const int at = int(std::min(g.at, shown_.size()));
        beginInsertRows({}, at, at);
        shown_.insert(shown_.begin() + at, g.row);
        endInsertRows();
        placed[std::size_t(g.row - first)] = true;
    }
    int others = 0;
    for (const bool p : placed) others += p ? 0 : 1;
    if (others == 0) return;
    beginInsertRows({}, rowCount(), rowCount() + others - 1);
    for (int r = first; r < end; ++r) {
        if (!placed[std::size_t(r - first)]) shown_.push_back(r);
    }
    endInsertRows();
}

void FilmGridModel::HideDropped(int first) {
    modelRowsStale_ = true;
    // Its record was made before the rows went, with room for them all.
    std::vector<Gone>& record = gone_.back();
    for (std::size_t at = 0; at < shown_.size(); ++at) {
        if (shown_[at] >= first) record.push_back({at, shown_[at]});
    }
    // The views hear of each run of rows shown together, the last first, so
    // that the places of the others hold until they go.
    for (std::size_t i = record.size(); i > 0;) {
        std::size_t from = i - 1;
        while (from > 0 && record[from - 1].at + 1 == record[from].at) --from;
        const int top = int(record[from].at), bottom = int(record[i - 1].at);
        beginRemoveRows({}, top, bottom);
        shown_.erase(shown_.begin() + top, shown_.begin() + bottom + 1);
        endRemoveRows();
        i = from;
    }
}

void FilmGridModel::Failed(const table::TableChange& change) {
    // A deletion's record is for rows that went.
    if (ownOrder_ && change.kind == table::TableChange::Kind::RowsDropped && !gone_.empty()) {
        gone_.pop_back();
    }
    // Only a reorder can fail once begun; the table is as it was.
    if (change.kind == table::TableChange::Kind::Reordered) {
        reordered_ = {};
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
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
    if (ownOrder_) {
        if (modelRowsStale_ || modelRowOf_.size() != std::size_t(table_.RowCount())) {
            modelRowOf_.assign(std::size_t(table_.RowCount()), -1);
            for (std::size_t m = 0; m < shown_.size(); ++m) {
                if (shown_[m] > 0 && shown_[m] < table_.RowCount()) {
                    modelRowOf_[std::size_t(shown_[m])] = int(m);
                }
            }
            modelRowsStale_ = false;
        }
        return modelRowOf_[std::size_t(row)];
    }
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), row);
    return at != shown_.end() && *at == row ? int(at - shown_.begin()) : -1;
}

void FilmGridModel::ShowOnly(std::vector<int> rows, ShownOrder order) {
    beginResetModel();
    ClearShown();
    shown_ = std::move(rows);
    filtered_ = true;
    ownOrder_ = order == ShownOrder::kOwn;
    endResetModel();
}

void FilmGridModel::ShowAll() {
    if (!filtered_) return;
    beginResetModel();
    ClearShown();
    endResetModel();
}

void FilmGridModel::ClearShown() {
    shown_ = {};
    filtered_ = false;
    ownOrder_ = false;
    gone_ = {};
    modelRowOf_ = {};
    modelRowsStale_ = true;
}

int FilmGridModel::AddRows(int count) {
    const int room = table_.MaxDataRows() - (table_.RowCount() - 1);
    count = std::clamp(count, 0, room);
    if (count == 0) return 0;
    // Room first, so that adding the rows cannot fail once the views are
    // told they are coming.
    table_.ReserveRows(std::size_t(count));
    const table::TableChange added{table::TableChange::Kind::RowsAdded, table_.RowCount(), count};
    table::ChangeTold(Views(), added, [&] { table_.AddRows(count); });
    return count;
}

void FilmGridModel::DropLastRows(int count) {
    const int now = table_.RowCount();
    count = std::clamp(count, 0, now - 2);  // row 1 always stays
    if (count == 0) return;
    const table::TableChange dropped{table::TableChange::Kind::RowsDropped, now - count, count};
    table::ChangeTold(Views(), dropped, [&] { table_.SetRowCount(now - count); });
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
        ClearShown();
    });
    emit cornerChanged();
}

void FilmGridModel::AddRow() { AddRows(1); }

void FilmGridModel::Reset() {
    AllowDeferredReport();
    // The history's records lead into text the reset frees.
    history_->clear();
    InModelReset([this] {
        table_.Reset();
        ClearShown();
    });
    SetSorted(0, false);
}

bool FilmGridModel::Load(const std::function<bool(table::FilmTable&)>& fill) {
    AllowDeferredReport();
    // The history's records lead into text the load frees.
    history_->clear();
    bool ok = false;
    InModelReset([&] {
        ClearShown();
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
        // Encoded alone: the table looks for CR, LF and Ctrl+Z as it takes
        // the bytes.
        std::optional<std::string> after = table::EncodeCp1251(Utf16(value.toString()));
        if (!after) return false;
        return SetEditedBytes(index, std::move(*after));
    } catch (...) {
        ReportAfterEvent();
        return false;
    }
}

bool FilmGridModel::SetEditedBytes(const QModelIndex& index, std::string after) {
    if (!IsCell(index)) return false;
    const int col = index.column() + 1;
    const int row = TableRow(index.row());
    if (table_.Cells(col, row) == after) return true;
    // The step takes the bytes into the table, kept from now on where they
    // are, and keeps the row's records before and after.
    std::unique_ptr<table::CellEditStep> edit;
    try {
        edit = std::make_unique<table::CellEditStep>(table_, col, row, std::move(after));
    } catch (const std::invalid_argument&) {
        return false;  // CR, LF or Ctrl+Z
    }
    auto command = std::make_unique<GridStep>(std::move(edit), table_, Views());
    command->Do();
    // Called from an editor's commit, where nothing may throw: a step that
    // cannot be recorded is reported once the event is done.
    RunGuarded([&] { history_->push(command.release()); });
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

#include "model/FilmTable.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "model/CellBytes.h"
#include "text/LineEndMask.h"

namespace table {
namespace {

// Header texts in Windows-1251: "№", "Название", "Жанр", "Год", "Время",
// "Режиссер", "Оценка".
constexpr std::array<std::string_view, FilmTable::kColCount> kHeaders = {
    "\xB9",
    "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5",
    "\xC6\xE0\xED\xF0",
    "\xC3\xEE\xE4",
    "\xC2\xF0\xE5\xEC\xFF",
    "\xD0\xE5\xE6\xE8\xF1\xF1\xE5\xF0",
    "\xCE\xF6\xE5\xED\xEA\xE0",
};

// A field's line end, as the file and the records have it.
constexpr std::size_t kLineEnd = 2;

// Room for `n` elements, growing by half again at least, as push_back would,
// so that elements added one at a time are not moved every time.
template <typename V>
void Grow(V& v, std::size_t n) {
    if (n <= v.capacity()) return;
    v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
}

}  // namespace

void FilmTable::FreeDeleter::operator()(char* p) const noexcept { std::free(p); }

FilmTable::FilmTable() {
    side_.resize(1);
    arena_.Clear(1);
    AppendEmptyRows(1, false);
}

void FilmTable::Put(std::size_t r, const RowState& s) noexcept {
    const bool numbered = Numbered(r);
    rows_[r] = s;
    SetNumbered(r, numbered);
}

void FilmTable::CheckPlace(std::uint64_t address, std::uint64_t size) {
    // Past the limit the record would keep only the low bits of the place
    // and show another row's bytes.
    if (address >= kPlaceLimit || size > kPlaceLimit - address) {
        throw std::length_error("the list is too large");
    }
}

const char* FilmTable::At(std::uint64_t address) const noexcept {
    if (address <= textSize_) return text_.get() + address;
    return arena_.At(address);
}

std::string_view FilmTable::Field(const RowState& s, std::size_t f) const noexcept {
    if (record::IsSide(s)) {
        const SideRow& e = side_[record::Place(s)];
        return {At(e.start[f]), e.size[f]};
    }
    std::uint64_t a = record::Place(s);
    const std::size_t end = record::LineEnd(s);
    for (std::size_t i = 0; i < f; ++i) a += s.len[i] + end;
    return {At(a), s.len[f]};
}

std::string_view FilmTable::HeaderText(int col) {
    if (col < 0 || col >= kColCount) return {};
    return kHeaders[static_cast<std::size_t>(col)];
}

void FilmTable::CheckIndex(int col, int row) const {
    if (col < 0 || col >= kColCount || row < 0 || row >= RowCount()) {
        throw std::out_of_range("cell " + std::to_string(col) + ", " + std::to_string(row) +
                                " is outside the table");
    }
}

void FilmTable::CheckRows(int first, std::size_t count) const {
    if (first < 1 || std::size_t(first - 1) > rows_.size() ||
        count > rows_.size() - std::size_t(first - 1)) {
        throw std::out_of_range("rows " + std::to_string(first) + " to " +
                                std::to_string(std::size_t(first) + count - 1) +
                                " are outside the table");
    }
}

void FilmTable::ReserveRows(std::size_t more) {
    const std::size_t rows = rows_.size() + more;
    if (more > static_cast<std::size_t>(maxDataRows_) ||
        rows > static_cast<std::size_t>(maxDataRows_)) {
        throw std::length_error("too many rows");
    }
    // Capacity alone changes here, which no reader sees.
    Grow(rows_, rows);
}

void FilmTable::AppendEmptyRows(std::size_t count, bool numbered) {
    ReserveRows(count);
    // Within the capacity just made sure of, nothing below allocates.
    RowState empty = record::Side(0);
    record::SetNumbered(empty, numbered);
    rows_.resize(rows_.size() + count, empty);
}

void FilmTable::AppendRecord(const RowState& s) {
    ReserveRows(1);
    rows_.push_back(s);
    SetNumbered(rows_.size() - 1, true);
}

void FilmTable::LowerRowLimit(int maxDataRows) {
    maxDataRows_ = std::clamp(maxDataRows, 1, kMaxDataRows);
}

void FilmTable::SetRowCount(int n) {
    const std::size_t rows = static_cast<std::size_t>(std::max(n, 2) - 1);
    if (rows > rows_.size()) {
        AppendEmptyRows(rows - rows_.size(), false);
        return;
    }
    if (rows == rows_.size()) return;
    for (auto it = numberEdits_.begin(); it != numberEdits_.end();) {
        it = (std::size_t(it->first) > rows) ? numberEdits_.erase(it) : std::next(it);
    }
    rows_.resize(rows);
}

void FilmTable::ReorderRows(const std::vector<int>& order) {
    const std::size_t n = rows_.size();
    if (order.size() != n) throw std::invalid_argument("the order does not name every row");
    // Everything that allocates comes first, so that a failure leaves the
    // table as it was.
    std::vector<bool> seen(n, false);
    for (const int row : order) {
        if (row < 1 || static_cast<std::size_t>(row) > n || seen[std::size_t(row - 1)]) {
            throw std::invalid_argument("the order names a row twice or one that is not there");
        }
        seen[std::size_t(row - 1)] = true;
    }
    const auto sorted = std::make_unique_for_overwrite<RowState[]>(n);
    // The records move; the bytes they point at stay where they are, and so
    // do views of them. The number column belongs to the places. The order
    // of a first sort reads records all over the table: each (both its cache
    // lines) is asked for 64 rows ahead (10M rows: 119 ms; 16 ahead, 185).
    constexpr std::size_t kAhead = 64;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const char* ahead =
                reinterpret_cast<const char*>(&rows_[std::size_t(order[i + kAhead] - 1)]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(RowState) - 1);
        }
        RowState s = rows_[std::size_t(order[i] - 1)];
        record::SetNumbered(s, Numbered(i));
        sorted[i] = s;
    }
    std::copy(sorted.get(), sorted.get() + n, rows_.begin());
}

std::string_view FilmTable::Cells(int col, int row) const {
    if (col < 0 || col >= kColCount || row < 0 || row >= RowCount()) return {};
    if (row == 0) return header_[static_cast<std::size_t>(col)];
    const std::size_t r = static_cast<std::size_t>(row - 1);
    if (col == 0) {
        if (!numberEdits_.empty()) {
            const auto it = numberEdits_.find(row);
            if (it != numberEdits_.end()) return it->second;
        }
        return Numbered(r) ? numbers_.Text(row) : std::string_view{};
    }
    return Field(rows_[r], std::size_t(col - 1));
}

bool FilmTable::HoldsForbiddenByte(std::string_view text) {
    return table::HoldsForbiddenByte(text);
}

void FilmTable::SetCells(int col, int row, std::string_view text) {
    CheckIndex(col, row);
    if (row == 0 || col == 0) {
        std::string clean =
            table::HoldsForbiddenByte(text) ? WithoutForbiddenBytes(text) : std::string(text);
        if (row == 0) {
            header_[static_cast<std::size_t>(col)] = std::move(clean);
            return;
        }
        const std::size_t r = static_cast<std::size_t>(row - 1);
        // The usual number needs no storage of its own.
        if (clean == std::to_string(row) || clean.empty()) {
            numberEdits_.erase(row);
            SetNumbered(r, !clean.empty());
            return;
        }
        numberEdits_[row] = std::move(clean);
        SetNumbered(r, false);
        return;
    }
    if (Cells(col, row) == text) return;  // a cell never holds CR, LF or Ctrl+Z
    Put(std::size_t(row - 1), StageRow(row, col, &text, 1));
}

FilmTable::RowState FilmTable::WriteRow(const Fields& fields) {
    // Every field is shorter than kLongField here.
    std::size_t total = 0;
    for (const std::string_view f : fields) total += f.size() + kLineEnd;
    // Written as a file's six lines, so that a save hands them on as they
    // stand. The fields may lie in the arena themselves; it never moves.
    std::uint64_t address = 0;
    char* out = arena_.Allocate(total, address);
    CheckPlace(address, total);
    FieldLengths lengths{};
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (!fields[f].empty()) std::memcpy(out, fields[f].data(), fields[f].size());
        out += fields[f].size();
        *out++ = '\r';
        *out++ = '\n';
        lengths[f] = std::uint8_t(fields[f].size());
    }
    return record::Compact(address, lengths);
}

void FilmTable::CheckStage(int row, int col, std::size_t count) const {
    if (row < 1 || col < 1 || col >= kColCount || count > std::size_t(kColCount - col)) {
        throw std::out_of_range("fields from " + std::to_string(col) + ", " + std::to_string(row) +
                                " are not film fields of the table");
    }
}

FilmTable::RowState FilmTable::StageRow(int row, int col, const std::string_view* fields,
                                        std::size_t count) {
    CheckStage(row, col, count);
    Fields row6;
    std::array<std::string, kFieldCount> cleaned;
    const std::size_t first = std::size_t(col - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t f = first + i;
        row6[f] = fields[i];
        if (table::HoldsForbiddenByte(row6[f])) {
            cleaned[f] = WithoutForbiddenBytes(row6[f]);
            row6[f] = cleaned[f];
        }
    }
    return Staged(row, row6, first, count, nullptr);
}

FilmTable::RowState FilmTable::StageField(int row, int col, std::string&& text) {
    CheckStage(row, col, 1);
    // The one look at every byte of an edit on its way into the table.
    if (table::HoldsForbiddenByte(text)) {
        throw std::invalid_argument("a film field cannot hold CR, LF or Ctrl+Z");
    }
    Fields row6;
    row6[std::size_t(col - 1)] = text;
    return Staged(row, row6, std::size_t(col - 1), 1, &text);
}

FilmTable::RowState FilmTable::Staged(int row, Fields& row6, std::size_t first, std::size_t count,
                                      std::string* adopt) {
    // Fields `first` to `first + count - 1` of `row6` are the new ones, free
    // of CR, LF and Ctrl+Z; `adopt`, when given, holds the one new field's
    // bytes, to be taken rather than copied. A row not there yet is staged
    // as an empty one, for a paste that appends rows.
    const RowState now = row < RowCount() ? rows_[std::size_t(row - 1)] : record::Side(0);
    if (count < std::size_t(kFieldCount)) {
        Fields old;
        RowFields(now, old);
        for (std::size_t f = 0; f < old.size(); ++f) {
            if (f < first || f >= first + count) row6[f] = old[f];
        }
    }
    bool compact = true;
    for (const std::string_view f : row6) compact = compact && f.size() < kLongField;
    if (compact) return WriteRow(row6);

    // A long field: each new field goes into the arena on its own, and the
    // others stay where they are, however long.
    SideRow spans{};
    if (record::IsSide(now)) {
        spans = side_[record::Place(now)];
    } else {
        std::uint64_t at = record::Place(now);
        for (std::size_t f = 0; f < spans.start.size(); ++f) {
            spans.start[f] = at;
            spans.size[f] = now.len[f];
            at += now.len[f] + record::LineEnd(now);
        }
    }
    Grow(side_, side_.size() + 1);
    for (std::size_t f = first; f < first + count; ++f) {
        const std::string_view text = row6[f];
        spans.size[f] = text.size();
        spans.start[f] = 0;
        if (text.empty()) continue;
        // A long edit's bytes are taken as they are; a short one's would
        // cost a block of its own.
        if (adopt && text.size() >= kLongField) {
            arena_.Adopt(std::move(*adopt), spans.start[f]);
            continue;
        }
        char* out = arena_.Allocate(text.size(), spans.start[f]);
        std::memcpy(out, text.data(), text.size());
    }
    side_.push_back(spans);
    return record::Side(side_.size() - 1);
}

FilmTable::RowState FilmTable::StageRowLines(std::string_view lines, const FieldLengths& lengths) {
    // The six line ends where the lengths put them, and no CR, LF or Ctrl+Z
    // anywhere else: counted in one pass over the row.
    std::size_t at = 0;
    for (const std::uint8_t n : lengths) {
        if (n >= kLongField || at + n + kLineEnd > lines.size() || lines[at + n] != '\r' ||
            lines[at + n + 1] != '\n') {
            throw std::invalid_argument("not the six lines of a row");
        }
        at += n + kLineEnd;
    }
    std::size_t special = 0;
    for (std::size_t i = 0; i < lines.size(); i += linemask::kBlock) {
        const std::size_t n = std::min(linemask::kBlock, lines.size() - i);
        special += std::size_t(std::popcount(linemask::Mask(lines.data() + i, n)));
    }
    if (at != lines.size() || special != kFieldCount * kLineEnd) {
        throw std::invalid_argument("not the six lines of a row");
    }
    std::uint64_t address = 0;
    char* out = arena_.Allocate(lines.size(), address);
    CheckPlace(address, lines.size());
    std::memcpy(out, lines.data(), lines.size());
    return record::Compact(address, lengths);
}

std::vector<FilmTable::RowState> FilmTable::RowStates(int first, int count) const {
    CheckRows(first, std::size_t(std::max(count, 0)));
    const RowState* from = rows_.data() + (first - 1);
    return std::vector<RowState>(from, from + std::max(count, 0));
}

void FilmTable::PutRows(int first, const std::vector<RowState>& states) {
    CheckRows(first, states.size());
    for (std::size_t i = 0; i < states.size(); ++i) Put(std::size_t(first - 1) + i, states[i]);
}

std::size_t FilmTable::RowFields(int row, Fields& out) const {
    return RowFields(rows_[static_cast<std::size_t>(row - 1)], out);
}

std::size_t FilmTable::RowFields(const RowState& s, Fields& out) const {
    std::size_t total = 0;
    if (record::IsSide(s)) {
        const SideRow& e = side_[record::Place(s)];
        for (std::size_t f = 0; f < out.size(); ++f) {
            out[f] = std::string_view(At(e.start[f]), e.size[f]);
            total += e.size[f];
        }
        return total;
    }
    // A save reads every field once: straight from the record, without the
    // checks and look-ups of Cells().
    const char* p = At(record::Place(s));
    const std::size_t end = record::LineEnd(s);
    for (std::size_t f = 0; f < out.size(); ++f) {
        out[f] = std::string_view(p, s.len[f]);
        p += s.len[f] + end;
        total += s.len[f];
    }
    return total;
}

std::string_view FilmTable::RowLines(int row) const {
    const RowState& s = rows_[static_cast<std::size_t>(row - 1)];
    // Lines ended by LF alone are not what a save writes.
    if (record::IsSide(s) || record::EndsWithLf(s)) return {};
    std::size_t total = kFieldCount * kLineEnd;
    for (const std::uint8_t n : s.len) total += n;
    return {At(record::Place(s)), total};
}

void FilmTable::StartLoad(char* text, std::size_t size) {
    text_.reset(text);
    textSize_ = size;
    rows_.clear();
    numberEdits_.clear();
    side_.resize(1);  // never empty, so this allocates nothing
    side_[0] = SideRow{};
    arena_.Clear(std::uint64_t{size} + 1);
}

bool FilmTable::ReserveLoadedRows(std::size_t rows) noexcept {
    // More than the limit never load; room for them would be wasted.
    rows = std::min(rows, static_cast<std::size_t>(maxDataRows_));
    try {
        rows_.reserve(rows);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void FilmTable::AppendLoadedRow(std::uint64_t base, const FieldLengths& lengths, bool lfOnly) {
    std::uint64_t size = kFieldCount * (lfOnly ? 1 : kLineEnd);
    for (const std::uint8_t n : lengths) size += n;
    CheckPlace(base, size);
    RowState s = record::Compact(base, lengths);
    if (lfOnly) record::SetEndsWithLf(s);
    AppendRecord(s);
}

void FilmTable::AppendLoadedFields(const FieldStarts& starts, const FieldSizes& sizes) {
    ReserveRows(1);
    Grow(side_, side_.size() + 1);
    side_.push_back(SideRow{starts, sizes});
    AppendRecord(record::Side(side_.size() - 1));
}

void FilmTable::FinishLoad(std::size_t size) {
    const bool shrink = size < textSize_;
    textSize_ = size;
    // StartLoad kept the arrays' capacity, at least one row, so this cannot
    // run out of memory.
    if (rows_.size() == 0) AppendEmptyRows(1, true);
    if (size == 0) {
        text_.reset();
    } else if (shrink) {
        if (char* p = static_cast<char*>(std::realloc(text_.get(), size))) {
            (void)text_.release();
            text_.reset(p);
        }
    }
    // The room guessed for the rows is kept: never written, it costs no
    // memory, and giving it back would copy the records.
}

void FilmTable::Initialise() {
    // Made aside first, so that running out of memory writes nothing.
    std::array<std::string, kColCount> header;
    for (std::size_t c = 0; c < header.size(); ++c) header[c] = kHeaders[c];
    header_.swap(header);
    SetCells(0, 1, "1");
}

int FilmTable::AddRows(int count) {
    const int room = maxDataRows_ - static_cast<int>(rows_.size());
    count = std::clamp(count, 0, room);
    if (count > 0) AppendEmptyRows(std::size_t(count), true);
    return count;
}

bool FilmTable::AddRow() {
    if (rows_.size() >= static_cast<std::size_t>(maxDataRows_)) return false;
    AppendEmptyRows(1, true);
    return true;
}

void FilmTable::Reset() {
    // Everything the reset table holds is made before the old content goes,
    // so that running out of memory leaves the table as it was.
    const std::string_view number = Cells(0, 1);
    const bool numbered = number == "1";
    std::unordered_map<int, std::string> numberEdits;
    if (!numbered && !number.empty()) numberEdits.emplace(1, std::string(number));
    std::vector<RowState> rows(1, record::Side(0));
    record::SetNumbered(rows[0], numbered);
    std::vector<SideRow> side(1);
    // Give the memory of a large list back at once rather than keeping it for
    // the next one.
    text_.reset();
    textSize_ = 0;
    rows_.swap(rows);
    numberEdits_.swap(numberEdits);
    side_.swap(side);
    arena_.Clear(1);
    // Blocks for the numbers of a long list are no longer needed.
    numbers_.Trim();
}

}  // namespace table

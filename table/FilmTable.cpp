#include "FilmTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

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

// Row numbers are kept in fixed slots so that a block, once made, never moves.
constexpr int kNumberBlock = 1024;
constexpr int kNumberSlot = 10;  // digits of the largest int

bool IsForbidden(char c) { return c == '\r' || c == '\n' || c == '\x1A'; }

// Room for `n` elements, growing by half again at least, as push_back would,
// so that rows added one at a time are not copied every time.
template <typename T>
void Grow(std::vector<T>& v, std::size_t n) {
    if (n <= v.capacity()) return;
    v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
}

}  // namespace

void FilmTable::FreeDeleter::operator()(char* p) const noexcept { std::free(p); }

FilmTable::FilmTable() { AppendEmptyRows(1, false); }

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

void FilmTable::ReserveRows(std::size_t more) {
    const std::size_t rows = rowBase_.size() + more;
    if (more > static_cast<std::size_t>(maxDataRows_) ||
        rows > static_cast<std::size_t>(maxDataRows_)) {
        throw std::length_error("too many rows");
    }
    // Capacity alone changes here, which no reader sees: a failure at the
    // second or third array leaves every row as it was.
    Grow(rowBase_, rows);
    Grow(fieldEnd_, rows * kFieldCount);
    Grow(rowFlags_, rows);
}

void FilmTable::AppendEmptyRows(std::size_t count, bool numbered) {
    ReserveRows(count);
    // Within the capacity just made sure of, nothing below allocates.
    const std::size_t rows = rowBase_.size() + count;
    rowBase_.resize(rows, textSize_);
    fieldEnd_.resize(rows * kFieldCount, 0);
    rowFlags_.resize(rows, numbered ? kNumbered : 0);
}

void FilmTable::LowerRowLimit(int maxDataRows) {
    maxDataRows_ = std::clamp(maxDataRows, 1, kMaxDataRows);
}

void FilmTable::SetRowCount(int n) {
    const std::size_t rows = static_cast<std::size_t>(std::max(n, 2) - 1);
    if (rows > rowBase_.size()) {
        AppendEmptyRows(rows - rowBase_.size(), false);
        return;
    }
    if (rows == rowBase_.size()) return;
    for (std::size_t r = rows; r < rowBase_.size(); ++r) {
        if (rowFlags_[r] & kEdited) {
            for (int c = 0; c < kColCount; ++c) edits_.erase(Key(c, static_cast<int>(r + 1)));
        }
    }
    rowBase_.resize(rows);
    fieldEnd_.resize(rows * kFieldCount);
    rowFlags_.resize(rows);
    // Text past the last row is dead; drop it so that rows added later start
    // empty and the memory is given back.
    const std::size_t live = rowBase_.back() + fieldEnd_.back();
    if (live < textSize_) {
        textSize_ = live;
        if (live == 0) {
            text_.reset();
        } else if (char* p = static_cast<char*>(std::realloc(text_.get(), live))) {
            (void)text_.release();
            text_.reset(p);
        }
    }
}

std::string_view FilmTable::NumberText(int row) const {
    const int block = row / kNumberBlock;
    auto it = numberBlocks_.find(block);
    if (it == numberBlocks_.end()) {
        std::string slots(std::size_t{kNumberBlock} * kNumberSlot, '\0');
        for (std::size_t i = 0; i < kNumberBlock; ++i) {
            const std::string digits = std::to_string(std::size_t(block) * kNumberBlock + i);
            std::copy(digits.begin(), digits.end(), slots.data() + i * kNumberSlot);
        }
        it = numberBlocks_.emplace(block, std::move(slots)).first;
    }
    const char* slot = it->second.data() + std::size_t(row % kNumberBlock) * kNumberSlot;
    std::size_t len = 0;
    while (len < kNumberSlot && slot[len] != '\0') ++len;
    return {slot, len};
}

void FilmTable::ReorderRows(const std::vector<int>& order) {
    const std::size_t n = rowBase_.size();
    if (order.size() != n) throw std::invalid_argument("the order does not name every row");
    // Everything that allocates comes first, so that a failure leaves the
    // table as it was.
    std::vector<int> place(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int row = order[i];
        if (row < 1 || static_cast<std::size_t>(row) > n ||
            place[static_cast<std::size_t>(row - 1)]) {
            throw std::invalid_argument("the order names a row twice or one that is not there");
        }
        place[static_cast<std::size_t>(row - 1)] = static_cast<int>(i + 1);
    }
    std::vector<std::uint64_t> base(n);
    std::vector<std::uint32_t> ends(fieldEnd_.size());
    std::vector<std::uint8_t> flags(n);
    std::vector<std::uint64_t> moved;
    moved.reserve(edits_.size());
    for (const auto& edit : edits_) {
        if (edit.first % kColCount != 0) moved.push_back(edit.first);
    }
    std::vector<decltype(edits_)::node_type> nodes;
    nodes.reserve(moved.size());

    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = static_cast<std::size_t>(order[i] - 1);
        base[i] = rowBase_[from];
        std::copy_n(fieldEnd_.begin() + static_cast<std::ptrdiff_t>(from * kFieldCount),
                    kFieldCount, ends.begin() + static_cast<std::ptrdiff_t>(i * kFieldCount));
        // The number cell belongs to the place; a written one keeps its mark.
        flags[i] = rowFlags_[i] & kNumbered;
        if ((rowFlags_[i] & kEdited) && edits_.count(Key(0, static_cast<int>(i + 1)))) {
            flags[i] |= kEdited;
        }
    }
    // Written fields are moved as nodes, so that their strings, and views
    // of them, stay where they are. Reinserting as many nodes as were taken
    // out needs no more buckets than the map has.
    for (const std::uint64_t key : moved) {
        auto node = edits_.extract(key);
        const int row = static_cast<int>(key / kColCount);
        const int col = static_cast<int>(key % kColCount);
        const int to = place[static_cast<std::size_t>(row - 1)];
        node.key() = Key(col, to);
        flags[static_cast<std::size_t>(to - 1)] |= kEdited;
        nodes.push_back(std::move(node));
    }
    for (auto& node : nodes) edits_.insert(std::move(node));
    rowBase_.swap(base);
    fieldEnd_.swap(ends);
    rowFlags_.swap(flags);
}

std::string_view FilmTable::Cells(int col, int row) const {
    if (col < 0 || col >= kColCount || row < 0 || row >= RowCount()) return {};
    if (row == 0) return header_[static_cast<std::size_t>(col)];
    const std::size_t r = static_cast<std::size_t>(row - 1);
    if (rowFlags_[r] & kEdited) {
        const auto it = edits_.find(Key(col, row));
        if (it != edits_.end()) return it->second;
    }
    if (col == 0) return (rowFlags_[r] & kNumbered) ? NumberText(row) : std::string_view{};
    const std::size_t f = r * kFieldCount + static_cast<std::size_t>(col - 1);
    const std::uint32_t begin = (col == 1) ? 0 : fieldEnd_[f - 1];
    return {text_.get() + rowBase_[r] + begin, fieldEnd_[f] - begin};
}

bool FilmTable::HoldsForbiddenByte(std::string_view text) {
    // Three passes of memchr outrun one pass testing three bytes each, and
    // find_first_of, which searches its set once a byte, by far: a cell may
    // hold hundreds of megabytes.
    if (text.empty()) return false;
    for (const char c : {'\r', '\n', '\x1A'}) {
        if (std::memchr(text.data(), c, text.size())) return true;
    }
    return false;
}

void FilmTable::SetCells(int col, int row, std::string_view text) {
    CheckIndex(col, row);
    std::string clean;
    if (HoldsForbiddenByte(text)) {
        clean.reserve(text.size());
        std::remove_copy_if(text.begin(), text.end(), std::back_inserter(clean), IsForbidden);
    } else {
        clean.assign(text);
    }
    if (row == 0) {
        header_[static_cast<std::size_t>(col)] = std::move(clean);
        return;
    }
    const std::size_t r = static_cast<std::size_t>(row - 1);
    const std::uint64_t key = Key(col, row);
    if (col == 0) {
        // The usual number needs no storage of its own.
        if (clean == std::to_string(row)) {
            rowFlags_[r] |= kNumbered;
            edits_.erase(key);
            return;
        }
        if (clean.empty()) {
            rowFlags_[r] &= static_cast<std::uint8_t>(~kNumbered);
            edits_.erase(key);
            return;
        }
    } else if (Cells(col, row) == clean) {
        return;
    }
    // The flags change only once the text is stored, which may run out of
    // memory.
    edits_[key] = std::move(clean);
    if (col == 0) rowFlags_[r] &= static_cast<std::uint8_t>(~kNumbered);
    rowFlags_[r] |= kEdited;
}

std::size_t FilmTable::RowFields(int row, Fields& out) const {
    const std::size_t r = static_cast<std::size_t>(row - 1);
    if (rowFlags_[r] & kEdited) {
        std::size_t total = 0;
        for (int c = 1; c < kColCount; ++c) {
            out[static_cast<std::size_t>(c - 1)] = Cells(c, row);
            total += out[static_cast<std::size_t>(c - 1)].size();
        }
        return total;
    }
    // Straight from the loaded text: a save reads every field once, and the
    // checks and look-ups of Cells() would cost more than the copying.
    const char* base = text_.get() + rowBase_[r];
    const std::uint32_t* ends = fieldEnd_.data() + r * kFieldCount;
    std::uint32_t begin = 0;
    for (std::size_t f = 0; f < out.size(); ++f) {
        out[f] = std::string_view(base + begin, ends[f] - begin);
        begin = ends[f];
    }
    return begin;
}

void FilmTable::StartLoad(char* text, std::size_t size) {
    text_.reset(text);
    textSize_ = size;
    rowBase_.clear();
    fieldEnd_.clear();
    rowFlags_.clear();
    edits_.clear();
}

bool FilmTable::ReserveLoadedRows(std::size_t rows) noexcept {
    // More than the limit never load; room for them would be wasted.
    rows = std::min(rows, static_cast<std::size_t>(maxDataRows_));
    try {
        rowBase_.reserve(rows);
        fieldEnd_.reserve(rows * kFieldCount);
        rowFlags_.reserve(rows);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void FilmTable::AppendLoadedRow(std::uint64_t base, const FieldEnds& ends) {
    ReserveRows(1);
    rowBase_.push_back(base);
    fieldEnd_.insert(fieldEnd_.end(), ends.begin(), ends.end());
    rowFlags_.push_back(kNumbered);
}

void FilmTable::FinishLoad(std::size_t size) {
    const bool shrink = size < textSize_;
    textSize_ = size;
    // StartLoad kept the arrays' capacity, at least one row, so this cannot
    // run out of memory.
    if (rowBase_.empty()) AppendEmptyRows(1, true);
    if (size == 0) {
        text_.reset();
    } else if (shrink) {
        // The line ends squeezed out are given back.
        if (char* p = static_cast<char*>(std::realloc(text_.get(), size))) {
            (void)text_.release();
            text_.reset(p);
        }
    }
}

void FilmTable::Initialise() {
    // Made aside first, so that running out of memory writes nothing.
    std::array<std::string, kColCount> header;
    for (std::size_t c = 0; c < header.size(); ++c) header[c] = kHeaders[c];
    header_.swap(header);
    SetCells(0, 1, "1");
}

bool FilmTable::AddRow() {
    if (rowBase_.size() >= static_cast<std::size_t>(maxDataRows_)) return false;
    AppendEmptyRows(1, true);
    return true;
}

void FilmTable::Reset() {
    // Everything the reset table holds is made before the old content goes,
    // so that running out of memory leaves the table as it was.
    std::unordered_map<std::uint64_t, std::string> edits;
    const std::string_view number = Cells(0, 1);
    const bool numbered = number == "1";
    if (!numbered && !number.empty()) edits.emplace(Key(0, 1), std::string(number));
    std::vector<std::uint64_t> rowBase(1, 0);
    std::vector<std::uint32_t> fieldEnd(kFieldCount, 0);
    std::vector<std::uint8_t> rowFlags(1, numbered ? kNumbered : (number.empty() ? 0 : kEdited));
    // Give the memory of a large list back at once rather than keeping it for
    // the next one.
    text_.reset();
    textSize_ = 0;
    rowBase_.swap(rowBase);
    fieldEnd_.swap(fieldEnd);
    rowFlags_.swap(rowFlags);
    edits_.swap(edits);
    // Blocks for the numbers of a long list are no longer needed.
    for (auto it = numberBlocks_.begin(); it != numberBlocks_.end();) {
        it = (it->first == 0) ? std::next(it) : numberBlocks_.erase(it);
    }
}

}  // namespace table

#include "text/EditText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace table {

namespace {

// Whether `b` goes on where `a` stops, in the same buffer, so that the two
// can be one piece.
template <typename P>
bool Continues(const P& a, const P& b) {
    return a.added == b.added && a.start + a.length == b.start;
}

// Appends `p` to `list`, joining it to the last piece where it goes on from
// it. Keeping pieces joined means undoing every step gives back the one piece
// of the original, which is how Modified() tells.
template <typename P>
void AppendJoined(std::vector<P>& list, const P& p) {
    if (p.length == 0) return;
    if (!list.empty() && Continues(list.back(), p)) {
        list.back().length += p.length;
        return;
    }
    list.push_back(p);
}

// Makes room for `count` elements, growing by at least half so that a run of
// edits does not reallocate at each one.
template <typename T>
void ReserveFor(std::vector<T>& v, std::size_t count) {
    if (count <= v.capacity()) return;
    v.reserve(std::max(count, v.capacity() + v.capacity() / 2));
}

}  // namespace

void EditText::Reset(std::string_view original) {
    std::vector<Piece> pieces;
    std::vector<Pos> starts;
    if (!original.empty()) {
        pieces.push_back(Piece{false, 0, original.size()});
        starts.push_back(0);
    }
    // Nothing below allocates: the text changes only once it cannot fail.
    pieces_.swap(pieces);
    starts_.swap(starts);
    original_ = original;
    std::string().swap(ownOriginal_);
    detached_ = false;
    std::string().swap(added_);
    size_ = original.size();
    std::vector<Step>().swap(steps_);
    undone_ = 0;
    typingOpen_ = false;
}

void EditText::Detach() {
    if (detached_) return;
    std::string own(original_);
    ownOriginal_.swap(own);
    original_ = {};
    detached_ = true;
}

EditText::Pos EditText::OriginalSize() const {
    return detached_ ? ownOriginal_.size() : original_.size();
}

bool EditText::Modified() const {
    if (pieces_.empty()) return OriginalSize() != 0;
    const Piece& p = pieces_.front();
    return !(pieces_.size() == 1 && !p.added && p.start == 0 && p.length == OriginalSize());
}

const char* EditText::Bytes(const Piece& p) const {
    if (p.added) return added_.data() + p.start;
    return (detached_ ? ownOriginal_.data() : original_.data()) + p.start;
}

std::size_t EditText::PieceAt(Pos pos) const {
    // The last piece that starts at or before `pos`.
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

void EditText::Read(Pos pos, std::size_t n, std::string& out) const {
    out.clear();
    if (pos >= size_) return;
    const Pos count = std::min<Pos>(n, size_ - pos);
    out.resize(static_cast<std::size_t>(count));
    std::size_t i = PieceAt(pos);
    Pos offset = pos - starts_[i];
    std::size_t done = 0;
    while (done < out.size()) {
        const Piece& p = pieces_[i];
        const std::size_t take =
            static_cast<std::size_t>(std::min<Pos>(p.length - offset, out.size() - done));
        std::memcpy(out.data() + done, Bytes(p) + offset, take);
        done += take;
        offset = 0;
        ++i;
    }
}

char EditText::At(Pos pos) const {
    if (pos >= size_) return '\0';
    const std::size_t i = PieceAt(pos);
    return Bytes(pieces_[i])[pos - starts_[i]];
}

std::string EditText::ToString() const {
    std::string out;
    Read(0, static_cast<std::size_t>(size_), out);
    return out;
}

std::vector<EditText::Piece> EditText::Splice(Pos pos, Pos n, const std::vector<Piece>& in) {
    // The pieces touched run from the one holding the byte before `pos` to
    // the one holding the byte after the removed ones, so that what is put in
    // joins its neighbours on both sides where it goes on from them.
    const Pos end = pos + n;
    const std::size_t lo = pos > 0 ? PieceAt(pos - 1) : 0;
    const std::size_t hi = end < size_ ? PieceAt(end) + 1 : pieces_.size();

    std::vector<Piece> middle;
    middle.reserve(in.size() + 2);
    if (pos > 0) {
        const Piece& p = pieces_[lo];
        AppendJoined(middle, Piece{p.added, p.start, pos - starts_[lo]});
    }
    for (const Piece& p : in) AppendJoined(middle, p);
    if (end < size_) {
        const Piece& p = pieces_[hi - 1];
        const Pos skip = end - starts_[hi - 1];
        AppendJoined(middle, Piece{p.added, p.start + skip, p.length - skip});
    }

    std::vector<Piece> removed;
    for (std::size_t i = lo; i < hi && n > 0; ++i) {
        const Piece& p = pieces_[i];
        const Pos from = std::max(starts_[i], pos);
        const Pos to = std::min(starts_[i] + p.length, end);
        if (from < to)
            AppendJoined(removed, Piece{p.added, p.start + (from - starts_[i]), to - from});
    }

    const std::size_t count = pieces_.size() - (hi - lo) + middle.size();
    ReserveFor(pieces_, count);
    ReserveFor(starts_, count);

    // From here on nothing allocates, so nothing throws.
    const std::size_t old = hi - lo;
    if (middle.size() > old) {
        pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(hi), middle.size() - old,
                       Piece{});
    } else {
        pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(lo + middle.size()),
                      pieces_.begin() + static_cast<std::ptrdiff_t>(hi));
    }
    std::copy(middle.begin(), middle.end(), pieces_.begin() + static_cast<std::ptrdiff_t>(lo));
    starts_.resize(count);
    Pos at = lo > 0 ? starts_[lo - 1] + pieces_[lo - 1].length : 0;
    for (std::size_t i = lo; i < count; ++i) {
        starts_[i] = at;
        at += pieces_[i].length;
    }
    size_ = at;
    return removed;
}

bool EditText::ExtendTyping(Pos pos, std::string_view bytes) {
    // Typing on where the open typing step ended, with its bytes last in the
    // added buffer, lengthens the piece they are in instead of adding one.
    Step& step = steps_.back();
    const Pos tail = added_.size();
    if (pos == 0 || step.inserted.empty()) return false;
    Piece& last = step.inserted.back();
    if (!last.added || last.start + last.length != tail) return false;
    const std::size_t i = PieceAt(pos - 1);
    Piece& p = pieces_[i];
    if (!p.added || p.start + p.length != tail || starts_[i] + p.length != pos) return false;

    added_.append(bytes);  // leaves the buffer as it was if it throws
    const Pos grow = bytes.size();
    p.length += grow;
    for (std::size_t j = i + 1; j < starts_.size(); ++j) starts_[j] += grow;
    size_ += grow;
    last.length += grow;
    step.insertedLength += grow;
    return true;
}

EditText::Change EditText::Replace(Pos pos, Pos n, std::string_view bytes, bool typing) {
    pos = std::min(pos, size_);
    n = std::min(n, size_ - pos);
    const Change change{pos, n, bytes.size()};
    if (n == 0 && bytes.empty()) return change;

    const std::size_t done = steps_.size() - undone_;
    const bool join = typing && typingOpen_ && undone_ == 0 && n == 0 && done > 0 &&
                      steps_.back().typing &&
                      steps_.back().pos + steps_.back().insertedLength == pos;
    if (join && ExtendTyping(pos, bytes)) return change;

    const std::size_t tail = added_.size();
    added_.append(bytes);
    try {
        std::vector<Piece> in;
        if (!bytes.empty()) in.push_back(Piece{true, tail, bytes.size()});
        if (join) {
            Step& step = steps_.back();
            ReserveFor(step.inserted, step.inserted.size() + 1);
            Splice(pos, 0, in);
            AppendJoined(step.inserted, in.front());
            step.insertedLength += bytes.size();
        } else {
            Step step{pos, {}, std::move(in), n, bytes.size(), typing};
            ReserveFor(steps_, done + 1);
            step.removed = Splice(pos, n, step.inserted);
            steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done), steps_.end());
            steps_.push_back(std::move(step));
            undone_ = 0;
        }
    } catch (...) {
        // The pieces refer to the buffer by offset, so dropping the bytes
        // just added leaves it as it was.
        added_.resize(tail);
        throw;
    }
    typingOpen_ = typing;
    return change;
}

EditText::Change EditText::NextUndo() const {
    if (!CanUndo()) return {};
    const Step& step = steps_[steps_.size() - 1 - undone_];
    return {step.pos, step.insertedLength, step.removedLength};
}

EditText::Change EditText::NextRedo() const {
    if (!CanRedo()) return {};
    const Step& step = steps_[steps_.size() - undone_];
    return {step.pos, step.removedLength, step.insertedLength};
}

EditText::Change EditText::Undo() {
    const Change change = NextUndo();
    if (!CanUndo()) return change;
    Splice(change.pos, change.removed, steps_[steps_.size() - 1 - undone_].removed);
    ++undone_;
    typingOpen_ = false;
    return change;
}

EditText::Change EditText::Redo() {
    const Change change = NextRedo();
    if (!CanRedo()) return change;
    Splice(change.pos, change.removed, steps_[steps_.size() - undone_].inserted);
    --undone_;
    typingOpen_ = false;
    return change;
}

}  // namespace table

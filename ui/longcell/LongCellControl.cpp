/*
 * Turns a key press in the editor of a long cell into an operation, and carries operations out on
 * the cursor, the selection and the text. ForKey picks the operation and changes nothing; Do runs
 * it, or returns false for the clipboard ones, which its caller must handle. Edits pass through
 * Replace, undo and redo through TakeStep, and both end in Changed, which updates the layout, then
 * the viewport, then the listener. Positions are byte offsets into Windows-1251 text, one byte to
 * a character.
 */
#include "longcell/LongCellControl.h"

#include <QChar>
#include <QKeyEvent>
#include <QKeySequence>

#include "base/CellText.h"
#include "text/Cp1251.h"

namespace {

using Pos = LongCellControl::Pos;
using Motion = LongCellControl::Motion;
using Kind = LongCellControl::Operation::Kind;

// How far word moves and double clicks look for the end of a word; a "word"
// of megabytes ends there.
constexpr Pos kWordScan = 64 * 1024;

// The byte goes through the Windows-1251 table first, so Cyrillic letters count as word characters
// too. The cast keeps bytes from 0x80 up from turning negative where char is signed.
bool IsWordByte(char c) {
    const QChar ch(table::Cp1251ToUnicode(static_cast<unsigned char>(c)));
    return ch.isLetterOrNumber() || c == '_';
}

// Printable text typed without Ctrl, which goes into the text.
bool IsTyping(const QKeyEvent& e) {
    const QString typed = e.text();
    // A key such as Shift alone carries no text, so the empty check must come before typed[0] is
    // read.
    return !typed.isEmpty() && typed[0].isPrint() && !(e.modifiers() & Qt::ControlModifier);
}

// The moves, each with the standard keys that make it and select with it, in
// the order they are matched.
struct MoveKeys {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    Motion motion;
};
constexpr MoveKeys kMoveKeys[] = {
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::kPreviousChar},
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::kNextChar},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::kPreviousWord},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::kNextWord},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::kLineStart},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::kLineEnd},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::kTextStart},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::kTextEnd},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::kPreviousLine},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::kNextLine},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::kPreviousPage},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::kNextPage},
};

}  // namespace

// The key map ------------------------------------------------------------------

LongCellControl::Operation LongCellControl::ForKey(const QKeyEvent& e) {
    // The motion has a meaning for kErase and kMove only; for the other kinds the default just
    // fills the field.
    const auto op = [](Kind kind, Motion motion = Motion::kNextChar, bool select = false) {
        Operation o;
        o.kind = kind;
        o.motion = motion;
        o.select = select;
        return o;
    };
    // Enter ends the edit: the view's delegate takes the text in and closes
    // the editor; a cell holds no line break to type.
    if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) return op(Kind::kEndEdit);
    if (e.matches(QKeySequence::Undo)) return op(Kind::kUndo);
    if (e.matches(QKeySequence::Redo)) return op(Kind::kRedo);
    if (e.matches(QKeySequence::Copy)) return op(Kind::kCopy);
    if (e.matches(QKeySequence::Cut)) return op(Kind::kCut);
    if (e.matches(QKeySequence::Paste)) return op(Kind::kPaste);
    if (e.matches(QKeySequence::SelectAll)) return op(Kind::kSelectAll);
    if (e.matches(QKeySequence::DeleteStartOfWord)) return op(Kind::kErase, Motion::kPreviousWord);
    if (e.matches(QKeySequence::DeleteEndOfWord)) return op(Kind::kErase, Motion::kNextWord);
    if (e.matches(QKeySequence::Delete)) return op(Kind::kErase, Motion::kNextChar);
    // Tested by key, not by a standard sequence, so Backspace with Shift held still erases one
    // character.
    if (e.key() == Qt::Key_Backspace && !(e.modifiers() & Qt::ControlModifier)) {
        return op(Kind::kErase, Motion::kPreviousChar);
    }
    for (const MoveKeys& keys : kMoveKeys) {
        // Both sequences of a pair lead to the same motion; the flag alone tells whether the
        // anchor stays behind.
        const bool select = e.matches(keys.select);
        if (select || e.matches(keys.move)) return op(Kind::kMove, keys.motion, select);
    }
    // Typing comes last, so a key that is also a command or a move is never inserted as text.
    if (IsTyping(e)) {
        Operation typed = op(Kind::kType);
        typed.text = e.text();
        return typed;
    }
    return op(Kind::kNone);
}

bool LongCellControl::IsEditingKey(const QKeyEvent& e) {
    // Backspace with Ctrl and another modifier does nothing, but is kept from
    // the window all the same, as a text edit keeps it.
    return ForKey(e).kind != Kind::kNone || e.key() == Qt::Key_Backspace;
}

// The cursor --------------------------------------------------------------------

LongCellControl::LongCellControl(table::EditText& text, LongCellLayout& layout,
                                 LongCellViewport& viewport)
    : text_(text), layout_(layout), viewport_(viewport) {}

// Puts the cursor at the start with nothing selected. The text is not touched and the listener is
// not told.
void LongCellControl::Reset() {
    Place(0, 0);
    wantedX_ = -1;
    layout_.Reset();
    viewport_.Reset();
}

// Sets both ends as given, without clamping, scrolling or telling the listener, so callers must
// pass positions inside the text. It also keeps the layout's preedit position at the cursor.
void LongCellControl::Place(Pos cursor, Pos anchor) {
    cursor_ = cursor;
    anchor_ = anchor;
    layout_.SetPreeditAt(cursor_);
}

bool LongCellControl::Do(const Operation& o) {
    switch (o.kind) {
        case Kind::kEndEdit:
            return true;
        case Kind::kUndo:
            Undo();
            return true;
        case Kind::kRedo:
            Redo();
            return true;
        case Kind::kSelectAll:
            SelectAll();
            return true;
        case Kind::kErase:
            Erase(o.motion);
            return true;
        case Kind::kMove:
            Move(o.motion, o.select);
            return true;
        case Kind::kType:
            InsertText(o.text, true);
            return true;
        // Not carried out here: false hands these back to the caller.
        case Kind::kNone:
        case Kind::kCopy:
        case Kind::kCut:
        case Kind::kPaste:
            break;
    }
    return false;
}

void LongCellControl::MoveTo(Pos pos, bool keepAnchor) {
    // Callers may ask for one place too far: Left at position 0 asks for -1 and stays at 0. The
    // typing run is then left open, as the cursor has not moved.
    pos = std::clamp<Pos>(pos, 0, Size());
    const bool hadSelection = HasSelection();
    if (pos != cursor_) text_.EndTyping();
    Place(pos, keepAnchor ? anchor_ : pos);
    wantedX_ = -1;
    viewport_.ScrollTo(cursor_);
    // True also when a selection has just been dropped, since its highlight has to be repainted as
    // well.
    if (listener_) listener_->CursorMoved(hadSelection || HasSelection());
}

void LongCellControl::SetSelection(Pos anchor, Pos cursor) {
    anchor_ = std::clamp<Pos>(anchor, 0, Size());
    MoveTo(cursor, true);
}

void LongCellControl::SelectWordAt(Pos pos) {
    const std::pair<Pos, Pos> word = WordAt(pos);
    SetSelection(word.first, word.second);
}

// Marks the range from `from` to `to` without scrolling or telling the listener; an edit that
// follows replaces the range and reports the change itself.
void LongCellControl::SelectForReplacement(Pos from, Pos to) {
    Place(std::clamp<Pos>(to, 0, Size()), std::clamp<Pos>(from, 0, Size()));
}

// Says where a motion would lead without moving. One character back or on may fall outside the
// text, at -1 or Size() + 1, so the result must be clamped before use, as MoveTo and RemoveRange
// do.
Pos LongCellControl::Target(Motion motion) const {
    int x = wantedX_;
    switch (motion) {
        case Motion::kPreviousChar:
            return cursor_ - 1;
        case Motion::kNextChar:
            return cursor_ + 1;
        case Motion::kPreviousWord:
            return WordStart(cursor_);
        case Motion::kNextWord:
            return WordEnd(cursor_);
        case Motion::kLineStart:
            return layout_.LineAt(cursor_).first;
        case Motion::kLineEnd:
            return layout_.LineEnd(cursor_);
        case Motion::kTextStart:
            return 0;
        case Motion::kTextEnd:
            return Size();
        case Motion::kPreviousLine:
            return layout_.VerticalMove(cursor_, -1, x);
        case Motion::kNextLine:
            return layout_.VerticalMove(cursor_, 1, x);
        case Motion::kPreviousPage:
            return layout_.VerticalMove(cursor_, -viewport_.PageLines(), x);
        case Motion::kNextPage:
            return layout_.VerticalMove(cursor_, viewport_.PageLines(), x);
    }
    return cursor_;
}

void LongCellControl::Move(Motion motion, bool select) {
    // Left and Right without Shift first close a selection at its side.
    if (!select && HasSelection() && motion == Motion::kPreviousChar) {
        // With 3 to 7 selected, Left goes to 3 and Right to 7, wherever the cursor stood.
        return MoveTo(SelectionStart(), false);
    }
    if (!select && HasSelection() && motion == Motion::kNextChar) {
        return MoveTo(SelectionEnd(), false);
    }
    // Line and page moves don't go through Target here, because VerticalMove has to carry the
    // wanted column over to the next move.
    switch (motion) {
        case Motion::kPreviousLine:
            return VerticalMove(-1, false, select);
        case Motion::kNextLine:
            return VerticalMove(1, false, select);
        case Motion::kPreviousPage:
            return VerticalMove(-viewport_.PageLines(), true, select);
        case Motion::kNextPage:
            return VerticalMove(viewport_.PageLines(), true, select);
        default:
            return MoveTo(Target(motion), select);
    }
}

void LongCellControl::VerticalMove(int lines, bool page, bool select) {
    const Pos to = layout_.VerticalMove(cursor_, lines, wantedX_);
    const int keepX = wantedX_;  // Up and Down keep aiming at one column
    // A page key scrolls the view by the page too, so that the cursor
    // stays where it was on screen.
    if (page) {
        viewport_.LineStep(lines);
        viewport_.ClampTop();
    }
    MoveTo(to, select);
    // MoveTo has just set this to -1; without putting it back, passing through a short line would
    // lose the column.
    wantedX_ = keepX;
}

// Edits ---------------------------------------------------------------------------

void LongCellControl::Erase(Motion motion) {
    // A selection wins over the motion: Delete to the end of a word then removes the selection and
    // nothing beyond it.
    if (HasSelection()) {
        RemoveRange(SelectionStart(), SelectionEnd());
    } else {
        RemoveRange(cursor_, Target(motion));
    }
}

void LongCellControl::InsertText(const QString& text, bool typing) {
    const ::CellText fitted = FitCellText(text);
    // Empty text over a selection removes the selection; with none there is nothing to do, and no
    // edit is made.
    if (!fitted.bytes.empty() || HasSelection()) {
        Replace(SelectionStart(), SelectionEnd(), fitted.bytes, typing && !HasSelection());
    }
    if (!fitted.note.isEmpty() && listener_) listener_->Noted(fitted.note);
}

void LongCellControl::RemoveRange(Pos from, Pos to) {
    from = std::clamp<Pos>(from, 0, Size());
    to = std::clamp<Pos>(to, 0, Size());
    // A backward erase arrives with its target below the cursor. Backspace at position 0 gives 0
    // and -1, clamped to an empty range, and ends before any edit is recorded.
    if (from > to) std::swap(from, to);
    if (from == to) return;
    Replace(from, to, std::string(), false);
}

void LongCellControl::Replace(Pos from, Pos to, const std::string& bytes, bool typing) {
    // The listener hears of the change while the old text is still in place.
    if (listener_) {
        listener_->TextChanging(
            {table::EditText::Pos(from), table::EditText::Pos(to - from), bytes.size()});
    }
    // Read before Place, which drops the selection.
    const bool hadSelection = HasSelection();
    const table::EditText::Change change =
        text_.Replace(table::EditText::Pos(from), table::EditText::Pos(to - from), bytes, typing);
    // The cursor lands after the new bytes: 2 bytes put in at 4 leave it at 6.
    Place(Pos(change.pos + change.inserted), Pos(change.pos + change.inserted));
    Changed(change, hadSelection);
}

void LongCellControl::TakeStep(bool redo) {
    if (!(redo ? text_.CanRedo() : text_.CanUndo())) return;
    // The step is looked up without being taken, so that it can be announced first, as in Replace.
    if (listener_) listener_->TextChanging(redo ? text_.NextRedo() : text_.NextUndo());
    const bool hadSelection = HasSelection();
    const table::EditText::Change change = redo ? text_.Redo() : text_.Undo();
    Place(Pos(change.pos + change.inserted), Pos(change.pos + change.inserted));
    Changed(change, hadSelection);
}

// Place must have run before this, as the view scrolls to the new cursor. The layout drops its
// stale lines before the viewport works with it.
void LongCellControl::Changed(const table::EditText::Change& change, bool hadSelection) {
    // The layouts the change moved go (see LongCellLayout::TextChanged).
    layout_.TextChanged(Pos(change.pos));
    viewport_.TextChanged();
    wantedX_ = -1;
    viewport_.ScrollTo(cursor_);
    if (listener_) {
        listener_->TextChanged(change);
        listener_->CursorMoved(hadSelection);
    }
}

// Words ---------------------------------------------------------------------------

Pos LongCellControl::WordStart(Pos pos) const {
    const Pos from = std::max<Pos>(0, pos - kWordScan);
    std::string bytes;
    text_.Read(table::EditText::Pos(from), std::size_t(pos - from), bytes);
    Pos i = Pos(bytes.size());
    while (i > 0 && !IsWordByte(bytes[std::size_t(i - 1)])) --i;
    while (i > 0 && IsWordByte(bytes[std::size_t(i - 1)])) --i;
    return from + i;
}

// Takes the word first and the gap after it, the reverse of WordStart, so it stops where the next
// word begins: in "ab  cd", from 0 to 4.
Pos LongCellControl::WordEnd(Pos pos) const {
    std::string bytes;
    text_.Read(table::EditText::Pos(pos), std::size_t(kWordScan), bytes);
    std::size_t i = 0;
    while (i < bytes.size() && IsWordByte(bytes[i])) ++i;
    while (i < bytes.size() && !IsWordByte(bytes[i])) ++i;
    return pos + Pos(i);
}

std::pair<Pos, Pos> LongCellControl::WordAt(Pos pos) const {
    const Pos from = std::max<Pos>(0, pos - kWordScan);
    std::string bytes;
    // One read covers up to kWordScan bytes on either side; near the start of the text the left
    // part is shorter, and `at` allows for that.
    text_.Read(table::EditText::Pos(from), std::size_t(pos - from + kWordScan), bytes);
    const std::size_t at = std::size_t(pos - from);
    // At the end of the text there is no byte to take, so the range is empty.
    if (at >= bytes.size()) return {pos, pos};
    // A space or punctuation mark is taken alone, not with its neighbours.
    if (!IsWordByte(bytes[at])) return {pos, pos + 1};
    std::size_t a = at;
    while (a > 0 && IsWordByte(bytes[a - 1])) --a;
    std::size_t b = at;
    while (b < bytes.size() && IsWordByte(bytes[b])) ++b;
    // In "ab cd", position 4 gives 3 and 5, the end being one past the last letter.
    return {from + Pos(a), from + Pos(b)};
}

// The editing of a long cell's text, apart from any widget: the cursor and
// the selection, the edits and their history, the moves by characters,
// words, lines and pages, and which key does what. The editor widget feeds
// it keys and clicks and shows what it did, as QPlainTextEdit does its text
// control.
#pragma once

#include <QString>
#include <algorithm>
#include <string>
#include <utility>

#include "longcell/LongCellLayout.h"
#include "longcell/LongCellViewport.h"
#include "text/EditText.h"

class QKeyEvent;

// A cursor and a selection over an EditText, moved over the lines of its
// LongCellLayout and kept in view of its LongCellViewport. Positions are
// characters (one byte each), clipped to the text wherever they are taken.
class LongCellControl {
  public:
    using Pos = LongCellLayout::Pos;

    // What the control tells its owner; each does nothing unless overridden.
    class Listener {
      public:
        virtual ~Listener() = default;
        // `change` is about to be made: what it removes is still there.
        virtual void TextChanging(const table::EditText::Change& change) { (void)change; }
        // `change` was made, the layout and the view follow it; the cursor
        // moved is told next.
        virtual void TextChanged(const table::EditText::Change& change) { (void)change; }
        // The cursor moved, and the selection changed too when `selection`.
        virtual void CursorMoved(bool selection) { (void)selection; }
        // Something typed or pasted was changed or left out.
        virtual void Noted(const QString& note) { (void)note; }
    };

    // Where a move goes, or what a deleting key takes from the cursor.
    enum class Motion {
        kPreviousChar,
        kNextChar,
        kPreviousWord,
        kNextWord,
        kLineStart,
        kLineEnd,
        kTextStart,
        kTextEnd,
        kPreviousLine,
        kNextLine,
        kPreviousPage,
        kNextPage,
    };

    // What a key asks for.
    struct Operation {
        enum class Kind {
            kNone,     // not an editing key: the window's
            kEndEdit,  // Enter: the view takes the text in
            kUndo,
            kRedo,
            kCopy,  // the clipboard's three are the owner's to do
            kCut,
            kPaste,
            kSelectAll,
            kErase,  // the selection, or the `motion` from the cursor
            kMove,   // by `motion`, selecting when `select`
            kType,   // `text` typed
        };
        Kind kind = Kind::kNone;
        Motion motion = Motion::kNextChar;
        bool select = false;
        QString text;
    };

    // The key map: what `key` asks for.
    static Operation ForKey(const QKeyEvent& key);
    // Whether `key` is the editor's before any shortcut of the window: the
    // keys of the map, and Backspace with any modifiers.
    static bool IsEditingKey(const QKeyEvent& key);

    // A control of `text`, laid out by `layout` and shown by `viewport`, all
    // of which must outlive it; the cursor at the start.
    LongCellControl(table::EditText& text, LongCellLayout& layout, LongCellViewport& viewport);

    // Who is told of changes; none when null.
    void SetListener(Listener* listener) { listener_ = listener; }

    // After the text was reset: the cursor at the start, nothing laid out,
    // the view at the top. Nothing is told.
    void Reset();

    // Length of the text.
    Pos Size() const { return Pos(text_.Size()); }
    // Where the cursor is; the selection runs from Anchor() to it.
    Pos Cursor() const { return cursor_; }
    // The other end of the selection; the cursor itself when none.
    Pos Anchor() const { return anchor_; }
    // Whether some text is selected.
    bool HasSelection() const { return anchor_ != cursor_; }
    // The selection's start and end.
    Pos SelectionStart() const { return std::min(anchor_, cursor_); }
    Pos SelectionEnd() const { return std::max(anchor_, cursor_); }
    // Whether there is a step to undo, or an undone one to do again.
    bool CanUndo() const { return text_.CanUndo(); }
    bool CanRedo() const { return text_.CanRedo(); }

    // Carries out what a key asked for; the clipboard's operations and
    // kNone are left to the owner, and give false.
    bool Do(const Operation& operation);

    // Moves the cursor, keeping the anchor or not, and scrolls it into view.
    void MoveTo(Pos pos, bool keepAnchor = false);
    // Selects from `anchor` to `cursor`.
    void SetSelection(Pos anchor, Pos cursor);
    // Selects everything.
    void SelectAll() { SetSelection(0, Size()); }
    // Selects the word around `pos`, or the one character there.
    void SelectWordAt(Pos pos);
    // Selects from `from` to `to` with no move told or scrolled to: what an
    // input method replaces, which the next insertion takes.
    void SelectForReplacement(Pos from, Pos to);
    // Moves by `motion`, selecting when `select`.
    void Move(Motion motion, bool select);
    // Deletes the selection, or else what `motion` passes over from the
    // cursor.
    void Erase(Motion motion);

    // Puts `text`, fitted to what a cell can hold, in place of the selection,
    // as typing when `typing`; a note says what was changed or left out.
    void InsertText(const QString& text, bool typing = false);
    // Deletes the characters from `from` to `to`.
    void RemoveRange(Pos from, Pos to);
    // Undoes the last step, or does the last undone one again.
    void Undo() { TakeStep(false); }
    void Redo() { TakeStep(true); }

    // The start of the word before `pos`, over any non-word characters.
    Pos WordStart(Pos pos) const;
    // The end of the word after `pos`, and of the non-word characters past it.
    Pos WordEnd(Pos pos) const;
    // The word around `pos`; the one character there when it is none.
    std::pair<Pos, Pos> WordAt(Pos pos) const;

  private:
    // Where `motion` goes from the cursor.
    Pos Target(Motion motion) const;
    void VerticalMove(int lines, bool page, bool select);
    void Replace(Pos from, Pos to, const std::string& bytes, bool typing);
    void TakeStep(bool redo);
    // The cursor and the anchor placed, with the preedit text at the cursor.
    void Place(Pos cursor, Pos anchor);
    // The layout and the view brought up to `change`, then told.
    void Changed(const table::EditText::Change& change, bool hadSelection);

    table::EditText& text_;
    LongCellLayout& layout_;
    LongCellViewport& viewport_;
    Listener* listener_ = nullptr;
    Pos cursor_ = 0;
    Pos anchor_ = 0;
    // Where Up and Down aim, in pixels from the left; -1 when unset.
    int wantedX_ = -1;
};

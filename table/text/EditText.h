// A long cell's text while it is edited: the cell's own bytes stay where they
// are and are never copied; the changes lie beside them, with their history.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace table {

// An editable byte text of any length (up to the 4 GB a cell can hold and
// beyond) over an original that is not copied. Edits are kept as pieces of
// the original and of an append-only buffer of added bytes, so that opening,
// typing, deleting a block and undoing it cost time in the number of edits,
// never in the length of the text. Every member that allocates leaves the text
// as it was when it throws std::bad_alloc.
class EditText {
  public:
    // A byte position or length in the text.
    using Pos = std::uint64_t;
    // What one change did: at `pos`, `removed` bytes gave way to `inserted`.
    struct Change {
        Pos pos = 0;
        Pos removed = 0;
        Pos inserted = 0;
    };

    // An empty text with no history.
    EditText() = default;
    // Shows `original` unchanged, with no history. Its bytes are not copied:
    // they must stay as they are until the next Reset or Detach, or until this
    // text is gone.
    void Reset(std::string_view original);
    // Copies the original bytes into the text's own storage, so that the
    // caller's may change or go; the text and its history stay as they are.
    void Detach();

    // Length in bytes.
    Pos Size() const { return size_; }
    // Whether the text differs from its original.
    bool Modified() const;
    // Up to `n` bytes from `pos`, fewer at the end, none past it, into `out`
    // (replacing what it held).
    void Read(Pos pos, std::size_t n, std::string& out) const;
    // The byte at `pos`; '\0' past the end.
    char At(Pos pos) const;
    // The whole text.
    std::string ToString() const;

    // Replaces the `n` bytes at `pos` (clipped to the end) with `bytes`, as
    // one step of the history, and forgets what was undone. With `typing`, the
    // step joins the one before when that was typing too and ended at `pos`:
    // a typed word undoes at once. Returns what changed.
    Change Replace(Pos pos, Pos n, std::string_view bytes, bool typing = false);
    // Ends the typing step, so that the next typed byte starts a new one.
    void EndTyping() { typingOpen_ = false; }

    // Whether there is a step to undo.
    bool CanUndo() const { return undone_ < steps_.size(); }
    // Whether there is an undone step to do again.
    bool CanRedo() const { return undone_ > 0; }
    // Undoes the last step done; returns what that did to the text.
    // Nothing happens and a zero change comes back when there is none.
    Change Undo();
    // Does the last undone step again; returns what that did to the text.
    Change Redo();
    // What Undo would do to the text now, without doing it.
    Change NextUndo() const;
    // What Redo would do to the text now, without doing it.
    Change NextRedo() const;

    // Pieces the text is held in (for tests and benchmarks).
    std::size_t PieceCount() const { return pieces_.size(); }

  private:
    // A run of bytes from the original (added == false) or the added buffer.
    struct Piece {
        bool added = false;
        Pos start = 0;
        Pos length = 0;
    };
    // One step of the history: at `pos`, `removed` gave way to `inserted`
    // (their lengths in bytes beside them).
    struct Step {
        Pos pos = 0;
        std::vector<Piece> removed;
        std::vector<Piece> inserted;
        Pos removedLength = 0;
        Pos insertedLength = 0;
        bool typing = false;
    };

    Pos OriginalSize() const;
    const char* Bytes(const Piece& p) const;
    // The piece that holds the byte at `pos` (< size()).
    std::size_t PieceAt(Pos pos) const;
    // Puts `in` in place of the `n` bytes at `pos`; returns the pieces that
    // were there.
    std::vector<Piece> Splice(Pos pos, Pos n, const std::vector<Piece>& in);
    // Adds typed `bytes` at `pos` to the open typing step by lengthening its
    // last piece; false, with nothing changed, when that piece cannot grow.
    bool ExtendTyping(Pos pos, std::string_view bytes);

    // The caller's bytes, until Detach copies them into ownOriginal_.
    std::string_view original_;
    std::string ownOriginal_;
    bool detached_ = false;
    std::string added_;
    std::vector<Piece> pieces_;
    // Where each piece starts in the text, in step with pieces_.
    std::vector<Pos> starts_;
    Pos size_ = 0;
    // Steps done, oldest first; the last `undone_` of them are undone.
    std::vector<Step> steps_;
    std::size_t undone_ = 0;
    bool typingOpen_ = false;
};

}  // namespace table

// The geometry of a long cell's text: its paragraphs, their lines and where
// each position lies within them. No scrolling, no events, no painting:
// LongCellViewport places the paragraphs in view, LongCellControl moves the
// cursor over them, as QPlainTextEdit's document layout does for it.
#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <utility>

#include "text/EditText.h"

// Lays out a text that holds no line break in paragraphs of about
// kSegmentChars characters, each ending after a space where one is near;
// they are joined again without a break. A paragraph is decoded and laid out
// only when asked for, and kept until it is forgotten. Positions are
// characters of the text (one byte each); coordinates are a paragraph's own.
class LongCellLayout {
  public:
    // A position in the text, in characters (one byte each).
    using Pos = qint64;
    // Characters of one paragraph, at most half again as many.
    static constexpr Pos kSegmentChars = 4000;
    // Room between the text and the view's edges, as a plain-text edit leaves.
    static constexpr int kMargin = 4;

    // One paragraph laid out: its text from `start` to `end`.
    struct Paragraph {
        Pos start = 0;
        Pos end = 0;
        QTextLayout layout;
        qreal height = 0;

        // Lines, at least 1.
        int LineCount() const { return std::max(1, layout.lineCount()); }
        // The line that shows position `pos` of the text.
        int LineOf(Pos pos) const;
        // Line `line`'s top and height within the paragraph; 0 past its end.
        qreal LineTop(int line) const;
        qreal LineHeight(int line) const;
    };

    // A layout of `text`, which must outlive it.
    explicit LongCellLayout(const table::EditText& text) : text_(text) {}

    // The font and the width lines wrap at (the view's less the margins).
    // Layouts already made keep the old ones until ForgetLayouts.
    void SetView(const QFont& font, int textWidth);
    // An input method's preedit text, shown at the cursor, its own cursor
    // `cursor` characters into it; empty when none.
    void SetPreedit(const QString& text, int cursor);
    // Where the cursor is, which the preedit text is shown at.
    void SetPreeditAt(Pos at) { preeditAt_ = at; }
    // How far past its position the cursor is drawn: into the preedit text.
    int PreeditShift() const { return preedit_.isEmpty() ? 0 : preeditCursor_; }
    // The width lines wrap at.
    int TextWidth() const { return textWidth_; }

    // Length of the text.
    Pos Size() const { return Pos(text_.Size()); }
    // Number of paragraphs; at least 1.
    Pos ParagraphCount() const;
    // Where paragraph `k` starts in the text; kept once found, until an
    // edit before it.
    Pos ParagraphStart(Pos k) const;
    // Where paragraph `k` of `text` starts, found in the text itself.
    static Pos FindParagraphStart(const table::EditText& text, Pos k);
    // Whether ParagraphStart keeps what it finds (it does unless told not
    // to, which benchmarks do to compare).
    void KeepParagraphStarts(bool keep);
    // Where paragraph `k` ends: the next one's start, or the text's end.
    Pos ParagraphEnd(Pos k) const;
    // The paragraph holding `pos` (the last one for the end).
    Pos ParagraphOf(Pos pos) const;
    // Paragraph `k` laid out, made now unless it is kept from before.
    const Paragraph& LaidOut(Pos k) const;
    // Paragraphs laid out now.
    int LaidOutCount() const { return int(layouts_.size()); }
    // Drops the layouts of paragraph `fromParagraph` and all after it.
    void ForgetLayouts(Pos fromParagraph) const;
    // Drops paragraph `k`'s layout (its preedit text changed).
    void ForgetParagraph(Pos k) const { layouts_.erase(k); }
    // Drops the layouts far from view: kept are those from two before
    // `shownFirst` to two after `shownEnd` (the paragraph after the last one
    // shown), the last two of the text (for the scroll bar's length) and
    // `also`'s.
    void ForgetLayoutsAwayFrom(Pos shownFirst, Pos shownEnd, Pos also) const;
    // Every layout and paragraph start forgotten (a new text).
    void Reset();
    // After a change of the text at `pos`: the layouts and starts it moved go.
    void TextChanged(Pos pos);

    // The shown line (wrapped at the width) holding `pos`: its start and end.
    std::pair<Pos, Pos> LineAt(Pos pos) const;
    // Where End goes from `pos`: its line's end, before the space a wrapped
    // line was wrapped at.
    Pos LineEnd(Pos pos) const;
    // `lines` shown lines down (up when negative) from `pos`, aiming at
    // `wantedX` pixels from the left; a `wantedX` below 0 is set to `pos`'s.
    // The end (or the start) of the text past the last (first) line.
    Pos VerticalMove(Pos pos, int lines, int& wantedX) const;

  private:
    // A paragraph start found, by its paragraph; `paragraph` is -1 when the
    // slot holds none.
    struct KeptStart {
        Pos paragraph = -1;
        Pos start = 0;
    };
    // Slots for the starts, a paragraph in the slot of its number modulo
    // their count: those in and near view never push each other out.
    static constexpr std::size_t kKeptStarts = 256;

    void ForgetStarts();

    const table::EditText& text_;
    QFont font_;
    int textWidth_ = 16;
    Pos preeditAt_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    bool keepStarts_ = true;
    mutable std::array<KeptStart, kKeptStarts> starts_{};
    mutable std::map<Pos, std::unique_ptr<Paragraph>> layouts_;
};

// The geometry of a long cell's text in its editor: paragraphs, their lines,
// positions and rectangles, and what is scrolled into view. No events, no
// painting: LongCellEditor feeds it the view's size and asks it where things
// are, as QPlainTextEdit asks its document layout.
#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "text/EditText.h"

// Lays out a text that holds no line break in paragraphs of about
// kSegmentChars characters, each ending after a space where one is near;
// they are joined again without a break. A paragraph is decoded and laid out
// only when asked for, and kept until it is forgotten. Positions are
// characters of the text (one byte each); coordinates are the view's.
class LongCellLayout {
  public:
    // A position in the text, in characters (one byte each).
    using Pos = qint64;
    // Characters of one paragraph, at most half again as many.
    static constexpr Pos kSegmentChars = 4000;
    // Room between the text and the view's edges, as a plain-text edit leaves.
    static constexpr int kMargin = 4;
    // The paragraph at the top of the view and its first line shown.
    using Top = std::pair<Pos, int>;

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

    // A paragraph in view, as painting draws it: drawn from `origin`, shown
    // from `clipTop` down (the lines above are scrolled out).
    struct ShownParagraph {
        Pos index = 0;
        const Paragraph* paragraph = nullptr;
        QPointF origin;
        qreal clipTop = 0;
    };

    // One line as it is drawn: where its text starts, and the text.
    struct ShownLine {
        Pos start = 0;
        QString text;
    };

    // A layout of `text`, which must outlive it, scrolled to the top.
    explicit LongCellLayout(const table::EditText& text) : text_(text) {}

    // The font, the width lines wrap at (the view's less the margins) and
    // the view's height. Layouts already made keep the old ones until
    // ForgetLayouts.
    void SetView(const QFont& font, int textWidth, qreal height);
    // An input method's preedit text, shown at `at` in its paragraph, its
    // cursor `cursor` characters into it; empty when none.
    void SetPreedit(Pos at, const QString& text, int cursor);
    // The width lines wrap at.
    int TextWidth() const { return textWidth_; }

    // Length of the text.
    Pos Size() const { return Pos(text_.Size()); }
    // Number of paragraphs; at least 1.
    Pos ParagraphCount() const;
    // Where paragraph `k` starts in the text.
    Pos ParagraphStart(Pos k) const;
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
    // Drops the layouts far from view: kept are those from two before the
    // top to two after `shownEnd` (the paragraph after the last one shown),
    // the last two of the text (for the scroll bar's length) and `also`'s.
    void ForgetLayoutsAwayFrom(Pos shownEnd, Pos also) const;
    // Back to the top, every layout forgotten (a new text).
    void Reset();
    // After a change of the text at `pos`: the layouts it moved go, and the
    // top stays within the text.
    void TextChanged(Pos pos);

    // The top of the view; its line within the top paragraph's lines.
    Top TopOfView() const { return {topParagraph_, TopLine()}; }
    // The paragraph at the top of the view.
    Pos TopParagraph() const { return topParagraph_; }
    // The top paragraph's first line shown.
    int TopLine() const;
    // Where paragraph `k` is drawn from; none when no part of it is in view.
    std::optional<QPointF> Origin(Pos k) const;
    // The top that shows line `line` of paragraph `k` at the bottom of
    // `height` pixels, or at the top when the text above is shorter.
    Top TopFor(Pos k, int line, qreal height) const;
    // The lowest top: the end of the text at the bottom of the view.
    Top MaxTop() const;
    // Keeps the top within the text; returns the lowest top.
    Top ClampTop();
    // Scrolls by `lines` shown lines, up when negative, within the text.
    void LineStep(int lines);
    // Scrolls the least that brings `pos` into view.
    void ScrollTo(Pos pos);

    // Scroll bar steps a paragraph, about a line of average characters a
    // step for `averageCharWidth`.
    void SetBarUnit(int averageCharWidth);
    // The scroll bar's value for a top.
    int BarValue(Top top) const;
    // Scrolls to where the scroll bar's `value` points.
    void ScrollToBarValue(int value);

    // The character at `pos`; empty when it is not in view.
    QRect CharacterRect(Pos pos) const;
    // A cursor `width` pixels wide at `pos` (past the preedit's cursor when
    // there is a preedit); empty when it is not in view.
    QRect CursorRect(Pos pos, int width) const;
    // The position nearest to a point of the view.
    Pos PositionAt(QPoint point) const;
    // The paragraphs in view, top to bottom.
    std::vector<ShownParagraph> ShownParagraphs() const;
    // The lines in view, top to bottom.
    QList<ShownLine> ShownLines() const;
    // The shown line holding `pos`: its start and end.
    std::pair<Pos, Pos> LineAt(Pos pos) const;
    // Where End goes from `pos`: its line's end, before the space a wrapped
    // line was wrapped at.
    Pos LineEnd(Pos pos) const;
    // `lines` shown lines down (up when negative) from `pos`, aiming at
    // `wantedX` pixels from the left; a `wantedX` below 0 is set to `pos`'s.
    // The end (or the start) of the text past the last (first) line.
    Pos VerticalMove(Pos pos, int lines, int& wantedX) const;
    // The start of the word before `pos`, over any non-word characters.
    Pos WordStart(Pos pos) const;
    // The end of the word after `pos`, and of the non-word characters past it.
    Pos WordEnd(Pos pos) const;
    // The word around `pos`; the one character there when it is none.
    std::pair<Pos, Pos> WordAt(Pos pos) const;

  private:
    const table::EditText& text_;
    QFont font_;
    int textWidth_ = 16;
    qreal height_ = 0;
    Pos preeditAt_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    Pos topParagraph_ = 0;
    int topLine_ = 0;
    Pos barUnit_ = 1;
    mutable std::map<Pos, std::unique_ptr<Paragraph>> layouts_;
};

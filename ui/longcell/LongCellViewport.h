// What of a long cell's text is in view: the top of the view, scrolling, the
// scroll bar's mapping, and where the paragraphs and positions in view lie on
// screen.
#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "longcell/LongCellLayout.h"

// The view over a LongCellLayout: which paragraph and line are at its top,
// and from there where everything in view is drawn. Coordinates are the
// view's; nothing is laid out but what is in view or just asked for.
class LongCellViewport {
  public:
    using Pos = LongCellLayout::Pos;
    using Paragraph = LongCellLayout::Paragraph;
    // The paragraph at the top of the view and its first line shown.
    using Top = std::pair<Pos, int>;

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

    // A view of `layout`, which must outlive it, scrolled to the top.
    explicit LongCellViewport(const LongCellLayout& layout) : layout_(layout) {}

    // The view's height and the font's line spacing, both in pixels.
    void SetView(qreal height, int lineSpacing);
    // The view's height.
    qreal Height() const { return height_; }
    // Lines a page key moves: a view's less one, at least 1.
    int PageLines() const;

    // Back to the top (a new text).
    void Reset();
    // After a change of the text: the top stays within it.
    void TextChanged();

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
    // The scroll bar's page step: the lines of a view, at least 1.
    int BarPageStep() const;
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

  private:
    const LongCellLayout& layout_;
    qreal height_ = 0;
    int lineSpacing_ = 1;
    Pos topParagraph_ = 0;
    int topLine_ = 0;
    Pos barUnit_ = 1;
};

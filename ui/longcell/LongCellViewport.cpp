/*
 * Keeps a long text's scroll position as a pair, the paragraph and the line of it at the view's
 * top, and works out from it where positions fall on screen. The queries walk down from that
 * paragraph, adding up heights, and stop once the view is full, so their cost follows the view's
 * height and not the text's length. Scrolling only rewrites the pair. The view's size and the
 * bar's unit must be set before anything that rests on them is asked for.
 */
#include "longcell/LongCellViewport.h"

#include <QTextLine>
#include <algorithm>
#include <cmath>

namespace {

using Pos = LongCellViewport::Pos;
using Paragraph = LongCellViewport::Paragraph;

}  // namespace

// The spacing is kept at 1 or more because the page sizes divide by it.
void LongCellViewport::SetView(qreal height, int lineSpacing) {
    height_ = height;
    lineSpacing_ = std::max(1, lineSpacing);
}

// One line less than fits, so that a page's move keeps a line of the old page in sight: height 200
// at spacing 20 gives 9, where BarPageStep gives 10.
int LongCellViewport::PageLines() const { return std::max(1, int(height_) / lineSpacing_ - 1); }

int LongCellViewport::BarPageStep() const { return std::max(1, int(height_) / lineSpacing_); }

void LongCellViewport::Reset() {
    topParagraph_ = 0;
    topLine_ = 0;
}

// The stored line may now be too large for its paragraph; TopLine caps it when it is read.
void LongCellViewport::TextChanged() {
    // A shorter text may have fewer paragraphs than the top one.
    topParagraph_ = std::min(topParagraph_, layout_.ParagraphCount() - 1);
}

// Where things are in view ----------------------------------------------------

int LongCellViewport::TopLine() const {
    // A new width, font or text can leave the paragraph with fewer lines than when topLine_ was
    // stored.
    return std::min(topLine_, layout_.LaidOut(topParagraph_).LineCount() - 1);
}

// The paragraph's top left corner in the view, or none when it lies wholly above the top paragraph
// or starts at or below the bottom edge. For the top paragraph y is zero or negative, since its
// lines above TopLine are scrolled off.
std::optional<QPointF> LongCellViewport::Origin(Pos k) const {
    if (k < topParagraph_) return std::nullopt;
    const Pos count = layout_.ParagraphCount();
    qreal y = 0;
    for (Pos j = topParagraph_; j < count; ++j) {
        const Paragraph& p = layout_.LaidOut(j);
        const qreal top = j == topParagraph_ ? p.LineTop(TopLine()) : 0;
        if (j == k) return QPointF(LongCellLayout::kMargin, y - top);
        y += p.height - top;
        if (y >= height_) return std::nullopt;
    }
    return std::nullopt;
}

LongCellViewport::Top LongCellViewport::TopFor(Pos k, int line, qreal height) const {
    // Up from (k, line) for as many lines as fit in `height` with it.
    qreal used = layout_.LaidOut(k).LineHeight(line);
    while (true) {
        Pos pk = k;
        int pl = line - 1;
        if (pl < 0) {
            if (k == 0) break;
            pk = k - 1;
            pl = layout_.LaidOut(pk).LineCount() - 1;
        }
        const qreal h = layout_.LaidOut(pk).LineHeight(pl);
        if (used + h > height) break;
        used += h;
        k = pk;
        line = pl;
    }
    return {k, line};
}

LongCellViewport::Top LongCellViewport::MaxTop() const {
    const Pos last = layout_.ParagraphCount() - 1;
    return TopFor(last, layout_.LaidOut(last).LineCount() - 1, height_);
}

// The paragraph is clamped first, since TopLine lays it out. Pairs compare by paragraph, then by
// line, which is the order of the text.
LongCellViewport::Top LongCellViewport::ClampTop() {
    topParagraph_ = std::clamp<Pos>(topParagraph_, 0, layout_.ParagraphCount() - 1);
    topLine_ = std::max(0, TopLine());
    const Top most = MaxTop();
    if (Top(topParagraph_, topLine_) > most) std::tie(topParagraph_, topLine_) = most;
    return most;
}

// Stops at the text's first and last line, not at MaxTop, so a step down can leave blank space
// below the text until ClampTop is called.
void LongCellViewport::LineStep(int lines) {
    const Pos count = layout_.ParagraphCount();
    int line = TopLine();
    for (; lines > 0; --lines) {
        if (line + 1 < layout_.LaidOut(topParagraph_).LineCount()) {
            ++line;
        } else if (topParagraph_ + 1 < count) {
            ++topParagraph_;
            line = 0;
        }
    }
    for (; lines < 0; ++lines) {
        if (line > 0) {
            --line;
        } else if (topParagraph_ > 0) {
            --topParagraph_;
            line = layout_.LaidOut(topParagraph_).LineCount() - 1;
        }
    }
    topLine_ = line;
}

void LongCellViewport::ScrollTo(Pos pos) {
    pos = std::clamp<Pos>(pos, 0, layout_.Size());
    const Pos k = layout_.ParagraphOf(pos);
    const Paragraph& p = layout_.LaidOut(k);
    const int line = p.LineOf(pos);
    // A line above the view becomes the top one; a line below it, or cut by the bottom edge,
    // becomes the last that fits. Either way the view moves no further than it must.
    if (Top(k, line) < Top(topParagraph_, TopLine())) {
        topParagraph_ = k;
        topLine_ = line;
    } else {
        const std::optional<QPointF> origin = Origin(k);
        const bool inView = origin && origin->y() + p.LineTop(line) + p.LineHeight(line) <= height_;
        if (!inView) std::tie(topParagraph_, topLine_) = TopFor(k, line, height_);
    }
}

void LongCellViewport::SetBarUnit(int averageCharWidth) {
    // The bar counts about a line a step: a paragraph gets as many steps as
    // it would have lines of average characters, so that the bar's length
    // never needs all paragraphs laid out.
    const qreal perLine = std::max(1.0, qreal(layout_.TextWidth()) / std::max(1, averageCharWidth));
    barUnit_ =
        std::clamp<Pos>(Pos(std::ceil(qreal(LongCellLayout::kSegmentChars) / perLine)), 1, 1000);
}

int LongCellViewport::BarValue(Top top) const {
    return int(top.first * barUnit_ +
               Pos(top.second) * barUnit_ / layout_.LaidOut(top.first).LineCount());
}

void LongCellViewport::ScrollToBarValue(int value) {
    // A value maps back to a line rounded down, as the value of a line was:
    // the bar's end would stop short of the text's, so it is the end.
    const Top most = MaxTop();
    if (value >= BarValue(most)) {
        std::tie(topParagraph_, topLine_) = most;
        return;
    }
    const Pos k = std::min<Pos>(value / barUnit_, layout_.ParagraphCount() - 1);
    const Pos within = value - k * barUnit_;
    topParagraph_ = k;
    topLine_ = int(within * layout_.LaidOut(k).LineCount() / barUnit_);
    ClampTop();
}

QRect LongCellViewport::CharacterRect(Pos pos) const {
    if (pos < 0 || pos > layout_.Size()) return {};
    const Pos k = layout_.ParagraphOf(pos);
    const std::optional<QPointF> origin = Origin(k);
    if (!origin) return {};
    const Paragraph& p = layout_.LaidOut(k);
    const QTextLine line = p.layout.lineAt(p.LineOf(pos));
    if (!line.isValid()) return {};
    const int rel = int(pos - p.start);
    const qreal x = line.cursorToX(rel);
    // Past the line's last character there is no next edge to measure to, so the width is 0.
    const qreal next = rel < line.textStart() + line.textLength() ? line.cursorToX(rel + 1) : x;
    const QRectF r(origin->x() + std::min(x, next), origin->y() + line.y(), std::abs(next - x),
                   line.height());
    // Origin only tells that the paragraph reaches into the view; this line of it may still lie
    // above or below.
    if (r.bottom() < 0 || r.top() >= height_) return {};
    return r.toAlignedRect();
}

QRect LongCellViewport::CursorRect(Pos pos, int width) const {
    const Pos k = layout_.ParagraphOf(pos);
    const std::optional<QPointF> origin = Origin(k);
    if (!origin) return {};
    const Paragraph& p = layout_.LaidOut(k);
    int rel = int(pos - p.start);
    // The shift comes before the line is looked up, because the preedit text may itself wrap and
    // put the cursor on a later line.
    rel += layout_.PreeditShift();
    const QTextLine line = p.layout.lineForTextPosition(rel);
    if (!line.isValid()) return {};
    return QRectF(origin->x() + line.cursorToX(rel), origin->y() + line.y(), width, line.height())
        .toAlignedRect();
}

Pos LongCellViewport::PositionAt(QPoint point) const {
    const Pos count = layout_.ParagraphCount();
    qreal y = 0;
    // A point above the view counts as its top edge, so it finds the first line shown.
    const qreal wanted = std::max<qreal>(0, point.y());
    for (Pos j = topParagraph_; j < count; ++j) {
        const Paragraph& p = layout_.LaidOut(j);
        const int first = j == topParagraph_ ? TopLine() : 0;
        const qreal top = p.LineTop(first);
        // The paragraph that reaches the bottom edge takes every point further down as well. If it
        // goes on below the view, such a point finds its hidden lines, and past them its last one.
        const bool last = j + 1 == count || y + p.height - top >= height_;
        if (wanted < y + p.height - top || last) {
            int line = p.LineCount() - 1;
            for (int i = first; i < p.LineCount(); ++i) {
                if (wanted < y + p.LineTop(i) - top + p.LineHeight(i)) {
                    line = i;
                    break;
                }
            }
            const QTextLine l = p.layout.lineAt(line);
            if (!l.isValid()) return p.start;
            return p.start + l.xToCursor(point.x() - LongCellLayout::kMargin);
        }
        y += p.height - top;
    }
    return layout_.Size();
}

// The pointers lead into the layouts LongCellLayout keeps, so they hold only until those are
// forgotten. The last value is where the paragraph's visible part begins, which for the top one is
// 0 while its origin may be negative.
std::vector<LongCellViewport::ShownParagraph> LongCellViewport::ShownParagraphs() const {
    std::vector<ShownParagraph> shown;
    const Pos count = layout_.ParagraphCount();
    qreal y = 0;
    for (Pos k = topParagraph_; k < count && y < height_; ++k) {
        const Paragraph& p = layout_.LaidOut(k);
        const qreal top = k == topParagraph_ ? p.LineTop(TopLine()) : 0;
        shown.push_back({k, &p, QPointF(LongCellLayout::kMargin, y - top), y});
        y += p.height - top;
    }
    return shown;
}

QList<LongCellViewport::ShownLine> LongCellViewport::ShownLines() const {
    QList<ShownLine> lines;
    const Pos count = layout_.ParagraphCount();
    qreal y = 0;
    for (Pos k = topParagraph_; k < count && y < height_; ++k) {
        const Paragraph& p = layout_.LaidOut(k);
        const int first = k == topParagraph_ ? TopLine() : 0;
        const qreal top = p.LineTop(first);
        // A line cut by the bottom edge still counts, as its top is in view.
        for (int i = first; i < p.layout.lineCount() && y + p.LineTop(i) - top < height_; ++i) {
            const QTextLine line = p.layout.lineAt(i);
            lines.append({p.start + line.textStart(),
                          p.layout.text().mid(line.textStart(), line.textLength())});
        }
        y += p.height - top;
    }
    return lines;
}

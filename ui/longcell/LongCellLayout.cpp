#include "longcell/LongCellLayout.h"

#include <QChar>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <string>

#include "base/CellCodec.h"
#include "text/Cp1251.h"

namespace {

using Pos = LongCellLayout::Pos;

// How far back from a paragraph's nominal start a space is looked for.
constexpr Pos kHalfSegment = LongCellLayout::kSegmentChars / 2;
// How far word moves and double clicks look for the end of a word; a "word"
// of megabytes ends there.
constexpr Pos kWordScan = 64 * 1024;

bool IsWordByte(char c) {
    const QChar ch(table::Cp1251ToUnicode(static_cast<unsigned char>(c)));
    return ch.isLetterOrNumber() || c == '_';
}

}  // namespace

int LongCellLayout::Paragraph::LineOf(Pos pos) const {
    const QTextLine line = layout.lineForTextPosition(int(pos - start));
    return line.isValid() ? line.lineNumber() : LineCount() - 1;
}

qreal LongCellLayout::Paragraph::LineTop(int line) const {
    const QTextLine l = layout.lineAt(line);
    return l.isValid() ? l.y() : 0;
}

qreal LongCellLayout::Paragraph::LineHeight(int line) const {
    const QTextLine l = layout.lineAt(line);
    return l.isValid() ? l.height() : 0;
}

void LongCellLayout::SetView(const QFont& font, int textWidth, qreal height) {
    font_ = font;
    textWidth_ = textWidth;
    height_ = height;
}

void LongCellLayout::SetPreedit(Pos at, const QString& text, int cursor) {
    preeditAt_ = at;
    preedit_ = text;
    preeditCursor_ = cursor;
}

// Paragraphs ------------------------------------------------------------------

Pos LongCellLayout::ParagraphCount() const {
    return std::max<Pos>(1, (Size() + kSegmentChars - 1) / kSegmentChars);
}

Pos LongCellLayout::ParagraphStart(Pos k) const {
    if (k <= 0) return 0;
    // Paragraph k starts after the last space in the half segment before
    // k * kSegmentChars, or right there when there is none; so every start
    // lies in (k - 1/2, k] segments, and an edit moves only the starts after it.
    const Pos nominal = std::min(k * kSegmentChars, Size());
    std::string window;
    text_.Read(table::EditText::Pos(nominal - kHalfSegment), std::size_t(kHalfSegment), window);
    const std::size_t space = window.rfind(' ');
    return space == std::string::npos ? nominal : nominal - kHalfSegment + Pos(space) + 1;
}

Pos LongCellLayout::ParagraphEnd(Pos k) const {
    return k + 1 < ParagraphCount() ? ParagraphStart(k + 1) : Size();
}

Pos LongCellLayout::ParagraphOf(Pos pos) const {
    const Pos count = ParagraphCount();
    if (pos >= Size()) return count - 1;
    const Pos k = std::max<Pos>(0, pos / kSegmentChars);
    if (k + 1 < count && pos >= ParagraphStart(k + 1)) return k + 1;
    return k;
}

const LongCellLayout::Paragraph& LongCellLayout::LaidOut(Pos k) const {
    auto found = layouts_.find(k);
    if (found != layouts_.end()) return *found->second;
    auto p = std::make_unique<Paragraph>();
    p->start = ParagraphStart(k);
    p->end = ParagraphEnd(k);
    std::string bytes;
    text_.Read(table::EditText::Pos(p->start), std::size_t(p->end - p->start), bytes);
    p->layout.setText(DecodeCell(bytes));
    p->layout.setFont(font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p->layout.setTextOption(option);
    p->layout.setCacheEnabled(true);
    if (!preedit_.isEmpty() && ParagraphOf(preeditAt_) == k) {
        p->layout.setPreeditArea(int(preeditAt_ - p->start), preedit_);
    }
    const qreal width = textWidth_;
    qreal y = 0;
    p->layout.beginLayout();
    for (;;) {
        QTextLine line = p->layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    p->layout.endLayout();
    p->height = y;
    return *layouts_.emplace(k, std::move(p)).first->second;
}

void LongCellLayout::ForgetLayouts(Pos fromParagraph) const {
    layouts_.erase(layouts_.lower_bound(fromParagraph), layouts_.end());
}

void LongCellLayout::ForgetLayoutsAwayFrom(Pos shownEnd, Pos also) const {
    const Pos count = ParagraphCount();
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        const Pos j = it->first;
        const bool keep =
            (j + 2 >= topParagraph_ && j <= shownEnd + 2) || j + 2 >= count || j == also;
        it = keep ? std::next(it) : layouts_.erase(it);
    }
}

void LongCellLayout::Reset() {
    topParagraph_ = 0;
    topLine_ = 0;
    ForgetLayouts(0);
}

void LongCellLayout::TextChanged(Pos pos) {
    // The change moves the starts of the paragraphs after `pos` only (see
    // ParagraphStart), but the last paragraph ends at the end of the text,
    // and an edit at the end that lies on a segment's bound changes which
    // paragraph is last: typing there starts a new one back at the space
    // before the bound, deleting back to it makes the one before end there.
    // So the paragraph of the byte before `pos` goes too, or it would show
    // the start of the next paragraph a second time, or lose it.
    ForgetLayouts(std::max<Pos>(0, pos - 1) / kSegmentChars);
    // A shorter text may have fewer paragraphs than the top one.
    topParagraph_ = std::min(topParagraph_, ParagraphCount() - 1);
}

// Where things are in view ----------------------------------------------------

int LongCellLayout::TopLine() const {
    return std::min(topLine_, LaidOut(topParagraph_).LineCount() - 1);
}

std::optional<QPointF> LongCellLayout::Origin(Pos k) const {
    if (k < topParagraph_) return std::nullopt;
    const Pos count = ParagraphCount();
    qreal y = 0;
    for (Pos j = topParagraph_; j < count; ++j) {
        const Paragraph& p = LaidOut(j);
        const qreal top = j == topParagraph_ ? p.LineTop(TopLine()) : 0;
        if (j == k) return QPointF(kMargin, y - top);
        y += p.height - top;
        if (y >= height_) return std::nullopt;
    }
    return std::nullopt;
}

LongCellLayout::Top LongCellLayout::TopFor(Pos k, int line, qreal height) const {
    // Up from (k, line) for as many lines as fit in `height` with it.
    qreal used = LaidOut(k).LineHeight(line);
    while (true) {
        Pos pk = k;
        int pl = line - 1;
        if (pl < 0) {
            if (k == 0) break;
            pk = k - 1;
            pl = LaidOut(pk).LineCount() - 1;
        }
        const qreal h = LaidOut(pk).LineHeight(pl);
        if (used + h > height) break;
        used += h;
        k = pk;
        line = pl;
    }
    return {k, line};
}

LongCellLayout::Top LongCellLayout::MaxTop() const {
    const Pos last = ParagraphCount() - 1;
    return TopFor(last, LaidOut(last).LineCount() - 1, height_);
}

LongCellLayout::Top LongCellLayout::ClampTop() {
    topParagraph_ = std::clamp<Pos>(topParagraph_, 0, ParagraphCount() - 1);
    topLine_ = std::max(0, TopLine());
    const Top most = MaxTop();
    if (Top(topParagraph_, topLine_) > most) std::tie(topParagraph_, topLine_) = most;
    return most;
}

void LongCellLayout::LineStep(int lines) {
    const Pos count = ParagraphCount();
    int line = TopLine();
    for (; lines > 0; --lines) {
        if (line + 1 < LaidOut(topParagraph_).LineCount()) {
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
            line = LaidOut(topParagraph_).LineCount() - 1;
        }
    }
    topLine_ = line;
}

void LongCellLayout::ScrollTo(Pos pos) {
    pos = std::clamp<Pos>(pos, 0, Size());
    const Pos k = ParagraphOf(pos);
    const Paragraph& p = LaidOut(k);
    const int line = p.LineOf(pos);
    if (Top(k, line) < Top(topParagraph_, TopLine())) {
        topParagraph_ = k;
        topLine_ = line;
    } else {
        const std::optional<QPointF> origin = Origin(k);
        const bool inView = origin && origin->y() + p.LineTop(line) + p.LineHeight(line) <= height_;
        if (!inView) std::tie(topParagraph_, topLine_) = TopFor(k, line, height_);
    }
}

void LongCellLayout::SetBarUnit(int averageCharWidth) {
    // The bar counts about a line a step: a paragraph gets as many steps as
    // it would have lines of average characters, so that the bar's length
    // never needs all paragraphs laid out.
    const qreal perLine = std::max(1.0, qreal(textWidth_) / std::max(1, averageCharWidth));
    barUnit_ = std::clamp<Pos>(Pos(std::ceil(qreal(kSegmentChars) / perLine)), 1, 1000);
}

int LongCellLayout::BarValue(Top top) const {
    return int(top.first * barUnit_ + Pos(top.second) * barUnit_ / LaidOut(top.first).LineCount());
}

void LongCellLayout::ScrollToBarValue(int value) {
    const Pos k = std::min<Pos>(value / barUnit_, ParagraphCount() - 1);
    const Pos within = value - k * barUnit_;
    topParagraph_ = k;
    topLine_ = int(within * LaidOut(k).LineCount() / barUnit_);
    ClampTop();
}

QRect LongCellLayout::CharacterRect(Pos pos) const {
    if (pos < 0 || pos > Size()) return {};
    const Pos k = ParagraphOf(pos);
    const std::optional<QPointF> origin = Origin(k);
    if (!origin) return {};
    const Paragraph& p = LaidOut(k);
    const QTextLine line = p.layout.lineAt(p.LineOf(pos));
    if (!line.isValid()) return {};
    const int rel = int(pos - p.start);
    const qreal x = line.cursorToX(rel);
    const qreal next = rel < line.textStart() + line.textLength() ? line.cursorToX(rel + 1) : x;
    const QRectF r(origin->x() + std::min(x, next), origin->y() + line.y(), std::abs(next - x),
                   line.height());
    if (r.bottom() < 0 || r.top() >= height_) return {};
    return r.toAlignedRect();
}

QRect LongCellLayout::CursorRect(Pos pos, int width) const {
    const Pos k = ParagraphOf(pos);
    const std::optional<QPointF> origin = Origin(k);
    if (!origin) return {};
    const Paragraph& p = LaidOut(k);
    int rel = int(pos - p.start);
    if (!preedit_.isEmpty()) rel += preeditCursor_;
    const QTextLine line = p.layout.lineForTextPosition(rel);
    if (!line.isValid()) return {};
    return QRectF(origin->x() + line.cursorToX(rel), origin->y() + line.y(), width, line.height())
        .toAlignedRect();
}

Pos LongCellLayout::PositionAt(QPoint point) const {
    const Pos count = ParagraphCount();
    qreal y = 0;
    const qreal wanted = std::max<qreal>(0, point.y());
    for (Pos j = topParagraph_; j < count; ++j) {
        const Paragraph& p = LaidOut(j);
        const int first = j == topParagraph_ ? TopLine() : 0;
        const qreal top = p.LineTop(first);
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
            return p.start + l.xToCursor(point.x() - kMargin);
        }
        y += p.height - top;
    }
    return Size();
}

std::vector<LongCellLayout::ShownParagraph> LongCellLayout::ShownParagraphs() const {
    std::vector<ShownParagraph> shown;
    const Pos count = ParagraphCount();
    qreal y = 0;
    for (Pos k = topParagraph_; k < count && y < height_; ++k) {
        const Paragraph& p = LaidOut(k);
        const qreal top = k == topParagraph_ ? p.LineTop(TopLine()) : 0;
        shown.push_back({k, &p, QPointF(kMargin, y - top), y});
        y += p.height - top;
    }
    return shown;
}

QList<LongCellLayout::ShownLine> LongCellLayout::ShownLines() const {
    QList<ShownLine> lines;
    const Pos count = ParagraphCount();
    qreal y = 0;
    for (Pos k = topParagraph_; k < count && y < height_; ++k) {
        const Paragraph& p = LaidOut(k);
        const int first = k == topParagraph_ ? TopLine() : 0;
        const qreal top = p.LineTop(first);
        for (int i = first; i < p.layout.lineCount() && y + p.LineTop(i) - top < height_; ++i) {
            const QTextLine line = p.layout.lineAt(i);
            lines.append({p.start + line.textStart(),
                          p.layout.text().mid(line.textStart(), line.textLength())});
        }
        y += p.height - top;
    }
    return lines;
}

std::pair<Pos, Pos> LongCellLayout::LineAt(Pos pos) const {
    pos = std::clamp<Pos>(pos, 0, Size());
    const Paragraph& p = LaidOut(ParagraphOf(pos));
    const QTextLine line = p.layout.lineAt(p.LineOf(pos));
    if (!line.isValid()) return {p.start, p.end};
    return {p.start + line.textStart(), p.start + line.textStart() + line.textLength()};
}

Pos LongCellLayout::LineEnd(Pos pos) const {
    const std::pair<Pos, Pos> line = LineAt(pos);
    // The end of a wrapped line is the start of the next one; End stays on
    // this line, before the space it was wrapped at.
    if (line.second < Size() && line.second > line.first &&
        text_.At(table::EditText::Pos(line.second - 1)) == ' ') {
        return line.second - 1;
    }
    return line.second;
}

Pos LongCellLayout::VerticalMove(Pos pos, int lines, int& wantedX) const {
    Pos k = ParagraphOf(pos);
    const Paragraph* p = &LaidOut(k);
    int line = p->LineOf(pos);
    if (wantedX < 0) wantedX = int(p->layout.lineAt(line).cursorToX(int(pos - p->start)));
    for (; lines > 0; --lines) {
        if (line + 1 < p->LineCount()) {
            ++line;
        } else if (k + 1 < ParagraphCount()) {
            p = &LaidOut(++k);
            line = 0;
        } else {
            return Size();
        }
    }
    for (; lines < 0; ++lines) {
        if (line > 0) {
            --line;
        } else if (k > 0) {
            p = &LaidOut(--k);
            line = p->LineCount() - 1;
        } else {
            return 0;
        }
    }
    const QTextLine l = p->layout.lineAt(line);
    if (!l.isValid()) return p->start;
    // Past the end of a wrapped line Qt's own placement stops before the
    // space it was wrapped at, so the cursor stays on that line.
    return p->start + l.xToCursor(wantedX);
}

Pos LongCellLayout::WordStart(Pos pos) const {
    const Pos from = std::max<Pos>(0, pos - kWordScan);
    std::string bytes;
    text_.Read(table::EditText::Pos(from), std::size_t(pos - from), bytes);
    Pos i = Pos(bytes.size());
    while (i > 0 && !IsWordByte(bytes[std::size_t(i - 1)])) --i;
    while (i > 0 && IsWordByte(bytes[std::size_t(i - 1)])) --i;
    return from + i;
}

Pos LongCellLayout::WordEnd(Pos pos) const {
    std::string bytes;
    text_.Read(table::EditText::Pos(pos), std::size_t(kWordScan), bytes);
    std::size_t i = 0;
    while (i < bytes.size() && IsWordByte(bytes[i])) ++i;
    while (i < bytes.size() && !IsWordByte(bytes[i])) ++i;
    return pos + Pos(i);
}

std::pair<Pos, Pos> LongCellLayout::WordAt(Pos pos) const {
    const Pos from = std::max<Pos>(0, pos - kWordScan);
    std::string bytes;
    text_.Read(table::EditText::Pos(from), std::size_t(pos - from + kWordScan), bytes);
    const std::size_t at = std::size_t(pos - from);
    if (at >= bytes.size()) return {pos, pos};
    if (!IsWordByte(bytes[at])) return {pos, pos + 1};
    std::size_t a = at;
    while (a > 0 && IsWordByte(bytes[a - 1])) --a;
    std::size_t b = at;
    while (b < bytes.size() && IsWordByte(bytes[b])) ++b;
    return {from + Pos(a), from + Pos(b)};
}

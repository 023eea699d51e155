#include "longcell/LongCellLayout.h"

#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <string>

#include "base/CellCodec.h"
#include "text/Cp1251.h"

namespace {

using Pos = LongCellLayout::Pos;

// How far back from a paragraph's nominal start a space is looked for.
constexpr Pos kHalfSegment = LongCellLayout::kSegmentChars / 2;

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

void LongCellLayout::SetView(const QFont& font, int textWidth) {
    font_ = font;
    textWidth_ = textWidth;
}

void LongCellLayout::SetPreedit(const QString& text, int cursor) {
    preedit_ = text;
    preeditCursor_ = cursor;
}

// Paragraphs ------------------------------------------------------------------

Pos LongCellLayout::ParagraphCount() const {
    return std::max<Pos>(1, (Size() + kSegmentChars - 1) / kSegmentChars);
}

Pos LongCellLayout::FindParagraphStart(const table::EditText& text, Pos k) {
    if (k <= 0) return 0;
    // Paragraph k starts after the last space in the half segment before
    // k * kSegmentChars, or right there when there is none; so every start
    // lies in (k - 1/2, k] segments, and an edit moves only the starts after it.
    const Pos nominal = std::min(k * kSegmentChars, Pos(text.Size()));
    std::string window;
    text.Read(table::EditText::Pos(nominal - kHalfSegment), std::size_t(kHalfSegment), window);
    const std::size_t space = window.rfind(' ');
    return space == std::string::npos ? nominal : nominal - kHalfSegment + Pos(space) + 1;
}

Pos LongCellLayout::ParagraphStart(Pos k) const {
    if (k <= 0) return 0;
    // Each position asked about looks for the start of the paragraph after
    // its own, and each layout for two; reading the text for each would
    // copy a half segment every time.
    KeptStart& kept = starts_[std::size_t(k) % kKeptStarts];
    if (kept.paragraph == k) return kept.start;
    const Pos start = FindParagraphStart(text_, k);
    if (keepStarts_) kept = {k, start};
    return start;
}

void LongCellLayout::KeepParagraphStarts(bool keep) {
    keepStarts_ = keep;
    ForgetStarts();
}

void LongCellLayout::ForgetStarts() { starts_.fill(KeptStart{}); }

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

void LongCellLayout::ForgetLayoutsAwayFrom(Pos shownFirst, Pos shownEnd, Pos also) const {
    const Pos count = ParagraphCount();
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        const Pos j = it->first;
        const bool keep = (j + 2 >= shownFirst && j <= shownEnd + 2) || j + 2 >= count || j == also;
        it = keep ? std::next(it) : layouts_.erase(it);
    }
}

void LongCellLayout::Reset() {
    ForgetLayouts(0);
    ForgetStarts();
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
    // A start depends on the half segment before its nominal place alone:
    // those wholly before `pos` stay.
    const Pos lastKept = std::max<Pos>(0, pos) / kSegmentChars;
    for (KeptStart& kept : starts_) {
        if (kept.paragraph > lastKept) kept = KeptStart{};
    }
}

// Lines ----------------------------------------------------------------------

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

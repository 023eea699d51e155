#include "longcell/LongCellEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLine>
#include <algorithm>
#include <cmath>

#include "Cp1251.h"
#include "base/CellCodec.h"
#include "base/CellText.h"
#include "base/Messages.h"

namespace {

using Pos = LongCellEditor::Pos;

// Room between the text and the editor's edges, as a plain-text edit leaves.
constexpr int kMargin = 4;
// How far back from a paragraph's nominal start a space is looked for.
constexpr Pos kHalfSegment = LongCellEditor::kSegmentChars / 2;
// How far word moves and double clicks look for the end of a word; a "word"
// of megabytes ends there.
constexpr Pos kWordScan = 64 * 1024;
// Characters handed to screen readers with an edit, and to the selection
// clipboard of the X Window System with a selection: a selection of
// megabytes is copied only when the user asks for it.
constexpr Pos kAccessibleChars = 4096;
constexpr Pos kSelectionClipboardChars = 1024 * 1024;

// Qt's accessibility offsets are int: what lies past INT_MAX has none.
int AccessibleOffset(Pos pos) { return int(std::min<Pos>(pos, INT_MAX)); }

// Printable text typed without Ctrl, which goes into the text.
bool IsTyping(const QKeyEvent* e) {
    const QString typed = e->text();
    return !typed.isEmpty() && typed[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
}

bool IsWordByte(char c) {
    const QChar ch(table::Cp1251ToUnicode(static_cast<unsigned char>(c)));
    return ch.isLetterOrNumber() || c == '_';
}

}  // namespace

struct LongCellEditor::Paragraph {
    Pos start = 0;
    Pos end = 0;
    QTextLayout layout;
    qreal height = 0;

    int LineCount() const { return std::max(1, layout.lineCount()); }
    // The line that shows position `pos` of the text.
    int LineOf(Pos pos) const {
        const QTextLine line = layout.lineForTextPosition(int(pos - start));
        return line.isValid() ? line.lineNumber() : LineCount() - 1;
    }
    qreal LineTop(int line) const {
        const QTextLine l = layout.lineAt(line);
        return l.isValid() ? l.y() : 0;
    }
    qreal LineHeight(int line) const {
        const QTextLine l = layout.lineAt(line);
        return l.isValid() ? l.height() : 0;
    }
};

LongCellEditor::LongCellEditor(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

LongCellEditor::~LongCellEditor() = default;

void LongCellEditor::SetCellBytes(std::string_view bytes) {
    text_.Reset(bytes);
    cursor_ = anchor_ = 0;
    topParagraph_ = 0;
    topLine_ = 0;
    wantedX_ = -1;
    preedit_.clear();
    ForgetLayouts(0);
    UpdateScrollBar();
    viewport()->update();
    emit cursorPositionChanged();
}

void LongCellEditor::Detach() { text_.Detach(); }

QString LongCellEditor::CellText() const { return TextRange(0, Size()); }

QString LongCellEditor::TextRange(Pos from, Pos to) const {
    from = std::clamp<Pos>(from, 0, Size());
    to = std::clamp<Pos>(to, from, Size());
    std::string bytes;
    text_.Read(table::EditText::Pos(from), std::size_t(to - from), bytes);
    return DecodeCell(bytes);
}

// Paragraphs ------------------------------------------------------------------

Pos LongCellEditor::ParagraphCount() const {
    return std::max<Pos>(1, (Size() + kSegmentChars - 1) / kSegmentChars);
}

Pos LongCellEditor::ParagraphStart(Pos k) const {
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

Pos LongCellEditor::ParagraphOf(Pos pos) const {
    const Pos count = ParagraphCount();
    if (pos >= Size()) return count - 1;
    const Pos k = std::max<Pos>(0, pos / kSegmentChars);
    if (k + 1 < count && pos >= ParagraphStart(k + 1)) return k + 1;
    return k;
}

LongCellEditor::Paragraph& LongCellEditor::Laid(Pos k) const {
    auto found = layouts_.find(k);
    if (found != layouts_.end()) return *found->second;
    auto p = std::make_unique<Paragraph>();
    p->start = ParagraphStart(k);
    p->end = k + 1 < ParagraphCount() ? ParagraphStart(k + 1) : Size();
    std::string bytes;
    text_.Read(table::EditText::Pos(p->start), std::size_t(p->end - p->start), bytes);
    p->layout.setText(DecodeCell(bytes));
    p->layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p->layout.setTextOption(option);
    p->layout.setCacheEnabled(true);
    if (!preedit_.isEmpty() && ParagraphOf(cursor_) == k) {
        p->layout.setPreeditArea(int(cursor_ - p->start), preedit_);
    }
    const qreal width = TextWidth();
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

void LongCellEditor::ForgetLayouts(Pos fromParagraph) const {
    layouts_.erase(layouts_.lower_bound(fromParagraph), layouts_.end());
}

int LongCellEditor::TextWidth() const { return std::max(16, viewport()->width() - 2 * kMargin); }

// Where things are in view ----------------------------------------------------

int LongCellEditor::TopLine() const {
    return std::min(topLine_, Laid(topParagraph_).LineCount() - 1);
}

bool LongCellEditor::Origin(Pos k, QPointF& origin) const {
    if (k < topParagraph_) return false;
    const qreal height = viewport()->height();
    const Pos count = ParagraphCount();
    qreal y = 0;
    for (Pos j = topParagraph_; j < count; ++j) {
        const Paragraph& p = Laid(j);
        const qreal top = j == topParagraph_ ? p.LineTop(TopLine()) : 0;
        if (j == k) {
            origin = QPointF(kMargin, y - top);
            return true;
        }
        y += p.height - top;
        if (y >= height) return false;
    }
    return false;
}

LongCellEditor::Top LongCellEditor::TopFor(Pos k, int line, qreal height) const {
    // Up from (k, line) for as many lines as fit in `height` with it.
    qreal used = Laid(k).LineHeight(line);
    while (true) {
        Pos pk = k;
        int pl = line - 1;
        if (pl < 0) {
            if (k == 0) break;
            pk = k - 1;
            pl = Laid(pk).LineCount() - 1;
        }
        const qreal h = Laid(pk).LineHeight(pl);
        if (used + h > height) break;
        used += h;
        k = pk;
        line = pl;
    }
    return {k, line};
}

LongCellEditor::Top LongCellEditor::MaxTop() const {
    const Pos last = ParagraphCount() - 1;
    return TopFor(last, Laid(last).LineCount() - 1, viewport()->height());
}

LongCellEditor::Top LongCellEditor::ClampTop() {
    topParagraph_ = std::clamp<Pos>(topParagraph_, 0, ParagraphCount() - 1);
    topLine_ = std::max(0, TopLine());
    const Top most = MaxTop();
    if (Top(topParagraph_, topLine_) > most) std::tie(topParagraph_, topLine_) = most;
    return most;
}

int LongCellEditor::BarValue(Pos k, int line) const {
    return int(k * barUnit_ + Pos(line) * barUnit_ / Laid(k).LineCount());
}

void LongCellEditor::UpdateScrollBar() {
    const Top most = ClampTop();
    // The bar counts about a line a step: a paragraph gets as many steps as
    // it would have lines of average characters, so that the bar's length
    // never needs all paragraphs laid out.
    const qreal perLine =
        std::max(1.0, qreal(TextWidth()) / std::max(1, fontMetrics().averageCharWidth()));
    barUnit_ = std::clamp<Pos>(Pos(std::ceil(qreal(kSegmentChars) / perLine)), 1, 1000);
    QScrollBar* bar = verticalScrollBar();
    syncingBar_ = true;
    bar->setRange(0, BarValue(most.first, most.second));
    bar->setSingleStep(1);
    bar->setPageStep(std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing())));
    bar->setValue(BarValue(topParagraph_, TopLine()));
    syncingBar_ = false;
}

void LongCellEditor::scrollContentsBy(int, int) {
    if (syncingBar_) return;
    const int value = verticalScrollBar()->value();
    const Pos k = std::min<Pos>(value / barUnit_, ParagraphCount() - 1);
    const Pos within = value - k * barUnit_;
    topParagraph_ = k;
    topLine_ = int(within * Laid(k).LineCount() / barUnit_);
    ClampTop();
    viewport()->update();
}

void LongCellEditor::LineStep(int lines) {
    const Pos count = ParagraphCount();
    int line = TopLine();
    for (; lines > 0; --lines) {
        if (line + 1 < Laid(topParagraph_).LineCount()) {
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
            line = Laid(topParagraph_).LineCount() - 1;
        }
    }
    topLine_ = line;
    UpdateScrollBar();
    viewport()->update();
}

void LongCellEditor::ScrollToCursor() { ScrollToPosition(cursor_); }

void LongCellEditor::ScrollToPosition(Pos pos) {
    pos = std::clamp<Pos>(pos, 0, Size());
    const Pos k = ParagraphOf(pos);
    const Paragraph& p = Laid(k);
    const int line = p.LineOf(pos);
    if (Top(k, line) < Top(topParagraph_, TopLine())) {
        topParagraph_ = k;
        topLine_ = line;
    } else {
        QPointF origin;
        const bool inView =
            Origin(k, origin) &&
            origin.y() + p.LineTop(line) + p.LineHeight(line) <= viewport()->height();
        if (!inView) std::tie(topParagraph_, topLine_) = TopFor(k, line, viewport()->height());
    }
    UpdateScrollBar();
    viewport()->update();
}

QRect LongCellEditor::CharacterRect(Pos pos) const {
    if (pos < 0 || pos > Size()) return {};
    const Pos k = ParagraphOf(pos);
    QPointF origin;
    if (!Origin(k, origin)) return {};
    const Paragraph& p = Laid(k);
    const QTextLine line = p.layout.lineAt(p.LineOf(pos));
    if (!line.isValid()) return {};
    const int rel = int(pos - p.start);
    const qreal x = line.cursorToX(rel);
    const qreal next = rel < line.textStart() + line.textLength() ? line.cursorToX(rel + 1) : x;
    const QRectF r(origin.x() + std::min(x, next), origin.y() + line.y(), std::abs(next - x),
                   line.height());
    if (r.bottom() < 0 || r.top() >= viewport()->height()) return {};
    return r.toAlignedRect();
}

QRect LongCellEditor::CursorRect() const {
    const Pos k = ParagraphOf(cursor_);
    QPointF origin;
    if (!Origin(k, origin)) return {};
    const Paragraph& p = Laid(k);
    int rel = int(cursor_ - p.start);
    if (!preedit_.isEmpty()) rel += preeditCursor_;
    const QTextLine line = p.layout.lineForTextPosition(rel);
    if (!line.isValid()) return {};
    return QRectF(origin.x() + line.cursorToX(rel), origin.y() + line.y(), CursorWidth(),
                  line.height())
        .toAlignedRect();
}

int LongCellEditor::CursorWidth() const {
    return std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
}

Pos LongCellEditor::PositionAt(QPoint point) const {
    const Pos count = ParagraphCount();
    const qreal height = viewport()->height();
    qreal y = 0;
    const qreal wanted = std::max<qreal>(0, point.y());
    for (Pos j = topParagraph_; j < count; ++j) {
        const Paragraph& p = Laid(j);
        const int first = j == topParagraph_ ? TopLine() : 0;
        const qreal top = p.LineTop(first);
        const bool last = j + 1 == count || y + p.height - top >= height;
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

QList<LongCellEditor::ShownLine> LongCellEditor::ShownLines() const {
    QList<ShownLine> lines;
    const qreal height = viewport()->height();
    const Pos count = ParagraphCount();
    qreal y = 0;
    for (Pos k = topParagraph_; k < count && y < height; ++k) {
        const Paragraph& p = Laid(k);
        const int first = k == topParagraph_ ? TopLine() : 0;
        const qreal top = p.LineTop(first);
        for (int i = first; i < p.layout.lineCount() && y + p.LineTop(i) - top < height; ++i) {
            const QTextLine line = p.layout.lineAt(i);
            lines.append({p.start + line.textStart(),
                          p.layout.text().mid(line.textStart(), line.textLength())});
        }
        y += p.height - top;
    }
    return lines;
}

std::pair<Pos, Pos> LongCellEditor::LineAt(Pos pos) const {
    pos = std::clamp<Pos>(pos, 0, Size());
    const Paragraph& p = Laid(ParagraphOf(pos));
    const QTextLine line = p.layout.lineAt(p.LineOf(pos));
    if (!line.isValid()) return {p.start, p.end};
    return {p.start + line.textStart(), p.start + line.textStart() + line.textLength()};
}

Pos LongCellEditor::VerticalMove(Pos pos, int lines) const {
    Pos k = ParagraphOf(pos);
    const Paragraph* p = &Laid(k);
    int line = p->LineOf(pos);
    if (wantedX_ < 0) wantedX_ = int(p->layout.lineAt(line).cursorToX(int(pos - p->start)));
    for (; lines > 0; --lines) {
        if (line + 1 < p->LineCount()) {
            ++line;
        } else if (k + 1 < ParagraphCount()) {
            p = &Laid(++k);
            line = 0;
        } else {
            return Size();
        }
    }
    for (; lines < 0; ++lines) {
        if (line > 0) {
            --line;
        } else if (k > 0) {
            p = &Laid(--k);
            line = p->LineCount() - 1;
        } else {
            return 0;
        }
    }
    const QTextLine l = p->layout.lineAt(line);
    if (!l.isValid()) return p->start;
    // Past the end of a wrapped line Qt's own placement stops before the
    // space it was wrapped at, so the cursor stays on that line.
    return p->start + l.xToCursor(wantedX_);
}

Pos LongCellEditor::WordStart(Pos pos) const {
    const Pos from = std::max<Pos>(0, pos - kWordScan);
    std::string bytes;
    text_.Read(table::EditText::Pos(from), std::size_t(pos - from), bytes);
    Pos i = Pos(bytes.size());
    while (i > 0 && !IsWordByte(bytes[std::size_t(i - 1)])) --i;
    while (i > 0 && IsWordByte(bytes[std::size_t(i - 1)])) --i;
    return from + i;
}

Pos LongCellEditor::WordEnd(Pos pos) const {
    std::string bytes;
    text_.Read(table::EditText::Pos(pos), std::size_t(kWordScan), bytes);
    std::size_t i = 0;
    while (i < bytes.size() && IsWordByte(bytes[i])) ++i;
    while (i < bytes.size() && !IsWordByte(bytes[i])) ++i;
    return pos + Pos(i);
}

std::pair<Pos, Pos> LongCellEditor::WordAt(Pos pos) const {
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

// Changing the text and the cursor --------------------------------------------

void LongCellEditor::MoveTo(Pos pos, bool keepAnchor) {
    pos = std::clamp<Pos>(pos, 0, Size());
    const bool hadSelection = HasSelection();
    if (pos != cursor_) text_.EndTyping();
    cursor_ = pos;
    if (!keepAnchor) anchor_ = pos;
    wantedX_ = -1;
    ScrollToCursor();
    CursorMoved(hadSelection || HasSelection());
}

void LongCellEditor::CursorMoved(bool selectionChanged) {
    RestartBlink();
    viewport()->update();
    emit cursorPositionChanged();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, AccessibleOffset(cursor_));
        QAccessible::updateAccessibility(&moved);
        if (selectionChanged) {
            QAccessibleTextSelectionEvent selected(this, AccessibleOffset(SelectionStart()),
                                                   AccessibleOffset(SelectionEnd()));
            QAccessible::updateAccessibility(&selected);
        }
    }
}

void LongCellEditor::SetCursorPosition(Pos pos, bool keepAnchor) { MoveTo(pos, keepAnchor); }

void LongCellEditor::SetSelection(Pos anchor, Pos cursor) {
    anchor_ = std::clamp<Pos>(anchor, 0, Size());
    MoveTo(cursor, true);
}

void LongCellEditor::Replace(Pos from, Pos to, const std::string& bytes, bool typing) {
    const QString removed =
        RemovedByChange({table::EditText::Pos(from), table::EditText::Pos(to - from), 0});
    const bool hadSelection = HasSelection();
    const table::EditText::Change change =
        text_.Replace(table::EditText::Pos(from), table::EditText::Pos(to - from), bytes, typing);
    cursor_ = anchor_ = Pos(change.pos + change.inserted);
    Changed(change, removed, hadSelection);
}

void LongCellEditor::Changed(const table::EditText::Change& change, const QString& removed,
                             bool hadSelection) {
    const Pos pos = Pos(change.pos);
    // The change moves the starts of the paragraphs after `pos` only (see
    // ParagraphStart), but the last paragraph ends at the end of the text,
    // and an edit at the end that lies on a segment's bound changes which
    // paragraph is last: typing there starts a new one back at the space
    // before the bound, deleting back to it makes the one before end there.
    // So the paragraph of the byte before `pos` goes too, or it would show
    // the start of the next paragraph a second time, or lose it.
    ForgetLayouts(std::max<Pos>(0, pos - 1) / kSegmentChars);
    wantedX_ = -1;
    // A shorter text may have fewer paragraphs than the top one.
    topParagraph_ = std::min(topParagraph_, ParagraphCount() - 1);
    ScrollToCursor();
    emit contentsChanged(pos, Pos(change.removed), Pos(change.inserted));
    if (QAccessible::isActive()) {
        const int at = AccessibleOffset(pos);
        if (change.removed > 0) {
            QAccessibleTextRemoveEvent gone(this, at, removed);
            QAccessible::updateAccessibility(&gone);
        }
        if (change.inserted > 0) {
            QAccessibleTextInsertEvent came(
                this, at,
                TextRange(pos, pos + std::min<Pos>(Pos(change.inserted), kAccessibleChars)));
            QAccessible::updateAccessibility(&came);
        }
    }
    CursorMoved(hadSelection);
}

void LongCellEditor::InsertText(const QString& text, bool typing) {
    const ::CellText fitted = FitCellText(text);
    std::string bytes;
    if (EncodeCell(fitted.text, bytes) && (!bytes.empty() || HasSelection())) {
        Replace(SelectionStart(), SelectionEnd(), bytes, typing && !HasSelection());
    }
    if (!fitted.note.isEmpty()) emit noted(fitted.note);
}

void LongCellEditor::RemoveRange(Pos from, Pos to) {
    from = std::clamp<Pos>(from, 0, Size());
    to = std::clamp<Pos>(to, 0, Size());
    if (from > to) std::swap(from, to);
    if (from == to) return;
    Replace(from, to, std::string(), false);
}

void LongCellEditor::undo() { TakeStep(false); }

void LongCellEditor::redo() { TakeStep(true); }

void LongCellEditor::TakeStep(bool redo) {
    try {
        if (!(redo ? text_.CanRedo() : text_.CanUndo())) return;
        const QString removed = RemovedByChange(redo ? text_.NextRedo() : text_.NextUndo());
        const bool hadSelection = HasSelection();
        const table::EditText::Change change = redo ? text_.Redo() : text_.Undo();
        cursor_ = anchor_ = Pos(change.pos + change.inserted);
        Changed(change, removed, hadSelection);
    } catch (...) {
        ReportAfterEvent();
    }
}

QString LongCellEditor::RemovedByChange(const table::EditText::Change& change) const {
    if (!QAccessible::isActive() || change.removed == 0) return {};
    const Pos from = Pos(change.pos);
    return TextRange(from, from + std::min<Pos>(Pos(change.removed), kAccessibleChars));
}

// The slots are called from menus and shortcuts too, inside Qt's event
// loop, which nothing may throw through.
void LongCellEditor::copy() const {
    try {
        if (!HasSelection()) return;
        QGuiApplication::clipboard()->setText(TextRange(SelectionStart(), SelectionEnd()));
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::cut() {
    try {
        if (!HasSelection()) return;
        QGuiApplication::clipboard()->setText(TextRange(SelectionStart(), SelectionEnd()));
        RemoveRange(SelectionStart(), SelectionEnd());
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::paste() {
    try {
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty()) InsertText(text);
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::selectAll() {
    try {
        SetSelection(0, Size());
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::CopyToSelectionClipboard() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !HasSelection()) return;
    if (SelectionEnd() - SelectionStart() > kSelectionClipboardChars) return;
    clipboard->setText(TextRange(SelectionStart(), SelectionEnd()), QClipboard::Selection);
}

// Events ----------------------------------------------------------------------

namespace {

// The keys the editor acts on itself, before any shortcut of the window.
bool IsEditingKey(const QKeyEvent* e) {
    static const QKeySequence::StandardKey kKeys[] = {
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::SelectAll,
        QKeySequence::Delete,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine,
        QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
    };
    for (const QKeySequence::StandardKey key : kKeys) {
        if (e->matches(key)) return true;
    }
    switch (e->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            break;
    }
    return IsTyping(e);
}

}  // namespace

bool LongCellEditor::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && IsEditingKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

bool LongCellEditor::HandleKey(QKeyEvent* e) {
    const auto moveOrSelect = [&](QKeySequence::StandardKey move, QKeySequence::StandardKey select,
                                  const auto& where) {
        if (e->matches(move) || e->matches(select)) {
            MoveTo(where(), e->matches(select));
            return true;
        }
        return false;
    };
    const auto vertical = [&](QKeySequence::StandardKey move, QKeySequence::StandardKey select,
                              int lines, bool page) {
        if (!e->matches(move) && !e->matches(select)) return false;
        const Pos to = VerticalMove(cursor_, lines);
        const int keepX = wantedX_;  // Up and Down keep aiming at one column
        if (page) LineStep(lines);
        MoveTo(to, e->matches(select));
        wantedX_ = keepX;
        return true;
    };
    const int pageLines =
        std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()) - 1);

    // Enter ends the edit: the view's delegate takes the text in and closes
    // the editor; a cell holds no line break to type.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return true;
    if (e->matches(QKeySequence::Undo)) return undo(), true;
    if (e->matches(QKeySequence::Redo)) return redo(), true;
    if (e->matches(QKeySequence::Copy)) return copy(), true;
    if (e->matches(QKeySequence::Cut)) return cut(), true;
    if (e->matches(QKeySequence::Paste)) return paste(), true;
    if (e->matches(QKeySequence::SelectAll)) return selectAll(), true;
    // The deleting keys take the selection where there is one, else what
    // `range` gives around the cursor.
    const auto erase = [&](const auto& range) {
        if (HasSelection()) {
            RemoveRange(SelectionStart(), SelectionEnd());
        } else {
            const std::pair<Pos, Pos> r = range();
            RemoveRange(r.first, r.second);
        }
        return true;
    };
    if (e->matches(QKeySequence::DeleteStartOfWord)) {
        return erase([&] { return std::pair(WordStart(cursor_), cursor_); });
    }
    if (e->matches(QKeySequence::DeleteEndOfWord)) {
        return erase([&] { return std::pair(cursor_, WordEnd(cursor_)); });
    }
    if (e->matches(QKeySequence::Delete)) {
        return erase([&] { return std::pair(cursor_, cursor_ + 1); });
    }
    if (e->key() == Qt::Key_Backspace && !(e->modifiers() & Qt::ControlModifier)) {
        return erase([&] { return std::pair(cursor_ - 1, cursor_); });
    }
    // Left and Right without Shift first close a selection at its side.
    if (e->matches(QKeySequence::MoveToPreviousChar) && HasSelection()) {
        return MoveTo(SelectionStart(), false), true;
    }
    if (e->matches(QKeySequence::MoveToNextChar) && HasSelection()) {
        return MoveTo(SelectionEnd(), false), true;
    }
    if (moveOrSelect(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
                     [&] { return cursor_ - 1; }) ||
        moveOrSelect(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar,
                     [&] { return cursor_ + 1; }) ||
        moveOrSelect(QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
                     [&] { return WordStart(cursor_); }) ||
        moveOrSelect(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
                     [&] { return WordEnd(cursor_); }) ||
        moveOrSelect(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
                     [&] { return LineAt(cursor_).first; }) ||
        moveOrSelect(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
                     [&] { return LineEnd(cursor_); }) ||
        moveOrSelect(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
                     [] { return Pos(0); }) ||
        moveOrSelect(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
                     [&] { return Size(); }) ||
        vertical(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, -1, false) ||
        vertical(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, 1, false) ||
        vertical(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, -pageLines,
                 true) ||
        vertical(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, pageLines, true)) {
        if (e->modifiers() & Qt::ShiftModifier) CopyToSelectionClipboard();
        return true;
    }
    if (IsTyping(e)) {
        InsertText(e->text(), true);
        return true;
    }
    return false;
}

Pos LongCellEditor::LineEnd(Pos pos) const {
    const std::pair<Pos, Pos> line = LineAt(pos);
    // The end of a wrapped line is the start of the next one; End stays on
    // this line, before the space it was wrapped at.
    if (line.second < Size() && line.second > line.first &&
        text_.At(table::EditText::Pos(line.second - 1)) == ' ') {
        return line.second - 1;
    }
    return line.second;
}

void LongCellEditor::keyPressEvent(QKeyEvent* e) {
    try {
        if (HandleKey(e)) {
            e->accept();
        } else {
            e->ignore();  // Tab, Escape and the like are the view's
        }
    } catch (...) {
        e->accept();
        ReportAfterEvent();
    }
}

void LongCellEditor::inputMethodEvent(QInputMethodEvent* e) {
    try {
        if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
            if (e->replacementLength() > 0 && !HasSelection()) {
                const Pos from = cursor_ + e->replacementStart();
                anchor_ = std::clamp<Pos>(from, 0, Size());
                cursor_ = std::clamp<Pos>(from + e->replacementLength(), 0, Size());
            }
            InsertText(e->commitString(), true);
        }
        const Pos k = ParagraphOf(cursor_);
        if (preedit_ != e->preeditString()) {
            preedit_ = e->preeditString();
            layouts_.erase(k);
        }
        preeditCursor_ = int(preedit_.size());
        for (const QInputMethodEvent::Attribute& a : e->attributes()) {
            if (a.type == QInputMethodEvent::Cursor) preeditCursor_ = a.start;
        }
        viewport()->update();
        e->accept();
    } catch (...) {
        ReportAfterEvent();
    }
}

QVariant LongCellEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    try {
        // The surrounding text is the cursor's paragraph, looked for only
        // by the queries that need it.
        const auto paragraph = [this] {
            const Pos k = ParagraphOf(cursor_);
            return std::pair(ParagraphStart(k),
                             k + 1 < ParagraphCount() ? ParagraphStart(k + 1) : Size());
        };
        switch (query) {
            case Qt::ImEnabled:
                return true;
            case Qt::ImCursorRectangle:
                return CursorRect().translated(viewport()->pos());
            case Qt::ImFont:
                return font();
            case Qt::ImCursorPosition:
                return int(cursor_ - paragraph().first);
            case Qt::ImAnchorPosition:
                return int(std::clamp<Pos>(anchor_ - paragraph().first, 0, kSegmentChars * 2));
            case Qt::ImSurroundingText: {
                const std::pair<Pos, Pos> p = paragraph();
                return TextRange(p.first, p.second);
            }
            case Qt::ImCurrentSelection:
                return TextRange(SelectionStart(),
                                 std::min(SelectionEnd(), SelectionStart() + kAccessibleChars));
            case Qt::ImTextBeforeCursor:
                return TextRange(cursor_ - kAccessibleChars, cursor_);
            case Qt::ImTextAfterCursor:
                return TextRange(cursor_, cursor_ + kAccessibleChars);
            case Qt::ImHints:
                return int(Qt::ImhNone);
            default:
                return QAbstractScrollArea::inputMethodQuery(query);
        }
    } catch (...) {
        ReportAfterEvent();
        return {};
    }
}

void LongCellEditor::paintEvent(QPaintEvent* e) {
    try {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Text));
        const QRect clip = e->rect();
        const qreal height = viewport()->height();
        const Pos count = ParagraphCount();
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::HighlightedText));
        const bool showCursor = hasFocus() && cursorShown_;
        const Pos cursorParagraph = ParagraphOf(cursor_);
        qreal y = 0;
        Pos k = topParagraph_;
        for (; k < count && y < height; ++k) {
            const Paragraph& p = Laid(k);
            const qreal top = k == topParagraph_ ? p.LineTop(TopLine()) : 0;
            const QPointF origin(kMargin, y - top);
            QList<QTextLayout::FormatRange> ranges;
            const Pos a = std::max(SelectionStart(), p.start);
            const Pos b = std::min(SelectionEnd(), p.end);
            if (a < b) ranges.append({int(a - p.start), int(b - a), selected});
            // Lines scrolled above the view are left out by the clip.
            painter.save();
            painter.setClipRect(QRectF(0, y, viewport()->width(), height - y));
            p.layout.draw(&painter, origin, ranges, clip);
            if (showCursor && k == cursorParagraph) {
                const int rel = int(cursor_ - p.start) + (preedit_.isEmpty() ? 0 : preeditCursor_);
                p.layout.drawCursor(&painter, origin, rel, CursorWidth());
            }
            painter.restore();
            y += p.height - top;
        }
        // Layouts far from view go; those of the last paragraphs stay, for
        // the scroll bar's length.
        for (auto it = layouts_.begin(); it != layouts_.end();) {
            const Pos j = it->first;
            const bool keep =
                (j + 2 >= topParagraph_ && j <= k + 2) || j + 2 >= count || j == cursorParagraph;
            it = keep ? std::next(it) : layouts_.erase(it);
        }
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    try {
        // A cursor in view stays in view however the lines wrap anew.
        const bool cursorInView = laidWidth_ >= 0 && !CursorRect().isEmpty();
        if (laidWidth_ != TextWidth()) {
            laidWidth_ = TextWidth();
            ForgetLayouts(0);
        }
        if (cursorInView) {
            ScrollToCursor();
        } else {
            UpdateScrollBar();
        }
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        try {
            ForgetLayouts(0);
            UpdateScrollBar();
            viewport()->update();
        } catch (...) {
            ReportAfterEvent();
        }
    }
}

void LongCellEditor::wheelEvent(QWheelEvent* e) {
    try {
        wheelRest_ += e->angleDelta().y();
        const int notches = wheelRest_ / 120;
        wheelRest_ -= notches * 120;
        if (notches != 0) LineStep(-notches * QApplication::wheelScrollLines());
        e->accept();
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::mousePressEvent(QMouseEvent* e) {
    try {
        const Pos at = PositionAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton) {
            MoveTo(at, e->modifiers() & Qt::ShiftModifier);
            selecting_ = true;
        } else if (e->button() == Qt::MiddleButton &&
                   QGuiApplication::clipboard()->supportsSelection()) {
            MoveTo(at, false);
            const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
            if (!text.isEmpty()) InsertText(text);
        }
        e->accept();
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::mouseMoveEvent(QMouseEvent* e) {
    try {
        if (!selecting_ || !(e->buttons() & Qt::LeftButton)) return;
        QPoint at = e->position().toPoint();
        // Dragging past the edge scrolls a line a move.
        if (at.y() < 0) {
            LineStep(-1);
            at.setY(0);
        } else if (at.y() >= viewport()->height()) {
            LineStep(1);
            at.setY(viewport()->height() - 1);
        }
        MoveTo(PositionAt(at), true);
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::mouseReleaseEvent(QMouseEvent* e) {
    try {
        if (e->button() == Qt::LeftButton && selecting_) {
            selecting_ = false;
            CopyToSelectionClipboard();
        }
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::mouseDoubleClickEvent(QMouseEvent* e) {
    try {
        if (e->button() != Qt::LeftButton) return;
        const std::pair<Pos, Pos> word = WordAt(PositionAt(e->position().toPoint()));
        SetSelection(word.first, word.second);
        CopyToSelectionClipboard();
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::contextMenuEvent(QContextMenuEvent* e) {
    try {
        // Qt's own texts, so that the menu speaks the user's language as a
        // plain-text edit's would.
        const auto label = [](const char* text, QKeySequence::StandardKey key) {
            QString s = QCoreApplication::translate("QWidgetTextControl", text);
            const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
            if (!keys.isEmpty()) s += u'\t' + keys;
            return s;
        };
        QMenu menu(this);
        menu.addAction(label("&Undo", QKeySequence::Undo), this, &LongCellEditor::undo)
            ->setEnabled(text_.CanUndo());
        menu.addAction(label("&Redo", QKeySequence::Redo), this, &LongCellEditor::redo)
            ->setEnabled(text_.CanRedo());
        menu.addSeparator();
        menu.addAction(label("Cu&t", QKeySequence::Cut), this, &LongCellEditor::cut)
            ->setEnabled(HasSelection());
        menu.addAction(label("&Copy", QKeySequence::Copy), this, &LongCellEditor::copy)
            ->setEnabled(HasSelection());
        menu.addAction(label("&Paste", QKeySequence::Paste), this, &LongCellEditor::paste)
            ->setEnabled(QGuiApplication::clipboard()->mimeData() &&
                         QGuiApplication::clipboard()->mimeData()->hasText());
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"), this,
                       [this] {
                           try {
                               RemoveRange(SelectionStart(), SelectionEnd());
                           } catch (...) {
                               ReportAfterEvent();
                           }
                       })
            ->setEnabled(HasSelection());
        menu.addSeparator();
        menu.addAction(label("Select All", QKeySequence::SelectAll), this,
                       &LongCellEditor::selectAll)
            ->setEnabled(Size() > 0);
        menu.exec(e->globalPos());
        e->accept();
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    RestartBlink();
    viewport()->update();
}

void LongCellEditor::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    if (blinkTimer_) killTimer(blinkTimer_);
    blinkTimer_ = 0;
    viewport()->update();
}

void LongCellEditor::RestartBlink() {
    cursorShown_ = true;
    if (blinkTimer_) killTimer(blinkTimer_);
    blinkTimer_ = 0;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash >= 2) blinkTimer_ = startTimer(flash / 2);
}

void LongCellEditor::timerEvent(QTimerEvent* e) {
    if (e->timerId() != blinkTimer_) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    try {
        cursorShown_ = !cursorShown_;
        viewport()->update(CursorRect().adjusted(-1, 0, 1, 0));
    } catch (...) {
        ReportAfterEvent();
    }
}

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

#include "base/CellCodec.h"
#include "base/CellText.h"
#include "base/Messages.h"
#include "longcell/LongCellLayout.h"
#include "text/Cp1251.h"

namespace {

using Pos = LongCellEditor::Pos;

// Characters handed to screen readers with an edit, and to the selection
// clipboard of the X Window System with a selection: a selection of
// megabytes is copied only when the user asks for it.
constexpr Pos kAccessibleChars = 4096;
constexpr Pos kSelectionClipboardChars = 1024 * 1024;

// Printable text typed without Ctrl, which goes into the text.
bool IsTyping(const QKeyEvent* e) {
    const QString typed = e->text();
    return !typed.isEmpty() && typed[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
}

}  // namespace

LongCellEditor::LongCellEditor(QWidget* parent)
    : QAbstractScrollArea(parent), layout_(std::make_unique<LongCellLayout>(text_)) {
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
    wantedX_ = -1;
    preedit_.clear();
    layout_->Reset();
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

// The layout -----------------------------------------------------------------

LongCellLayout& LongCellEditor::Layout() const {
    // The view's size and font as they are now, as the layout always read
    // them; what it laid out before keeps the old ones until forgotten.
    layout_->SetView(font(), TextWidth(), viewport()->height());
    layout_->SetPreedit(cursor_, preedit_, preeditCursor_);
    return *layout_;
}

int LongCellEditor::LaidOutParagraphs() const { return layout_->LaidOutCount(); }

int LongCellEditor::TextWidth() const {
    return std::max(16, viewport()->width() - 2 * LongCellLayout::kMargin);
}

void LongCellEditor::UpdateScrollBar() {
    LongCellLayout& layout = Layout();
    const LongCellLayout::Top most = layout.ClampTop();
    layout.SetBarUnit(fontMetrics().averageCharWidth());
    QScrollBar* bar = verticalScrollBar();
    syncingBar_ = true;
    bar->setRange(0, layout.BarValue(most));
    bar->setSingleStep(1);
    bar->setPageStep(std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing())));
    bar->setValue(layout.BarValue(layout.TopOfView()));
    syncingBar_ = false;
}

void LongCellEditor::scrollContentsBy(int, int) {
    if (syncingBar_) return;
    Layout().ScrollToBarValue(verticalScrollBar()->value());
    viewport()->update();
}

void LongCellEditor::LineStep(int lines) {
    Layout().LineStep(lines);
    UpdateScrollBar();
    viewport()->update();
}

void LongCellEditor::ScrollToCursor() { ScrollToPosition(cursor_); }

void LongCellEditor::ScrollToPosition(Pos pos) {
    Layout().ScrollTo(pos);
    UpdateScrollBar();
    viewport()->update();
}

QRect LongCellEditor::CharacterRect(Pos pos) const { return Layout().CharacterRect(pos); }

QRect LongCellEditor::CursorRect() const { return Layout().CursorRect(cursor_, CursorWidth()); }

int LongCellEditor::CursorWidth() const {
    return std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
}

Pos LongCellEditor::PositionAt(QPoint point) const { return Layout().PositionAt(point); }

QList<LongCellEditor::ShownLine> LongCellEditor::ShownLines() const {
    return Layout().ShownLines();
}

std::pair<Pos, Pos> LongCellEditor::LineAt(Pos pos) const { return Layout().LineAt(pos); }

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
    UpdateAfterChange(change, removed, hadSelection);
}

void LongCellEditor::UpdateAfterChange(const table::EditText::Change& change,
                                       const QString& removed, bool hadSelection) {
    const Pos pos = Pos(change.pos);
    // The layouts the change moved go (see LongCellLayout::TextChanged).
    Layout().TextChanged(pos);
    wantedX_ = -1;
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
    if (!fitted.bytes.empty() || HasSelection()) {
        Replace(SelectionStart(), SelectionEnd(), fitted.bytes, typing && !HasSelection());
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
        UpdateAfterChange(change, removed, hadSelection);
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
        const Pos to = Layout().VerticalMove(cursor_, lines, wantedX_);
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
        return erase([&] { return std::pair(Layout().WordStart(cursor_), cursor_); });
    }
    if (e->matches(QKeySequence::DeleteEndOfWord)) {
        return erase([&] { return std::pair(cursor_, Layout().WordEnd(cursor_)); });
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
                     [&] { return Layout().WordStart(cursor_); }) ||
        moveOrSelect(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
                     [&] { return Layout().WordEnd(cursor_); }) ||
        moveOrSelect(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
                     [&] { return LineAt(cursor_).first; }) ||
        moveOrSelect(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
                     [&] { return Layout().LineEnd(cursor_); }) ||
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
        const Pos k = Layout().ParagraphOf(cursor_);
        if (preedit_ != e->preeditString()) {
            preedit_ = e->preeditString();
            layout_->ForgetParagraph(k);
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
            const LongCellLayout& layout = Layout();
            const Pos k = layout.ParagraphOf(cursor_);
            return std::pair(layout.ParagraphStart(k), layout.ParagraphEnd(k));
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
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::HighlightedText));
        const bool showCursor = hasFocus() && cursorShown_;
        const LongCellLayout& layout = Layout();
        const Pos cursorParagraph = layout.ParagraphOf(cursor_);
        const qreal height = viewport()->height();
        const std::vector<LongCellLayout::ShownParagraph> shown = layout.ShownParagraphs();
        for (const LongCellLayout::ShownParagraph& s : shown) {
            const LongCellLayout::Paragraph& p = *s.paragraph;
            QList<QTextLayout::FormatRange> ranges;
            const Pos a = std::max(SelectionStart(), p.start);
            const Pos b = std::min(SelectionEnd(), p.end);
            if (a < b) ranges.append({int(a - p.start), int(b - a), selected});
            // Lines scrolled above the view are left out by the clip.
            painter.save();
            painter.setClipRect(QRectF(0, s.clipTop, viewport()->width(), height - s.clipTop));
            p.layout.draw(&painter, s.origin, ranges, clip);
            if (showCursor && s.index == cursorParagraph) {
                const int rel = int(cursor_ - p.start) + (preedit_.isEmpty() ? 0 : preeditCursor_);
                p.layout.drawCursor(&painter, s.origin, rel, CursorWidth());
            }
            painter.restore();
        }
        // Layouts far from view go; those of the last paragraphs stay, for
        // the scroll bar's length.
        layout.ForgetLayoutsAwayFrom(shown.empty() ? layout.TopParagraph() : shown.back().index + 1,
                                     cursorParagraph);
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
            layout_->ForgetLayouts(0);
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
            layout_->ForgetLayouts(0);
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
        const std::pair<Pos, Pos> word = Layout().WordAt(PositionAt(e->position().toPoint()));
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

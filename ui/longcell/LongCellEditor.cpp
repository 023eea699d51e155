/*
 * Turns Qt's events into edits and moves of a long cell's text, and paints the paragraphs in view.
 * Keys, clicks and input methods reach the control, which changes the text and calls back through
 * TextChanging, TextChanged and CursorMoved; these bring the scroll bar, the picture, the signals
 * and the screen readers up to date. Layout(), View() and Control() first hand over the present
 * font, size and preedit text, so whatever depends on where lines fall goes through them and not
 * straight to the members.
 */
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
#include <algorithm>

#include "base/CellCodec.h"
#include "base/Messages.h"

namespace {

using Pos = LongCellEditor::Pos;

// Characters handed to screen readers with an edit, and to the selection
// clipboard of the X Window System with a selection: a selection of
// megabytes is copied only when the user asks for it.
constexpr Pos kAccessibleChars = 4096;
constexpr Pos kSelectionClipboardChars = 1024 * 1024;

}  // namespace

// Each part refers to those before it, so the class must declare text_, layout_, view_ and
// control_ in this order: members are built in the order of their declaration, not of this list.
LongCellEditor::LongCellEditor(QWidget* parent)
    : QAbstractScrollArea(parent),
      layout_(std::make_unique<LongCellLayout>(text_)),
      view_(std::make_unique<LongCellViewport>(*layout_)),
      control_(std::make_unique<LongCellControl>(text_, *layout_, *view_)) {
    // The control keeps a plain pointer to its listener; here the listener owns the control.
    control_->SetListener(this);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Lines wrap to TextWidth(), so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // paintEvent() draws only text, selection and cursor; the Base colour behind them comes from
    // this fill.
    viewport()->setAutoFillBackground(true);
}

LongCellEditor::~LongCellEditor() = default;

// The control tells nothing of a reset, so the bar, the repaint and the cursor's signal are seen
// to here. contentsChanged is not emitted. The text goes first, as the control starts anew over
// it.
void LongCellEditor::SetCellBytes(std::string_view bytes) {
    text_.Reset(bytes);
    control_->Reset();
    preedit_.clear();
    UpdateScrollBar();
    viewport()->update();
    emit cursorPositionChanged();
}

void LongCellEditor::Detach() { text_.Detach(); }

QString LongCellEditor::CellText() const { return TextRange(0, Size()); }

// Both ends are clipped, `to` after `from`, so callers may pass ends outside the text: in a text
// of 10 characters, 4 to 20 reads 4 to 10, and a range given backwards reads nothing.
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
    layout_->SetView(font(), TextWidth());
    // The preedit text is held apart from text_, so the layout learns of it only here.
    layout_->SetPreedit(preedit_, preeditCursor_);
    view_->SetView(viewport()->height(), fontMetrics().lineSpacing());
    return *layout_;
}

// The layout is brought up to date before the viewport that stands on it is used.
LongCellViewport& LongCellEditor::View() const {
    Layout();
    return *view_;
}

LongCellControl& LongCellEditor::Control() const {
    Layout();
    return *control_;
}

// Asks the layout as it is, without handing it the present font and size first.
int LongCellEditor::LaidOutParagraphs() const { return layout_->LaidOutCount(); }

// The margin is taken off both sides. The floor of 16 pixels keeps a width to wrap to even when
// the viewport is narrower than its margins.
int LongCellEditor::TextWidth() const {
    return std::max(16, viewport()->width() - 2 * LongCellLayout::kMargin);
}

// Makes the bar follow the view, never the reverse. It has to run after whatever changes the
// text's length, the lines or the top of the view.
void LongCellEditor::UpdateScrollBar() {
    LongCellViewport& view = View();
    const LongCellViewport::Top most = view.ClampTop();
    view.SetBarUnit(fontMetrics().averageCharWidth());
    QScrollBar* bar = verticalScrollBar();
    // Setting the range or the value can make Qt call scrollContentsBy(), which would scroll the
    // view to the bar's value while the bar is being set from the view. The flag stops that.
    syncingBar_ = true;
    bar->setRange(0, view.BarValue(most));
    bar->setSingleStep(1);
    bar->setPageStep(view.BarPageStep());
    // Set after the range, as a scroll bar clips its value to the range it has at the time.
    bar->setValue(view.BarValue(view.TopOfView()));
    syncingBar_ = false;
}

// The distances Qt passes are in the bar's units, not pixels, so they are left unused and the view
// is placed by the bar's value.
void LongCellEditor::scrollContentsBy(int, int) {
    if (syncingBar_) return;
    View().ScrollToBarValue(verticalScrollBar()->value());
    viewport()->update();
}

// Positive `lines` go down the text, negative ones up.
void LongCellEditor::LineStep(int lines) {
    View().LineStep(lines);
    UpdateScrollBar();
    viewport()->update();
}

void LongCellEditor::ScrollToCursor() { ScrollToPosition(CursorPosition()); }

void LongCellEditor::ScrollToPosition(Pos pos) {
    View().ScrollTo(pos);
    UpdateScrollBar();
    viewport()->update();
}

QRect LongCellEditor::CharacterRect(Pos pos) const { return View().CharacterRect(pos); }

// In the viewport's coordinates, as paintEvent() and timerEvent() need it.
QRect LongCellEditor::CursorRect() const {
    return View().CursorRect(CursorPosition(), CursorWidth());
}

// At least one pixel, so that a style answering 0 still leaves a cursor to see.
int LongCellEditor::CursorWidth() const {
    return std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this));
}

Pos LongCellEditor::PositionAt(QPoint point) const { return View().PositionAt(point); }

QList<LongCellEditor::ShownLine> LongCellEditor::ShownLines() const { return View().ShownLines(); }

std::pair<Pos, Pos> LongCellEditor::LineAt(Pos pos) const { return Layout().LineAt(pos); }

// Changing the text and the cursor --------------------------------------------

void LongCellEditor::SetCursorPosition(Pos pos, bool keepAnchor) {
    // Nothing is updated here or in the calls below: the control answers a move or an edit by
    // calling this editor back as its listener.
    Control().MoveTo(pos, keepAnchor);
}

void LongCellEditor::SetSelection(Pos anchor, Pos cursor) {
    Control().SetSelection(anchor, cursor);
}

void LongCellEditor::InsertText(const QString& text, bool typing) {
    Control().InsertText(text, typing);
}

void LongCellEditor::RemoveRange(Pos from, Pos to) { Control().RemoveRange(from, to); }

// Called by the control after a move, and after TextChanged() when an edit moved the cursor. The
// blink starts over so that the cursor shows at its new place at once.
void LongCellEditor::CursorMoved(bool selectionChanged) {
    UpdateScrollBar();
    RestartBlink();
    viewport()->update();
    emit cursorPositionChanged();
    // The offsets and events are worked out only while a screen reader or the like is listening.
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent moved(this, AccessibleOffset(CursorPosition()));
        QAccessible::updateAccessibility(&moved);
        if (selectionChanged) {
            QAccessibleTextSelectionEvent selected(this, AccessibleOffset(SelectionStart()),
                                                   AccessibleOffset(SelectionEnd()));
            QAccessible::updateAccessibility(&selected);
        }
    }
}

// The last moment when the removed text can still be read. Its first 4096 characters at most are
// kept for TextChanged(), so removing a million characters does not decode them all.
void LongCellEditor::TextChanging(const table::EditText::Change& change) {
    removedForReaders_.clear();
    if (!QAccessible::isActive() || change.removed == 0) return;
    const Pos from = Pos(change.pos);
    removedForReaders_ =
        TextRange(from, from + std::min<Pos>(Pos(change.removed), kAccessibleChars));
}

// Runs once the text is changed: what was inserted is read from the text now, what was removed
// comes from the copy TextChanging() kept.
void LongCellEditor::TextChanged(const table::EditText::Change& change) {
    UpdateScrollBar();
    viewport()->update();
    const Pos pos = Pos(change.pos);
    emit contentsChanged(pos, Pos(change.removed), Pos(change.inserted));
    if (QAccessible::isActive()) {
        const int at = AccessibleOffset(pos);
        // A replacement is told as two events at the same offset, the removal first, so that a
        // reader following along ends with the same text.
        if (change.removed > 0) {
            QAccessibleTextRemoveEvent gone(this, at, removedForReaders_);
            QAccessible::updateAccessibility(&gone);
        }
        if (change.inserted > 0) {
            QAccessibleTextInsertEvent came(
                this, at,
                TextRange(pos, pos + std::min<Pos>(Pos(change.inserted), kAccessibleChars)));
            QAccessible::updateAccessibility(&came);
        }
    }
    removedForReaders_.clear();
}

void LongCellEditor::Noted(const QString& note) { emit noted(note); }

// The slots are called from menus and shortcuts too, inside Qt's event
// loop, which nothing may throw through.
void LongCellEditor::undo() {
    try {
        Control().Undo();
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::redo() {
    try {
        Control().Redo();
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::copy() const {
    try {
        // Without a selection the clipboard keeps what it had.
        if (!HasSelection()) return;
        QGuiApplication::clipboard()->setText(TextRange(SelectionStart(), SelectionEnd()));
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::cut() {
    try {
        if (!HasSelection()) return;
        // Copied before it is removed: if copying throws, the text is still whole.
        QGuiApplication::clipboard()->setText(TextRange(SelectionStart(), SelectionEnd()));
        RemoveRange(SelectionStart(), SelectionEnd());
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::paste() {
    try {
        const QString text = QGuiApplication::clipboard()->text();
        // An empty clipboard leaves the selection alone, where inserting nothing would put nothing
        // in its place.
        if (!text.isEmpty()) InsertText(text);
    } catch (...) {
        ReportAfterEvent();
    }
}

void LongCellEditor::selectAll() {
    try {
        Control().SelectAll();
    } catch (...) {
        ReportAfterEvent();
    }
}

// Does nothing where the platform has no selection clipboard. Called when a selection is finished,
// by mouse or by a Shift move, and not at each step of a drag.
void LongCellEditor::CopyToSelectionClipboard() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !HasSelection()) return;
    // A selection of exactly 1048576 characters is still copied; a longer one leaves the selection
    // clipboard as it was.
    if (SelectionEnd() - SelectionStart() > kSelectionClipboardChars) return;
    clipboard->setText(TextRange(SelectionStart(), SelectionEnd()), QClipboard::Selection);
}

// Events ----------------------------------------------------------------------

bool LongCellEditor::event(QEvent* e) {
    // The editing keys are the editor's, before any shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride &&
        LongCellControl::IsEditingKey(*static_cast<QKeyEvent*>(e))) {
        // Accepting the override makes Qt send the key on as a plain key press instead of setting
        // off a shortcut.
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

// False means the key is not the editor's, and keyPressEvent() then lets it go on to the parent.
bool LongCellEditor::HandleKey(QKeyEvent* e) {
    using Kind = LongCellControl::Operation::Kind;
    const LongCellControl::Operation operation = LongCellControl::ForKey(*e);
    switch (operation.kind) {
        case Kind::kNone:
            return false;
        case Kind::kCopy:
            copy();
            return true;
        case Kind::kCut:
            cut();
            return true;
        case Kind::kPaste:
            paste();
            return true;
        default:
            // The kinds that Do() leaves to its owner were taken above, so its answer is not
            // looked at.
            Control().Do(operation);
            break;
    }
    // Selecting by keyboard fills the selection clipboard as selecting by mouse does.
    if (operation.kind == Kind::kMove && (e->modifiers() & Qt::ShiftModifier)) {
        CopyToSelectionClipboard();
    }
    return true;
}

void LongCellEditor::keyPressEvent(QKeyEvent* e) {
    try {
        if (HandleKey(e)) {
            e->accept();
        } else {
            e->ignore();  // Tab, Escape and the like are the view's
        }
    } catch (...) {
        // A key that failed halfway is still used up, so the parent does not act on it as well.
        e->accept();
        ReportAfterEvent();
    }
}

// One event may both commit text and set a new preedit. The commit goes first, because it moves
// the cursor the preedit is shown at.
void LongCellEditor::inputMethodEvent(QInputMethodEvent* e) {
    try {
        if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
            // The start is counted from the cursor: with the cursor at 20, a start of -3 and a
            // length of 3 select 17 to 20, which the insertion then replaces. A selection of the
            // user's own takes precedence over that range.
            if (e->replacementLength() > 0 && !HasSelection()) {
                const Pos from = CursorPosition() + e->replacementStart();
                Control().SelectForReplacement(from, from + e->replacementLength());
            }
            InsertText(e->commitString(), true);
        }
        // Looked up after the commit, which may have put the cursor in another paragraph.
        const Pos k = Layout().ParagraphOf(CursorPosition());
        if (preedit_ != e->preeditString()) {
            preedit_ = e->preeditString();
            // Only the cursor's paragraph shows the preedit, so the other layouts are kept.
            layout_->ForgetParagraph(k);
        }
        // The cursor stands at the end of the preedit unless the input method names a place: in a
        // preedit of 5 characters it is 5, or 2 when the attribute says 2.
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
            const Pos k = layout.ParagraphOf(CursorPosition());
            return std::pair(layout.ParagraphStart(k), layout.ParagraphEnd(k));
        };
        switch (query) {
            case Qt::ImEnabled:
                return true;
            case Qt::ImCursorRectangle:
                // Qt expects the widget's coordinates here, while CursorRect() is in the
                // viewport's.
                return CursorRect().translated(viewport()->pos());
            case Qt::ImFont:
                return font();
            case Qt::ImCursorPosition:
                // Counted within the text given for ImSurroundingText: in a paragraph starting at
                // 5000, a cursor at 5012 is 12.
                return int(CursorPosition() - paragraph().first);
            case Qt::ImAnchorPosition:
                // The anchor may lie in another paragraph, far from the cursor, so its distance is
                // clipped: an anchor before the paragraph gives 0. The upper bound also keeps the
                // value within an int.
                return int(std::clamp<Pos>(Anchor() - paragraph().first, 0, kSegmentChars * 2));
            case Qt::ImSurroundingText: {
                const std::pair<Pos, Pos> p = paragraph();
                return TextRange(p.first, p.second);
            }
            case Qt::ImCurrentSelection:
                // Cut to 4096 characters, so that a query does not decode a selection of
                // megabytes.
                return TextRange(SelectionStart(),
                                 std::min(SelectionEnd(), SelectionStart() + kAccessibleChars));
            case Qt::ImTextBeforeCursor:
                // May start below 0, which TextRange() clips: a cursor at 100 gives characters 0
                // to 100.
                return TextRange(CursorPosition() - kAccessibleChars, CursorPosition());
            case Qt::ImTextAfterCursor:
                return TextRange(CursorPosition(), CursorPosition() + kAccessibleChars);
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
        // The blink and the focus both have a say; without focus no cursor is drawn.
        const bool showCursor = hasFocus() && cursorShown_;
        const LongCellViewport& view = View();
        // View() has just brought the layout up to date, so it is used directly from here on.
        const LongCellLayout& layout = *layout_;
        const Pos cursor = CursorPosition();
        const Pos cursorParagraph = layout.ParagraphOf(cursor);
        const qreal height = viewport()->height();
        // These entries point at paragraphs held by the layout, so layouts may be forgotten only
        // after the loop. The range kept then ends one past the last shown: paragraphs 7 to 9 are
        // passed as 7 and 10.
        const std::vector<LongCellViewport::ShownParagraph> shown = view.ShownParagraphs();
        for (const LongCellViewport::ShownParagraph& s : shown) {
            const LongCellLayout::Paragraph& p = *s.paragraph;
            QList<QTextLayout::FormatRange> ranges;
            const Pos a = std::max(SelectionStart(), p.start);
            const Pos b = std::min(SelectionEnd(), p.end);
            // The part of the selection inside this paragraph, counted from its start: a selection
            // of 110 to 250 over a paragraph of 100 to 140 gives start 10, length 30. Where they
            // do not overlap, a is not below b and nothing is marked.
            if (a < b) ranges.append({int(a - p.start), int(b - a), selected});
            // Lines scrolled above the view are left out by the clip.
            painter.save();
            painter.setClipRect(QRectF(0, s.clipTop, viewport()->width(), height - s.clipTop));
            p.layout.draw(&painter, s.origin, ranges, clip);
            if (showCursor && s.index == cursorParagraph) {
                // The cursor's position in the text does not count the preedit, so the shift moves
                // the drawn cursor to its place within it.
                const int rel = int(cursor - p.start) + layout.PreeditShift();
                p.layout.drawCursor(&painter, s.origin, rel, CursorWidth());
            }
            painter.restore();
        }
        // Layouts far from view go; those of the last paragraphs stay, for
        // the scroll bar's length.
        layout.ForgetLayoutsAwayFrom(view.TopParagraph(),
                                     shown.empty() ? view.TopParagraph() : shown.back().index + 1,
                                     cursorParagraph);
    } catch (...) {
        ReportAfterEvent();
    }
}

// laidWidth_ is negative until the first resize, when there is no earlier view whose cursor could
// be kept.
void LongCellEditor::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    try {
        // A cursor in view stays in view however the lines wrap anew.
        const bool cursorInView = laidWidth_ >= 0 && !CursorRect().isEmpty();
        // Only a new width wraps lines differently; a change of height alone keeps the layouts.
        // They are dropped after the cursor's rectangle was asked for above, since that question
        // is about the lines as they were.
        if (laidWidth_ != TextWidth()) {
            laidWidth_ = TextWidth();
            layout_->ForgetLayouts(0);
        }
        if (cursorInView) {
            // This sets the scroll bar too, so each branch does so once.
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
            // Laid out paragraphs keep the font they were made with until forgotten.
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
        // Qt counts 120 for one notch, and fine wheels and touchpads send less at a time. The rest
        // is carried over: three events of 50 make 150, which is one notch with 30 left.
        wheelRest_ += e->angleDelta().y();
        const int notches = wheelRest_ / 120;
        wheelRest_ -= notches * 120;
        // A positive turn is away from the user and goes up the text, hence the sign: one notch at
        // 3 lines a notch is LineStep(-3).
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
            // Shift keeps the anchor, so the click extends the selection.
            Control().MoveTo(at, e->modifiers() & Qt::ShiftModifier);
            selecting_ = true;
        } else if (e->button() == Qt::MiddleButton &&
                   QGuiApplication::clipboard()->supportsSelection()) {
            // Dropping the selection first makes the text go in where the click was, instead of
            // replacing what was selected.
            Control().MoveTo(at, false);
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
        // Only a drag begun by a left press in this editor selects.
        if (!selecting_ || !(e->buttons() & Qt::LeftButton)) return;
        QPoint at = e->position().toPoint();
        // Dragging past the edge scrolls a line a move.
        if (at.y() < 0) {
            LineStep(-1);
            at.setY(0);
        } else if (at.y() >= viewport()->height()) {
            LineStep(1);
            // Brought back to the last row of pixels, so that the position comes from the line now
            // at the edge: in a view 300 high, 340 becomes 299.
            at.setY(viewport()->height() - 1);
        }
        Control().MoveTo(PositionAt(at), true);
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
        // selecting_ is not set here, so the release that follows copies nothing; the copy is made
        // right below.
        Control().SelectWordAt(PositionAt(e->position().toPoint()));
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
            // A menu shows what follows a tab as the shortcut's text; the action itself gets no
            // shortcut by it.
            if (!keys.isEmpty()) s += u'\t' + keys;
            return s;
        };
        QMenu menu(this);
        menu.addAction(label("&Undo", QKeySequence::Undo), this, &LongCellEditor::undo)
            ->setEnabled(control_->CanUndo());
        menu.addAction(label("&Redo", QKeySequence::Redo), this, &LongCellEditor::redo)
            ->setEnabled(control_->CanRedo());
        menu.addSeparator();
        menu.addAction(label("Cu&t", QKeySequence::Cut), this, &LongCellEditor::cut)
            ->setEnabled(HasSelection());
        menu.addAction(label("&Copy", QKeySequence::Copy), this, &LongCellEditor::copy)
            ->setEnabled(HasSelection());
        // The clipboard may have no data object at all, so that is asked before its text.
        menu.addAction(label("&Paste", QKeySequence::Paste), this, &LongCellEditor::paste)
            ->setEnabled(QGuiApplication::clipboard()->mimeData() &&
                         QGuiApplication::clipboard()->mimeData()->hasText());
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"), this,
                       [this] {
                           // This runs inside the event loop of the menu, so the try block around
                           // exec() cannot be relied on to catch what it throws.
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
        // Returns only when the menu is closed, so the menu can live on the stack.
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
    // No blinking without focus; the repaint below then takes the cursor away.
    if (blinkTimer_) killTimer(blinkTimer_);
    blinkTimer_ = 0;
    viewport()->update();
}

// Starts with the cursor shown, and replaces any running timer so that there is never more than
// one.
void LongCellEditor::RestartBlink() {
    cursorShown_ = true;
    if (blinkTimer_) killTimer(blinkTimer_);
    blinkTimer_ = 0;
    const int flash = QApplication::cursorFlashTime();
    // The flash time is a whole cycle, shown and hidden, so 1000 ms switches the cursor every 500.
    // Zero or less means no blinking, and 1 would halve to a timer of 0 that fires without pause.
    if (hasFocus() && flash >= 2) blinkTimer_ = startTimer(flash / 2);
}

void LongCellEditor::timerEvent(QTimerEvent* e) {
    // Other timers belong to the base class. A blinkTimer_ of 0 matches none, as Qt gives running
    // timers ids above 0.
    if (e->timerId() != blinkTimer_) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    try {
        cursorShown_ = !cursorShown_;
        // Only the cursor's own place is repainted, with a pixel to spare on either side.
        viewport()->update(CursorRect().adjusted(-1, 0, 1, 0));
    } catch (...) {
        ReportAfterEvent();
    }
}

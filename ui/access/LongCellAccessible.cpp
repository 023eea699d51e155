#include "access/LongCellAccessible.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>

#include "base/Messages.h"
#include "longcell/LongCellEditor.h"

namespace {

using Pos = LongCellEditor::Pos;

// Characters on each side of an offset among which its character, word or
// sentence is looked for: a word or a sentence longer than this is cut at
// the window's edge, which only a text with no spaces for pages comes to.
constexpr Pos kBoundaryWindow = 4096;
// A screen reader's paragraphs: the cell is one paragraph of any length, so
// it is read in pieces of about kPieceChars characters, each ending after a
// space found within kPieceSlack characters before its nominal end, so that
// a word is not split where it can be helped.
constexpr Pos kPieceSlack = 1024;
constexpr Pos kPieceChars = kAccessibleTextChars - kPieceSlack;

// Runs a screen reader's request. It comes from the platform's bridge inside
// Qt's event loop, where nothing may throw: a failure (memory running out
// while a piece of text is read or changed) is reported after the event, and
// the answer is made of `failed` (a default one without).
template <typename Work, typename... Failed>
auto Guarded(Work&& work, Failed... failed) noexcept -> std::invoke_result_t<Work> {
    try {
        return work();
    } catch (...) {
        ReportAfterEvent();
        return std::invoke_result_t<Work>(failed...);
    }
}

// A window of the text seen as a whole small text, so that Qt's own rules for
// characters, words and sentences, which read the whole text they are given,
// apply to it unchanged. Those rules ask only for its text and length.
class WindowText : public QAccessibleTextInterface {
  public:
    explicit WindowText(QString text) : text_(std::move(text)) {}

    QString text(int start, int end) const override { return text_.mid(start, end - start); }
    int characterCount() const override { return int(text_.size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  private:
    QString text_;
};

// Which item a boundary query asks for, relative to the one at its offset.
enum class Which { Before, At, After };

// The editor as an editable multi-line text, as Qt's own plain text editor
// is one, but never handing out more than kAccessibleTextChars characters.
class LongCellAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
  public:
    explicit LongCellAccessible(LongCellEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {}

    // The value is the start of the text, as much as text() gives at once.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return text(0, characterCount());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // Text.
    int characterCount() const override {
        return LongCellEditor::AccessibleOffset(Editor()->Size());
    }
    // At most kAccessibleTextChars characters from `start`: a reader asking
    // for more gets the first of them and asks again from where they end.
    QString text(int start, int end) const override {
        const int count = characterCount();
        start = std::clamp(start, 0, count);
        end = end < 0 ? count : std::min(end, count);
        if (end <= start) return {};
        return Guarded([&] {
            return Editor()->TextRange(start,
                                       std::min<Pos>(end, Pos(start) + kAccessibleTextChars));
        });
    }
    int cursorPosition() const override {
        return LongCellEditor::AccessibleOffset(Editor()->CursorPosition());
    }
    void setCursorPosition(int position) override { MoveCursor(Clip(position)); }
    int selectionCount() const override { return Editor()->HasSelection() ? 1 : 0; }
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !Editor()->HasSelection()) return;
        *start = LongCellEditor::AccessibleOffset(Editor()->SelectionStart());
        *end = LongCellEditor::AccessibleOffset(Editor()->SelectionEnd());
    }
    // The editor has one selection: adding one replaces it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) MoveCursor(Editor()->CursorPosition());
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        Guarded([&] { return Editor()->SetSelection(Clip(start), Clip(end)); });
    }
    QRect characterRect(int offset) const override {
        const QRect r = Guarded([&] { return Editor()->CharacterRect(Clip(offset)); });
        if (r.isEmpty()) return {};
        return QRect(Editor()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    // -1 off the text's view, as no character is there.
    int offsetAtPoint(const QPoint& point) const override {
        const QWidget* viewport = Editor()->viewport();
        const QPoint p = viewport->mapFromGlobal(point);
        if (!viewport->rect().contains(p)) return -1;
        const Pos pos = Guarded([&] { return Editor()->PositionAt(p); }, Pos(-1));
        return pos > INT_MAX ? -1 : int(pos);
    }
    // Brings the substring's start into view; the user's cursor stays.
    void scrollToSubstring(int start, int) override { Editor()->ScrollToPosition(Clip(start)); }
    // The text is plain: one run of no attributes from start to end.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        return Item(Which::Before, offset, type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        return Item(Which::At, offset, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        return Item(Which::After, offset, type, start, end);
    }

    // Editable text. Edits go through the editor, as typing does: they are
    // fitted to what a cell holds, noted and undone like any other, and the
    // user's cursor and selection stay with the text they were on.
    void deleteText(int start, int end) override { Edit(start, end, nullptr); }
    void insertText(int offset, const QString& text) override { Edit(offset, offset, &text); }
    void replaceText(int start, int end, const QString& text) override { Edit(start, end, &text); }

  private:
    LongCellEditor* Editor() const { return static_cast<LongCellEditor*>(widget()); }
    Pos Clip(int offset) const { return std::clamp<Pos>(offset, 0, Editor()->Size()); }

    void MoveCursor(Pos pos) {
        Guarded([&] { return Editor()->SetCursorPosition(pos); });
    }

    QString Item(Which which, int offset, QAccessible::TextBoundaryType type, int* start,
                 int* end) const {
        *start = *end = -1;
        QString item = Guarded([&] { return FindItem(which, offset, type, start, end); });
        if (item.isEmpty()) *start = *end = -1;
        return item;
    }
    QString FindItem(Which which, int offset, QAccessible::TextBoundaryType type, int* start,
                     int* end) const {
        const int count = characterCount();
        if (offset == -2) offset = cursorPosition();
        if (offset == -1) offset = count;
        if (count == 0 || offset < 0 || offset > count) return {};
        switch (type) {
            case QAccessible::CharBoundary:
            case QAccessible::WordBoundary:
            case QAccessible::SentenceBoundary:
                return InWindow(which, offset, type, start, end);
            case QAccessible::LineBoundary:
                return Line(which, offset, start, end);
            case QAccessible::ParagraphBoundary:
                return Piece(which, offset, start, end);
            case QAccessible::NoBoundary:
                // The whole text, as far as it is given at once; nothing is
                // before or after it.
                if (which != Which::At) return {};
                return Piece(which, offset, start, end);
        }
        return {};
    }

    // Qt's rules for a small text, over the window around `offset`.
    QString InWindow(Which which, int offset, QAccessible::TextBoundaryType type, int* start,
                     int* end) const {
        const Pos from = std::max<Pos>(0, offset - kBoundaryWindow);
        const Pos to = std::min<Pos>(characterCount(), offset + kBoundaryWindow);
        const WindowText window(Editor()->TextRange(from, to));
        int at = int(offset - from);
        // At the very end Qt's rules for a word or a sentence look past it
        // for ever; the item there is the last one, as a text editor has it.
        if (which == Which::At && type != QAccessible::CharBoundary && offset == to) --at;
        QString item;
        switch (which) {
            case Which::Before:
                item = window.textBeforeOffset(at, type, start, end);
                break;
            case Which::At:
                item = window.textAtOffset(at, type, start, end);
                break;
            case Which::After:
                item = window.textAfterOffset(at, type, start, end);
                break;
        }
        // Where there is no such item Qt may leave one end set; neither is.
        if (item.isEmpty()) {
            *start = *end = -1;
            return {};
        }
        *start += int(from);
        *end += int(from);
        return item;
    }

    // The shown lines, as the editor wraps them.
    QString Line(Which which, int offset, int* start, int* end) const {
        const Pos count = characterCount();
        std::pair<Pos, Pos> line = Editor()->LineAt(offset);
        if (which == Which::Before) {
            if (line.first <= 0) return {};
            line = Editor()->LineAt(line.first - 1);
        } else if (which == Which::After) {
            if (line.second >= count) return {};
            line = Editor()->LineAt(line.second);
        }
        return Range(line.first, std::min(line.second, count), start, end);
    }

    // The reader's paragraph holding `offset`, or the one before or after it.
    QString Piece(Which which, int offset, int* start, int* end) const {
        const Pos count = characterCount();
        // The piece holding the last character when at the end.
        const Pos pos = std::min<Pos>(offset, count - 1);
        Pos k = pos / kPieceChars;
        if (pos >= PieceStart(k + 1)) ++k;
        if (which == Which::Before) {
            if (k == 0) return {};
            --k;
        } else if (which == Which::After) {
            ++k;
            if (PieceStart(k) >= count) return {};
        }
        return Range(PieceStart(k), PieceStart(k + 1), start, end);
    }
    // Where piece `k` starts: just after the last space before its nominal
    // start, if one is near.
    Pos PieceStart(Pos k) const {
        const Pos count = characterCount();
        const Pos nominal = k * kPieceChars;
        if (k <= 0) return 0;
        if (nominal >= count) return count;
        const Pos from = nominal - kPieceSlack;
        const QString before = Editor()->TextRange(from, nominal);
        const qsizetype space =
            std::max(before.lastIndexOf(QLatin1Char(' ')), before.lastIndexOf(QLatin1Char('\t')));
        return space < 0 ? nominal : from + space + 1;
    }

    QString Range(Pos from, Pos to, int* start, int* end) const {
        to = std::min(to, from + kAccessibleTextChars);
        *start = LongCellEditor::AccessibleOffset(from);
        *end = LongCellEditor::AccessibleOffset(to);
        return Editor()->TextRange(from, to);
    }

    void Edit(int startOffset, int endOffset, const QString* text) {
        Guarded([&] { return Change(startOffset, endOffset, text); });
    }
    void Change(int startOffset, int endOffset, const QString* text) {
        LongCellEditor* e = Editor();
        const Pos from = Clip(std::min(startOffset, endOffset));
        const Pos to = Clip(std::max(startOffset, endOffset));
        const Pos size = e->Size();
        const Pos anchor = e->Anchor();
        const Pos cursor = e->CursorPosition();
        if (text) {
            e->SetSelection(from, to);
            e->InsertText(*text);
        } else {
            if (from == to) return;
            e->RemoveRange(from, to);
        }
        const Pos inserted = e->Size() - size + (to - from);
        // A position in what was replaced goes to the end of what came in.
        const auto moved = [&](Pos p) {
            if (p < from) return p;
            if (p >= to) return p - (to - from) + inserted;
            return from + inserted;
        };
        e->SetSelection(moved(anchor), moved(cursor));
    }
};

QAccessibleInterface* LongCellAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("LongCellEditor") && object->isWidgetType()) {
        return new LongCellAccessible(static_cast<LongCellEditor*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallLongCellAccessibility() { QAccessible::installFactory(LongCellAccessibleFactory); }

// The editor of a long cell: it edits the cell's Windows-1251 bytes where
// they lie and lays out only the lines in view, so that a cell of any length
// opens at once and costs nothing while it waits.
#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "longcell/LongCellControl.h"
#include "longcell/LongCellLayout.h"
#include "longcell/LongCellViewport.h"
#include "text/EditText.h"

// A plain-text editor of one cell's text, which holds no line break: the
// widget of a LongCellControl, which edits and moves the cursor. Here are the
// events, the clipboard, the input method, the menu and painting; where the
// text lies on screen is its LongCellViewport's, which shows it in
// paragraphs laid out only while they are in view.
class LongCellEditor : public QAbstractScrollArea, private LongCellControl::Listener {
    Q_OBJECT

  public:
    // A position in the cell's text, in characters (one byte each).
    using Pos = LongCellLayout::Pos;
    // Characters of one shown paragraph, at most half again as many.
    static constexpr Pos kSegmentChars = LongCellLayout::kSegmentChars;
    // A position as Qt's accessibility offsets take it, which are int: what
    // lies past INT_MAX has none and gets INT_MAX.
    static int AccessibleOffset(Pos pos) { return int(std::clamp<Pos>(pos, 0, INT_MAX)); }

    // An empty editor owned by `parent`.
    explicit LongCellEditor(QWidget* parent = nullptr);
    ~LongCellEditor() override;

    // Shows a cell's Windows-1251 bytes, the cursor at the start, with no
    // history. The bytes are not copied: they must stay as they are until the
    // next SetCellBytes or Detach, or until the editor is gone.
    void SetCellBytes(std::string_view bytes);
    // Copies the cell's bytes into the editor's own storage, so that the
    // table may change under it. Throws std::bad_alloc.
    void Detach();
    // The cell's bytes as edited. Throws std::bad_alloc.
    std::string CellBytes() const { return text_.ToString(); }
    // The cell's text as edited.
    QString CellText() const;
    // Whether the text differs from what was shown.
    bool IsModified() const { return text_.Modified(); }
    // Length of the text in characters.
    Pos Size() const { return Pos(text_.Size()); }
    // The characters from `from` to `to`, clipped to the text.
    QString TextRange(Pos from, Pos to) const;

    // Where the cursor is; the selection runs from Anchor() to it.
    Pos CursorPosition() const { return control_->Cursor(); }
    // The other end of the selection; the cursor itself when none.
    Pos Anchor() const { return control_->Anchor(); }
    // Whether some text is selected.
    bool HasSelection() const { return control_->HasSelection(); }
    // The selection's start and end.
    Pos SelectionStart() const { return control_->SelectionStart(); }
    Pos SelectionEnd() const { return control_->SelectionEnd(); }
    // Moves the cursor (clipped to the text), keeping the anchor or not, and
    // scrolls it into view.
    void SetCursorPosition(Pos pos, bool keepAnchor = false);
    // Selects from `anchor` to `cursor`.
    void SetSelection(Pos anchor, Pos cursor);
    // Puts `text`, fitted to what a cell can hold, in place of the selection,
    // as typing when `typing`; a note says what was changed or left out.
    void InsertText(const QString& text, bool typing = false);
    // Deletes the characters from `from` to `to`.
    void RemoveRange(Pos from, Pos to);

    // The shown line (wrapped at the editor's width) holding `pos`: its
    // start and end.
    std::pair<Pos, Pos> LineAt(Pos pos) const;
    // The character at `pos` in viewport coordinates; empty when it is not in
    // view.
    QRect CharacterRect(Pos pos) const;
    // The cursor's rectangle in viewport coordinates.
    QRect CursorRect() const;
    // Scrolls the least that brings `pos` into view; the cursor stays.
    void ScrollToPosition(Pos pos);
    // The position nearest to a viewport point.
    Pos PositionAt(QPoint point) const;
    // Paragraphs laid out now: only those in view or just used.
    int LaidOutParagraphs() const;
    // One line as it is drawn: where its text starts, and the text.
    using ShownLine = LongCellViewport::ShownLine;
    // The lines in view, top to bottom, as painting draws them.
    QList<ShownLine> ShownLines() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  public slots:
    // The editing commands, named as a QPlainTextEdit's.
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void selectAll();

  signals:
    // Something typed or pasted was changed or left out.
    void noted(const QString& note);
    // The cursor or the selection moved.
    void cursorPositionChanged();
    // At `pos`, `removed` characters gave way to `inserted` ones.
    void contentsChanged(Pos pos, Pos removed, Pos inserted);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void wheelEvent(QWheelEvent* event) override;

    // The control's news, shown and passed on.
    void TextChanging(const table::EditText::Change& change) override;
    void TextChanged(const table::EditText::Change& change) override;
    void CursorMoved(bool selectionChanged) override;
    void Noted(const QString& note) override;

    // The layout, the view and the control, told the view's present size,
    // font and preedit text.
    LongCellLayout& Layout() const;
    LongCellViewport& View() const;
    LongCellControl& Control() const;
    int TextWidth() const;
    void UpdateScrollBar();
    void LineStep(int lines);
    void ScrollToCursor();
    int CursorWidth() const;
    bool HandleKey(QKeyEvent* event);
    void CopyToSelectionClipboard() const;
    void RestartBlink();

    table::EditText text_;
    std::unique_ptr<LongCellLayout> layout_;    // of text_
    std::unique_ptr<LongCellViewport> view_;    // of layout_
    std::unique_ptr<LongCellControl> control_;  // of all three
    // The start of what the change being made removes, for screen readers;
    // empty when none listens.
    QString removedForReaders_;
    bool syncingBar_ = false;
    int laidWidth_ = -1;
    int wheelRest_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    int blinkTimer_ = 0;
    bool cursorShown_ = true;
    bool selecting_ = false;
};

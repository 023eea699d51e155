// The string grid: a table view over the film table with one fixed row and
// one fixed column drawn as headings.
#pragma once

#include <QColor>
#include <QString>
#include <QTableView>

#include "grid/FilmGridModel.h"

class CellDelegate;
class RowFilter;
class QAbstractButton;
class QAction;
class QUndoStack;

// Owns its FilmGridModel; Cells, RowCount and ColCount address the whole
// table, header row and number column included. Its look (colours, column
// width, row height) is set by the window layout that holds it. Enter starts
// editing the current cell; with tabKeyNavigation off, Tab leaves the grid
// even from a cell being edited. Its context menu (customContextMenuRequested,
// in viewport coordinates) is asked for over the cells, the headings and the
// corner alike, and by the Menu key. The number column's width is dragged at
// its edge in the header row, like the other columns'. It keeps the history
// of edits, added rows and pastes, and copies and pastes blocks of cells.
class TStringGrid : public QTableView {
    Q_OBJECT
    // Colour of the fixed row and column.
    Q_PROPERTY(QColor fixedColor READ fixedColor WRITE setFixedColor)
    // Width of every column, the number column included.
    Q_PROPERTY(int defaultColWidth READ defaultColWidth WRITE setDefaultColWidth)
    // Height of every row, the header row included.
    Q_PROPERTY(int defaultRowHeight READ defaultRowHeight WRITE setDefaultRowHeight)

  public:
    // An empty grid with its own model.
    explicit TStringGrid(QWidget* parent = nullptr);

    // The model holding the film table.
    FilmGridModel* FilmModel() const { return model_; }
    // The film table itself.
    const table::FilmTable& Table() const { return model_->Table(); }

    // A cell as text; empty outside the table.
    QString Cells(int col, int row) const { return model_->Cells(col, row); }
    // Writes a cell; false when the text holds a character the file cannot.
    bool SetCells(int col, int row, const QString& text) {
        return model_->SetCells(col, row, text);
    }
    // Rows including the header row.
    int RowCount() const { return model_->RowCount(); }
    // Grows or shrinks the table at its end.
    void SetRowCount(int n) { model_->SetRowCount(n); }
    // Always 7.
    int ColCount() const { return model_->ColCount(); }

    // Ends an edit in progress, keeping what was typed.
    void CommitEdit();
    // The data rows shown, in the order shown (for print and export).
    std::vector<int> ShownRows() const;
    // The data rows of the selected block, in the order shown; empty when no
    // cell is selected (for a print of the selection).
    std::vector<int> SelectedRows() const;
    // Rows shown, the header row included (what screen readers are told).
    int ShownRowCount() const;
    // Cell `col` of shown row `row` (0 the header row, 1 the first row
    // shown) as text; empty outside.
    QString ShownCells(int col, int row) const;
    // Shows only the rows holding `text` (the find box's "только совпадающие
    // строки"; every row for an empty text), then makes the first row shown
    // current. The rows of a big list follow a moment later: the search runs
    // in slices between the window's events.
    void ShowMatchingRows(const QString& text, bool caseSensitive);
    // Shows every row again, the first one current.
    void ShowAllRows();
    // The search behind ShowMatchingRows (for tests).
    RowFilter* Filter() const { return rowFilter_; }
    // Sorts the rows by film field column `col` (1 to 6), ascending, or
    // descending when they are sorted ascending by it already, as one step of
    // the history (a click on the column's heading).
    void SortByColumn(int col);
    // Takes the focus, with row 1's title as the current cell when there is
    // no current cell yet.
    void TakeKeyboard();

    // Where a find stopped.
    enum class FindResult { Found, Wrapped, NotFound };
    // Moves the current cell to the next film field holding `text` (going
    // back with `forward` false), on from the other end at the last one.
    FindResult Find(const QString& text, bool caseSensitive, bool forward);

    // The model's history of edits, added rows and pastes (Ctrl+Z, Ctrl+Y).
    QUndoStack* History() const { return model_->History(); }
    // Whether a paste may append rows past the last one.
    void SetRowsAddable(bool addable) { rowsAddable_ = addable; }
    // Puts the selected block of film fields (its bounding block; the current
    // cell when nothing is selected) on the clipboard as tab-separated text.
    void CopyBlock();
    // Pastes the clipboard's tab-separated lines from the current cell down
    // and right as one step; returns the note on what was changed or left
    // out (also shown at the cell), empty when nothing was.
    QString PasteBlock();
    // Selects the film fields of every row shown: the whole list, or only the
    // rows the find box lets through (the headings are never selected).
    void SelectShownFilms() { selectAll(); }

    // The grid's commands, for the window's context menu; their keys work
    // while the grid itself has the focus, not in a cell editor.
    QAction* UndoAction() const { return undoAction_; }
    QAction* RedoAction() const { return redoAction_; }
    QAction* CopyAction() const { return copyAction_; }
    QAction* PasteAction() const { return pasteAction_; }
    QAction* SelectAllAction() const { return selectAllAction_; }

    // The colour of the header row and the number column (fixedColor).
    QColor fixedColor() const { return fixedColor_; }
    // Paints the header row and the number column in `color`.
    void setFixedColor(const QColor& color);
    // The width of every column, the number column included (defaultColWidth).
    int defaultColWidth() const;
    // Makes the columns not dragged to a width of their own, and the number
    // column, `width` pixels wide.
    void setDefaultColWidth(int width);
    // The height of every row, the header row included (defaultRowHeight).
    int defaultRowHeight() const;
    // Makes every row, the header row included, `height` pixels high.
    void setDefaultRowHeight(int height);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;

  private:
    void ApplyColours();
    void PaintCorner(QAbstractButton* corner);
    bool DragNumberColumnEdge(QWidget* watched, QEvent* event);

    QAction* AddCommand(const QString& text, const QList<QKeySequence>& keys);
    QAction* AddCommand(QAction* action, const QList<QKeySequence>& keys);

    FilmGridModel* model_;
    CellDelegate* delegate_;
    QAction* undoAction_;
    QAction* redoAction_;
    QAction* copyAction_;
    QAction* pasteAction_;
    QAction* selectAllAction_;
    bool rowsAddable_ = true;
    QAbstractButton* corner_ = nullptr;
    QColor fixedColor_;
    // Where a drag of the number column's edge started (grid x), or -1.
    int edgeDragFrom_ = -1;
    int edgeDragWidth_ = 0;
    // "Only matching rows": the search behind ShowMatchingRows.
    RowFilter* rowFilter_;
};

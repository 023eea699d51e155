/*
 * Shows the string grid to screen readers as one table, although on screen it is made of a
 * viewport, two header views and a corner button. The factory gives the grid its table and the
 * corner button an interface of its own; the table makes cells by place, and a cell asks the grid
 * for its text, position and selection. Row 0 and column 0 are headings here but not in the model,
 * so a table place is one more than the model's row and column, and every step between the two
 * must add or take away that one.
 */
#include "access/GridAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>

#include "access/CellTable.h"
#include "grid/TStringGrid.h"

namespace {

// Shared by the corner's cell in the table and the corner widget's own interface, so that both
// describe it alike.
const QString kCornerDescription = QStringLiteral("Номера строк");

// Where a table cell (header row and number column included) is on screen,
// in global coordinates; empty when it is scrolled away.
QRect CellRect(const TStringGrid* grid, int row, int col) {
    QRect local;
    // `local` is measured in the coordinates of `in`, so each branch must set the two together;
    // the clipping and the mapping at the end rely on it. If no corner button is found, `local`
    // stays empty and so does the result.
    const QWidget* in = grid;
    if (row == 0 && col == 0) {
        if (const auto* corner =
                grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            local = corner->rect();
            in = corner;
        }
    } else if (row == 0) {
        const QHeaderView* cols = grid->horizontalHeader();
        // Table column 3 is header section 2. The position allows for scrolling and is negative
        // for a section partly scrolled off to the left.
        local = QRect(cols->sectionViewportPosition(col - 1), 0, cols->sectionSize(col - 1),
                      cols->height());
        in = cols->viewport();
    } else if (col == 0) {
        const QHeaderView* rows = grid->verticalHeader();
        local = QRect(0, rows->sectionViewportPosition(row - 1), rows->width(),
                      rows->sectionSize(row - 1));
        in = rows->viewport();
    } else {
        local = grid->visualRect(grid->model()->index(row - 1, col - 1));
        in = grid->viewport();
    }
    // Keeps only the part in view: a section at -30 that is 100 wide is reported as 70 wide from
    // 0, given room for it. One wholly out of view becomes empty, which state() reads as
    // offscreen.
    local &= in->rect();
    if (local.isEmpty()) return {};
    return QRect(in->mapToGlobal(local.topLeft()), local.size());
}

// One cell of the table, by its place; its text is read from the grid each
// time, so it never goes stale as rows come and go.
class GridCell : public TableCell<TStringGrid> {
  public:
    using TableCell::TableCell;

    bool isValid() const override {
        // A reader may keep a cell after rows have gone or the grid itself has been destroyed,
        // when `widget_` is null. Places come from cellAt, which refuses negative ones, so only
        // the upper ends are tested.
        return widget_ && row_ < widget_->ShownRowCount() && col_ < widget_->ColCount();
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name || t == QAccessible::Value) {
            return widget_->ShownCells(col_, row_);
        }
        if (t == QAccessible::Description && row_ == 0 && col_ == 0) {
            return kCornerDescription;
        }
        return {};
    }
    QRect rect() const override { return isValid() ? CellRect(widget_, row_, col_) : QRect(); }
    QAccessible::Role role() const override {
        // Row 0 is tested first, so the corner counts as a column header, the same role its own
        // widget reports.
        if (row_ == 0) return QAccessible::ColumnHeader;
        if (col_ == 0) return QAccessible::RowHeader;
        return QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            // Leaves before the lines below, which use `widget_` without a test of their own.
            return s;
        }
        if (rect().isEmpty()) s.invisible = s.offscreen = true;
        // Heading cells have no model index, so they are neither selectable nor editable.
        if (row_ > 0 && col_ > 0) {
            s.selectable = s.focusable = s.editable = true;
            s.selected = isSelected();
            s.focused = widget_->hasFocus() && widget_->currentIndex() == Index();
        }
        return s;
    }
    bool isSelected() const override {
        // The place is tested before Index() is called, which for a heading would ask the model
        // for row or column -1.
        return row_ > 0 && col_ > 0 && widget_ && widget_->selectionModel()->isSelected(Index());
    }

  private:
    // Table place (1, 1) is model index (0, 0).
    QModelIndex Index() const { return widget_->model()->index(row_ - 1, col_ - 1); }
};

// The grid as a table of its whole film table.
class GridTable : public CellTable<GridCell> {
  public:
    explicit GridTable(TStringGrid* grid) : CellTable(grid) {}

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const TStringGrid* g = Grid();
        // The three viewports have different origins, so the one screen point is mapped into each
        // of them separately.
        const QPoint inView = g->viewport()->mapFromGlobal(global);
        const QPoint inCols = g->horizontalHeader()->viewport()->mapFromGlobal(global);
        const QPoint inRows = g->verticalHeader()->viewport()->mapFromGlobal(global);
        const bool headerRow = g->horizontalHeader()->viewport()->rect().contains(inCols);
        const bool numbers = g->verticalHeader()->viewport()->rect().contains(inRows);
        // These look at one coordinate only: a point far below the header still yields a column.
        // That is why the results count only together with `headerRow` and `numbers`; they are -1
        // past the last section.
        const int col = g->horizontalHeader()->logicalIndexAt(inCols.x());
        const int row = g->verticalHeader()->logicalIndexAt(inRows.y());
        if (g->viewport()->rect().contains(inView)) {
            const QModelIndex i = g->indexAt(inView);
            // Empty space beside or below the cells ends here with null. Over the third column's
            // heading, `col` is 2 and the cell returned is (0, 3).
            return i.isValid() ? cellAt(i.row() + 1, i.column() + 1) : nullptr;
        }
        if (headerRow && col >= 0) return cellAt(0, col + 1);
        if (numbers && row >= 0) return cellAt(row + 1, 0);
        if (!CellRect(g, 0, 0).contains(global)) return nullptr;
        return cellAt(0, 0);
    }

    int columnCount() const override { return Grid()->ColCount(); }
    int rowCount() const override { return Grid()->ShownRowCount(); }
    QString columnDescription(int column) const override { return Grid()->Cells(column, 0); }
    QString rowDescription(int row) const override { return Grid()->ShownCells(0, row); }
    int selectedCellCount() const override {
        return int(Grid()->selectionModel()->selectedIndexes().size());
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        // Selection lives in model indexes: index (4, 1) becomes the cell at row 5, column 2. The
        // count above is taken from the same list, so the two agree.
        for (const QModelIndex& i : Grid()->selectionModel()->selectedIndexes()) {
            cells << cellAt(i.row() + 1, i.column() + 1);
        }
        return cells;
    }

  protected:
    GridCell* MakeCell(int row, int column) const override {
        return new GridCell(Grid(), row, column);
    }

  private:
    TStringGrid* Grid() const { return static_cast<TStringGrid*>(widget()); }
};

// The corner widget as a screen reader finds it by itself: the heading of
// the number column, painted by the grid over QTableView's nameless button.
class CornerAccessible : public QAccessibleWidget {
  public:
    CornerAccessible(QWidget* corner, const TStringGrid* grid)
        : QAccessibleWidget(corner, QAccessible::ColumnHeader), grid_(grid) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return grid_ ? grid_->Cells(0, 0) : QString();
        if (t == QAccessible::Description) return kCornerDescription;
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        // Disabled only so that a click cannot select everything.
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = false;
        return s;
    }

  private:
    // Becomes null when the grid is destroyed; the name is then empty.
    QPointer<const TStringGrid> grid_;
};

QAccessibleInterface* GridAccessibleFactory(const QString& key, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    if (key == QLatin1String("TStringGrid"))
        return new GridTable(static_cast<TStringGrid*>(object));
    // The corner button's class is private to Qt, so it is known by its name alone. The parent
    // must be a TStringGrid as well, which leaves the corners of other table views to Qt's own
    // handling.
    const auto* grid = qobject_cast<const TStringGrid*>(object->parent());
    if (key == QLatin1String("QTableCornerButton") && grid) {
        return new CornerAccessible(static_cast<QWidget*>(object), grid);
    }
    return nullptr;
}

}  // namespace

void InstallGridAccessibility() { QAccessible::installFactory(GridAccessibleFactory); }

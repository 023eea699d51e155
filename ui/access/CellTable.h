// The part that the accessible tables of the grid and of the charts share.
#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

// The cell at `row`, `column` of `table` as a list of one, or none.
inline QList<QAccessibleInterface*> CellAsList(QAccessibleInterface* table, int row, int column) {
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(row, column) : nullptr;
    return cell ? QList<QAccessibleInterface*>{cell} : QList<QAccessibleInterface*>{};
}

// What a cell of such a table tells as its column's and its row's headers.
// Screen readers over AT-SPI ask the table for a column's header through
// the column's cell in row 0 and for a row's through the row's cell in
// column 0; here those are the headings and the row's first cells, so each
// names itself as the header of its column or row. (The heading row has no
// row header.)
inline QList<QAccessibleInterface*> ColumnHeaderCells(QAccessibleInterface* table, int column) {
    return CellAsList(table, 0, column);
}
inline QList<QAccessibleInterface*> RowHeaderCells(QAccessibleInterface* table, int row) {
    return row == 0 ? QList<QAccessibleInterface*>{} : CellAsList(table, row, 0);
}

// A cell of such a table over a widget of type W, by its place: no object
// or children of its own, its text never set, its headers as above. A
// subclass tells whether it is still there, its text, place, role, state
// and whether it is selected.
template <typename W>
class TableCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    TableCell(W* widget, int row, int col) : widget_(widget), row_(row), col_(col) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(widget_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        return nullptr;
    }

    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return widget_ ? ColumnHeaderCells(parent(), col_) : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return widget_ ? RowHeaderCells(parent(), row_) : QList<QAccessibleInterface*>{};
    }
    int columnIndex() const override { return col_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  protected:
    QPointer<W> widget_;
    int row_;
    int col_;
};

// A widget as a screen reader's table whose cells are interfaces of type
// Cell, made as they are asked for and kept by their place (a million rows
// are never all made), forgotten when the table changes; its children are
// its cells row after row; rows and columns are never selected as a whole.
// A subclass makes the cells (MakeCell) and tells the counts, the headings
// and the cells selected.
template <typename Cell>
class CellTable : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit CellTable(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Table) {}
    ~CellTable() override { Forget(); }

    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return cellAt(index / columnCount(), index % columnCount());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const Cell*>(child);
        if (!cell || cell->parent() != this) return -1;
        return cell->rowIndex() * columnCount() + cell->columnIndex();
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
        const qint64 key = qint64(row) * columnCount() + column;
        if (const auto id = cells_.value(key)) return QAccessible::accessibleInterface(id);
        Cell* cell = MakeCell(row, column);
        cells_.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

  protected:
    // A new interface for the cell at `row`, `column`, inside the counts.
    virtual Cell* MakeCell(int row, int column) const = 0;

  private:
    void Forget() {
        for (const QAccessible::Id id : std::as_const(cells_)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        cells_.clear();
    }

    mutable QHash<qint64, QAccessible::Id> cells_;
};

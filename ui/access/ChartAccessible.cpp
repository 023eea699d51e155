/*
 * Gives a screen reader a chart as a table of two columns, with a heading row above a row for each
 * bar. Qt asks the factory for a chart's interface; the table it returns makes cells as they are
 * asked for, and each cell looks up its bar in the chart by its row. Row 0 holds the headings, so
 * table row r stands for bar r - 1 throughout.
 */
#include "access/ChartAccessible.h"

#include <QLocale>

#include "access/CellTable.h"
#include "windows/StatsChart.h"

namespace {

const QString kHeadings[] = {QStringLiteral("Группа"), QStringLiteral("Фильмов")};

// One cell of a chart's table: row 0 the headings, then a row a bar. Its
// text is read from the chart each time, so a recount never leaves it stale.
class ChartCell : public TableCell<StatsChart> {
  public:
    using TableCell::TableCell;

    bool isValid() const override {
        // Row 0 is the headings, hence `<=`: with 3 bars, rows 0 to 3 are valid. A reader may
        // still hold a cell whose bar a recount took away, so the methods that index the bars test
        // this first.
        return widget_ && row_ <= int(widget_->Bars().size()) && col_ < 2;
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
        if (row_ == 0) return kHeadings[col_];
        const StatsChart::Bar& bar = widget_->Bars()[std::size_t(row_ - 1)];
        if (col_ == 0) return bar.label;
        // Only Value gets the bare number; Name goes on to the fuller text below.
        if (t == QAccessible::Value) return QString::number(bar.films);
        // The share a sighted user reads off the bar's length and its tooltip.
        return widget_->BarText(row_ - 1).section(QStringLiteral(": "), 1);
    }
    QRect rect() const override {
        // The headings are not drawn as bars, so they have no place to report.
        if (!isValid() || row_ == 0) return {};
        const QRect r = widget_->BarRect(row_ - 1);
        return QRect(widget_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return row_ == 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) s.invalid = true;
        s.readOnly = true;
        return s;
    }
    bool isSelected() const override { return false; }
};

// The chart as a table of its counts, named by its heading.
class ChartTable : public CellTable<ChartCell> {
  public:
    explicit ChartTable(StatsChart* chart) : CellTable(chart) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return Chart()->Title();
        if (t == QAccessible::Description) {
            return QStringLiteral("Диаграмма: %1 групп, по строке на группу")
                .arg(Chart()->Bars().size());
        }
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point comes in screen coordinates. Bar 2 answers with row 3, column 0, its label; a
        // negative bar means the point is on none.
        const int bar = Chart()->BarAt(Chart()->mapFromGlobal(QPoint(x, y)));
        return bar < 0 ? nullptr : cellAt(bar + 1, 0);
    }

    int columnCount() const override { return 2; }
    int rowCount() const override { return int(Chart()->Bars().size()) + 1; }
    QString columnDescription(int column) const override {
        return column >= 0 && column < 2 ? kHeadings[column] : QString();
    }
    QString rowDescription(int row) const override {
        return row > 0 && row < rowCount() ? Chart()->Bars()[std::size_t(row - 1)].label
                                           : QString();
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }

  protected:
    // cellAt registers the new cell with QAccessible, which deletes it when the table forgets its
    // cells; nothing here may delete it.
    ChartCell* MakeCell(int row, int column) const override {
        return new ChartCell(Chart(), row, column);
    }

  private:
    StatsChart* Chart() const { return static_cast<StatsChart*>(widget()); }
};

QAccessibleInterface* ChartAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("StatsChart") && object->isWidgetType()) {
        return new ChartTable(static_cast<StatsChart*>(object));
    }
    // Null lets Qt go on to the other factories.
    return nullptr;
}

}  // namespace

void InstallChartAccessibility() { QAccessible::installFactory(ChartAccessibleFactory); }

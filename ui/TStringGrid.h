// The string grid: a table view over the film table with one fixed row and
// one fixed column drawn as headings.
#pragma once

#include <QColor>
#include <QString>
#include <QTableView>

#include "FilmGridModel.h"

class CellDelegate;
class QAbstractButton;

// Owns its FilmGridModel; Cells, RowCount and ColCount address the whole
// table, header row and number column included. Its look (colours, column
// width, row height) is set by the window layout that holds it.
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
    FilmGridModel* filmModel() const { return model_; }
    // The film table itself.
    const table::FilmTable& table() const { return model_->table(); }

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
    void commitEdit();

    // See the property.
    QColor fixedColor() const { return fixedColor_; }
    // See the property.
    void setFixedColor(const QColor& color);
    // See the property.
    int defaultColWidth() const;
    // See the property.
    void setDefaultColWidth(int width);
    // See the property.
    int defaultRowHeight() const;
    // See the property.
    void setDefaultRowHeight(int height);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void ApplyColours();
    void PaintCorner(QAbstractButton* corner);

    FilmGridModel* model_;
    CellDelegate* delegate_;
    QAbstractButton* corner_ = nullptr;
    QColor fixedColor_;
};

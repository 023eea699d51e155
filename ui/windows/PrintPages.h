// The pages of a printed list: where each page begins, found by measuring
// the rows' heights, and the painting of one page at a time.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "FilmTable.h"

class QPaintDevice;
class QPainter;

// Lays `rows` (data rows of `table`, in this order) out as a table of the six
// film fields on pages of `page` (device units) of `device`: the heading row
// at the top of every page under a caption line, fields wrapped in columns of
// a sixth of the width, a row taller than a page carried on to the next.
// Keeps only where each page begins, never the pages: its memory grows with
// the pages, a few bytes each, not with the text. `table` and `rows` must
// outlive it unchanged.
class PrintPages {
  public:
    PrintPages(QPaintDevice& device, const QRectF& page, const table::FilmTable& table,
               const std::vector<int>& rows);

    // Measures every row and finds the pages; `tick(rowsMeasured)` is called
    // every few thousand rows and stops the measuring by returning false, in
    // which case Measure returns false.
    bool Measure(const std::function<bool(std::size_t)>& tick);
    // Pages found by Measure (1 for an empty list: its headings).
    int PageCount() const { return int(starts_.size()); }
    // Paints page `page` (0-based) with `caption` at its top.
    void Paint(QPainter& painter, int page, const QString& caption) const;

  private:
    // A page's first piece: a row (an index into rows_) and its first line.
    struct Start {
        std::size_t row;
        int line;
    };

    // Lines a field's text takes in its column.
    int FieldLines(std::string_view bytes, const QFont& font) const;
    // Lines of row rows_[i]: those of its tallest field.
    int RowLines(std::size_t i) const;
    // Paints lines [first, last) of a field's text at the column's left `x`,
    // the first of them at `top`.
    void PaintField(QPainter& painter, std::string_view bytes, const QFont& font, double x,
                    double top, int first, int last) const;

    QPaintDevice& device_;
    QRectF page_;
    const table::FilmTable& table_;
    const std::vector<int>& rows_;
    QFont font_, bold_;
    QFontMetricsF metrics_;
    double captionHeight_, columnWidth_, textWidth_, pad_, lineSpacing_;
    // The widest a byte's character may be drawn, each byte's own width, and
    // so how many bytes fit on a line whatever they are: the measuring of a
    // short field never lays its text out.
    std::array<double, 256> advance_{};
    std::size_t surelyFits_ = 0;
    int headingLines_ = 1;
    // Lines of data a page holds under its heading row.
    int pageLines_ = 1;
    std::vector<Start> starts_;
};

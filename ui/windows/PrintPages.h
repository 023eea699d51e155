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

#include "model/FilmTable.h"

class QPaintDevice;
class QPainter;

// Lays `rows` (data rows of `table`, in this order) out as a table of the six
// film fields on pages of `page` (device units) of `device`: the heading row
// at the top of every page under a caption line, fields wrapped in columns
// sized for what they hold (the title widest, the year and rating narrow), a
// row taller than a page carried on to the next.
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

    // A line of a field: its index and its first byte.
    struct LineAt {
        int line = 0;
        std::size_t offset = 0;
    };
    // Calls `line(i, text)` for each line `i` of a field's bytes wrapped in
    // column `c` (0 to 5) in `font` (font_ or bold_), from line `start` on,
    // until it returns false; returns the line after the last one called
    // (at the end, the line count and the field's size).
    template <typename Line>
    LineAt EachLine(std::string_view bytes, int c, const QFont& font, Line&& line,
                    LineAt start = {}) const;
    // Lines a field's text takes in column `c` (0 to 5).
    int FieldLines(std::string_view bytes, int c, const QFont& font) const;
    // Lines of row rows_[i]: those of its tallest field.
    int RowLines(std::size_t i) const;
    // Paints lines [first, last) of a field's text in column `c`, the first
    // of them at `top`; `row` is its index in rows_, or kHeading.
    void PaintField(QPainter& painter, std::string_view bytes, int c, const QFont& font, double top,
                    int first, int last, std::size_t row) const;

    static constexpr std::size_t kHeading = std::size_t(-1);
    // Where the last page painted left each column's field, for a row that
    // goes on to the next page.
    struct Resume {
        std::size_t row = kHeading;
        LineAt at;
    };

    QPaintDevice& device_;
    QRectF page_;
    const table::FilmTable& table_;
    const std::vector<int>& rows_;
    QFont font_, bold_;
    QFontMetricsF metrics_;
    double captionHeight_, pad_, lineSpacing_;
    // The columns' left edges (and the table's right one), the width of
    // their text.
    std::array<double, table::FilmTable::kFieldCount + 1> edges_{};
    std::array<double, table::FilmTable::kFieldCount> textWidth_{};
    // Each byte's character's width (in each font), by which lines are
    // wrapped without laying text out, and how many bytes fit on a column's
    // line whatever they are.
    std::array<double, 256> advance_{}, boldAdvance_{};
    std::array<std::size_t, table::FilmTable::kFieldCount> surelyFits_{};
    int headingLines_ = 1;
    // Lines of data a page holds under its heading row.
    int pageLines_ = 1;
    std::vector<Start> starts_;
    mutable std::array<Resume, table::FilmTable::kFieldCount> resume_{};
};

#include "windows/PrintPages.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "base/CellCodec.h"

namespace {

constexpr int kColumns = table::FilmTable::kFieldCount;
// The columns' shares of the page's width: title, genre, year, running
// time, director, rating.
constexpr std::array<int, kColumns> kShares{6, 4, 2, 2, 4, 2};
// Rows measured between two calls of Measure's tick.
constexpr std::size_t kTickRows = 4096;

}  // namespace

PrintPages::PrintPages(QPaintDevice& device, const QRectF& page, const table::FilmTable& table,
                       const std::vector<int>& rows)
    : device_(device),
      page_(page),
      table_(table),
      rows_(rows),
      font_(QStringLiteral("DejaVu Sans")),
      metrics_(font_, &device) {
    font_.setPointSizeF(9);
    metrics_ = QFontMetricsF(font_, &device);
    bold_ = font_;
    bold_.setBold(true);
    captionHeight_ = std::ceil(metrics_.height() * 2);
    // Padding and lines in the device's own units: a printer's are a
    // fraction of the screen's.
    pad_ = std::max(1.0, metrics_.height() / 10);
    lineSpacing_ = metrics_.lineSpacing();
    double widest = 0;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        advance_[std::size_t(b)] =
            metrics_.horizontalAdvance(DecodeCell(std::string_view(&byte, 1)));
        widest = std::max(widest, advance_[std::size_t(b)]);
    }
    // Kerning and the bold heading may widen a run a little past the sum of
    // its characters: room is left for them.
    widest = std::max(widest, metrics_.maxWidth());
    int shares = 0;
    for (const int share : kShares) shares += share;
    edges_[0] = page_.left();
    for (std::size_t c = 0; c < std::size_t(kColumns); ++c) {
        edges_[c + 1] = edges_[c] + page_.width() * kShares[c] / shares;
        textWidth_[c] = std::max(1.0, edges_[c + 1] - edges_[c] - 2 * pad_);
        surelyFits_[c] = std::size_t(std::max(0.0, textWidth_[c] / (widest * 1.2) - 1));
    }
    for (int c = 0; c < kColumns; ++c) {
        headingLines_ =
            std::max(headingLines_, FieldLines(table::FilmTable::HeaderText(c + 1), c, bold_));
    }
}

template <typename Line>
PrintPages::LineAt PrintPages::EachLine(std::string_view bytes, int c, const QFont& font,
                                        Line&& line, LineAt start) const {
    const std::array<double, 256>& advance = &font == &bold_ ? boldAdvance_ : advance_;
    // Kerning may draw a run a hair wider than its characters' sum.
    const double room = textWidth_[std::size_t(c)] * 0.98;
    const std::size_t n = bytes.size();
    int lines = start.line;
    std::size_t from = start.offset;
    // Greedy, as a text layout wraps at word boundaries or anywhere: a line
    // ends after its last space that fits, or inside a word longer than a
    // line; spaces at a line's end hang past the edge.
    do {
        double width = 0;
        std::size_t i = from, afterSpace = from;
        for (; i < n; ++i) {
            const double w = advance[static_cast<unsigned char>(bytes[i])];
            if (bytes[i] == ' ') {
                afterSpace = i + 1;
            } else if (width + w > room && i > from) {
                break;
            }
            width += w;
        }
        const std::size_t to = i == n ? n : afterSpace > from ? afterSpace : i;
        const bool more = line(lines, bytes.substr(from, to - from));
        ++lines;
        from = to;
        if (!more) break;
    } while (from < n);
    return {lines, from};
}

int PrintPages::FieldLines(std::string_view bytes, int c, const QFont& font) const {
    if (bytes.size() <= surelyFits_[std::size_t(c)]) return 1;
    return EachLine(bytes, c, font, [](int, std::string_view) { return true; }).line;
}

int PrintPages::RowLines(std::size_t i) const {
    int lines = 1;
    for (int c = 0; c < kColumns; ++c) {
        lines = std::max(lines, FieldLines(table_.Cells(c + 1, rows_[i]), c, font_));
    }
    return lines;
}

bool PrintPages::Measure(const std::function<bool(std::size_t)>& tick) {
    starts_.assign(1, Start{0, 0});
    const double room = page_.height() - captionHeight_ - (headingLines_ * lineSpacing_ + 2 * pad_);
    // Lines of one row that fit on a page of their own, at least one.
    const int pageLines = std::max(1, int((room - 2 * pad_) / lineSpacing_));
    double used = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i % kTickRows == kTickRows - 1 && tick && !tick(i)) return false;
        const int lines = RowLines(i);
        int line = 0;
        for (;;) {
            const int rest = lines - line;
            const double height = rest * lineSpacing_ + 2 * pad_;
            if (used + height <= room) {
                used += height;
                break;
            }
            // The rest of a row goes whole onto the next page when a page
            // holds it; only a row taller than a page is cut.
            const int fit = int((room - used - 2 * pad_) / lineSpacing_);
            if ((used > 0 && rest <= pageLines) || fit <= 0) {
                starts_.push_back(Start{i, line});
                used = 0;
                continue;
            }
            line += fit;
            starts_.push_back(Start{i, line});
            used = 0;
        }
    }
    return true;
}

void PrintPages::PaintField(QPainter& painter, std::string_view bytes, int c, const QFont& font,
                            double top, int first, int last, std::size_t row) const {
    const double x = edges_[std::size_t(c)] + pad_;
    const double baseline = top + metrics_.ascent();
    if (bytes.size() <= surelyFits_[std::size_t(c)]) {
        if (first == 0) painter.drawText(QPointF(x, baseline), DecodeCell(bytes));
        return;
    }
    // A row carried over from the page before goes on where that page left
    // its fields, so that a field of many pages is wrapped once, not once a
    // page; and only the lines of this page are decoded.
    Resume& resume = resume_[std::size_t(c)];
    const bool goesOn = row != kHeading && resume.row == row && resume.at.line <= first;
    const LineAt end = EachLine(
        bytes, c, font,
        [&](int i, std::string_view text) {
            if (i >= first) {
                painter.drawText(QPointF(x, baseline + (i - first) * lineSpacing_),
                                 DecodeCell(text));
            }
            return i + 1 < last;
        },
        goesOn ? resume.at : LineAt{});
    if (row != kHeading) resume = Resume{row, end};
}

void PrintPages::Paint(QPainter& painter, int page, const QString& caption) const {
    painter.setFont(font_);
    painter.drawText(QRectF(page_.left(), page_.top(), page_.width(), captionHeight_),
                     Qt::AlignLeft | Qt::AlignTop,
                     metrics_.elidedText(caption, Qt::ElideMiddle, page_.width()));
    painter.setPen(QPen(Qt::black, std::max(1.0, device_.logicalDpiY() / 144.0)));
    const double left = page_.left();
    double y = page_.top() + captionHeight_;
    const double tableTop = y;
    std::vector<double> lines{y};
    painter.setFont(bold_);
    for (int c = 0; c < kColumns; ++c) {
        PaintField(painter, table::FilmTable::HeaderText(c + 1), c, bold_, y + pad_, 0,
                   headingLines_, kHeading);
    }
    y += headingLines_ * lineSpacing_ + 2 * pad_;
    lines.push_back(y);
    painter.setFont(font_);
    const Start from = starts_[std::size_t(page)];
    const Start to = std::size_t(page) + 1 < starts_.size() ? starts_[std::size_t(page) + 1]
                                                            : Start{rows_.size(), 0};
    for (std::size_t i = from.row; i < rows_.size() && (i < to.row || (i == to.row && to.line > 0));
         ++i) {
        const int first = i == from.row ? from.line : 0;
        const int last = i == to.row ? to.line : RowLines(i);
        for (int c = 0; c < kColumns; ++c) {
            PaintField(painter, table_.Cells(c + 1, rows_[i]), c, font_, y + pad_, first, last, i);
        }
        y += (last - first) * lineSpacing_ + 2 * pad_;
        lines.push_back(y);
    }
    for (const double at : lines) painter.drawLine(QPointF(left, at), QPointF(page_.right(), at));
    for (const double x : edges_) painter.drawLine(QPointF(x, tableTop), QPointF(x, y));
}

/*
 * Draws a horizontal bar chart and answers for its size, its texts and the bar under the mouse.
 * SetBars replaces the data; the geometry is worked out afresh by LayoutFor at each call, so
 * painting, hit testing and size hints agree as long as they ask with the same width and font.
 * PaintBars does the drawing for the screen, the PNG and paper, and Paint is that call for the
 * whole range of bars.
 */
#include "windows/StatsChart.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

QString FilmsText(qulonglong films) {
    // The last two digits decide before the last one: 21 gives "фильм" and 22 "фильма", but 11 to
    // 14 keep "фильмов", and so does 111.
    const qulonglong last2 = films % 100, last = films % 10;
    const char16_t* word = u"фильмов";
    if (last2 < 11 || last2 > 14) {
        if (last == 1) word = u"фильм";
        if (last >= 2 && last <= 4) word = u"фильма";
    }
    return QLocale(QLocale::Russian).toString(films) + QChar(' ') + QString::fromUtf16(word);
}

// Every size is the font's: at 2x scale or in a large font the chart grows
// with its text.
struct StatsChart::Layout {
    // The gap between the columns, which heading and row also add to the height of their text.
    int pad = 0;
    int heading = 0;
    int row = 0;
    int label = 0;  // the names' column
    int count = 0;  // the counts' column
    int bar = 0;    // the longest bar
};

StatsChart::StatsChart(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMouseTracking(true);
    // Keyboard users reach each chart (its screen reader table) with Tab.
    setFocusPolicy(Qt::TabFocus);
}

void StatsChart::SetBars(std::vector<Bar> bars, qulonglong total) {
    bars_ = std::move(bars);
    total_ = total;
    // The height follows the number of bars, so the layout around the chart must ask for it again;
    // update() alone would repaint at the old size.
    updateGeometry();
    update();
    // A screen reader reading the chart's table hears that it is new.
    QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&changed);
}

QString StatsChart::BarText(int bar) const {
    // A number out of range gives an empty text, so BarAt's -1 may be passed in.
    if (bar < 0 || bar >= int(bars_.size())) return {};
    const Bar& b = bars_[std::size_t(bar)];
    QString text = b.label + QStringLiteral(": ") + FilmsText(b.films);
    // Without a total there is no share, as it would divide by zero. 12 films of 350 add " (3,4
    // %)".
    if (total_ > 0) {
        text += QStringLiteral(" (%1 %)").arg(
            QLocale(QLocale::Russian).toString(100.0 * double(b.films) / double(total_), 'f', 1));
    }
    return text;
}

StatsChart::Layout StatsChart::LayoutFor(int width, const QFont& font) const {
    const QFontMetrics fm(font);
    Layout l;
    l.pad = std::max(2, fm.height() / 3);
    QFont bold = font;
    bold.setBold(true);
    // Measured in bold, since the heading is painted so.
    l.heading = QFontMetrics(bold).height() + l.pad;
    l.row = fm.height() + l.pad;
    int label = 0, count = 0;
    for (const Bar& b : bars_) {
        label = std::max(label, fm.horizontalAdvance(b.label));
        count = std::max(count, fm.horizontalAdvance(QLocale(QLocale::Russian).toString(b.films)));
    }
    // A little room over the names' widths: eliding measures a little
    // differently from horizontalAdvance.
    l.label = std::min(label + fm.averageCharWidth(), width * 2 / 5);
    l.count = count;
    // The gaps stand after the names, after the bar and after the count, with one to spare. A
    // width of 400 with names of 120, counts of 30 and a gap of 5 leaves 230 for the longest bar.
    // The max keeps the length positive in a very narrow area.
    l.bar = std::max(l.pad, width - l.label - l.count - 4 * l.pad);
    return l;
}

int StatsChart::HeightFor(int width, const QFont& font) const {
    const Layout l = LayoutFor(width, font);
    // At least one row, for the line painted when there are no bars. With a heading and rows of 21
    // and a gap of 5, 15 bars take 21 + 315 + 5 = 341.
    return l.heading + l.row * std::max<int>(1, int(bars_.size())) + l.pad;
}

QRect StatsChart::BarRect(int bar) const {
    if (bar < 0 || bar >= int(bars_.size())) return {};
    const Layout l = LayoutFor(width(), font());
    return QRect(0, l.heading + bar * l.row, width(), l.row);
}

int StatsChart::BarAt(const QPoint& pos) const {
    const Layout l = LayoutFor(width(), font());
    // Checked before the division: a point just above the first row would give a small negative
    // number, which rounds to 0 and would name the first bar.
    if (pos.y() < l.heading || pos.x() < 0 || pos.x() >= width()) return -1;
    const int bar = (pos.y() - l.heading) / l.row;
    return bar < int(bars_.size()) ? bar : -1;
}

void StatsChart::Paint(QPainter& painter, const QRect& area, const QPalette& palette,
                       const QFont& font) const {
    PaintBars(painter, area, palette, font, 0, int(bars_.size()), title_);
}

int StatsChart::BarsFitting(int height, const QFont& font) const {
    // The heights used here come from the font alone, so any width serves; the same holds in
    // HeightOfBars.
    const Layout l = LayoutFor(100, font);
    // HeightOfBars turned round: 341 gives (341 - 21 - 5) / 21 = 15 again. Room for less than one
    // bar gives 0, and a caller that pages must still move on.
    return std::max(0, (height - l.heading - l.pad) / l.row);
}

int StatsChart::HeightOfBars(int count, const QFont& font) const {
    const Layout l = LayoutFor(100, font);
    return l.heading + l.row * std::max(1, count) + l.pad;
}

void StatsChart::PaintBars(QPainter& painter, const QRect& area, const QPalette& palette,
                           const QFont& font, int first, int count, const QString& heading) const {
    const Layout l = LayoutFor(area.width(), font);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(area.left(), area.top(), area.width(), l.heading),
                     Qt::AlignLeft | Qt::AlignVCenter, heading);
    painter.setFont(font);
    if (bars_.empty()) {
        painter.drawText(QRect(area.left() + l.pad, area.top() + l.heading, area.width(), l.row),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("нет фильмов"));
    }
    // The rest of 2,000 directors would leave the 15 named ones slivers.
    qulonglong most = 1;
    // Starting from 1 keeps the division below from zero when every group is empty or the others
    // stand alone.
    for (const Bar& b : bars_) {
        if (!b.others) most = std::max(most, b.films);
    }
    const QFontMetrics fm(font);
    // Highlight on its own background is what every palette makes legible
    // against the window; the groups that are no group take the quieter mid
    // colour, with a frame in the text's colour so that they show in any.
    const QColor barColour = palette.color(QPalette::Highlight);
    const QColor mutedColour = palette.color(QPalette::Mid);
    // The range is cut to the bars there are, so a caller may ask for more than are left.
    const int end = std::min(int(bars_.size()), first + count);
    for (int i = std::max(0, first); i < end; ++i) {
        const Bar& b = bars_[std::size_t(i)];
        // Rows are counted from `first`, so a continued part starts right under its heading.
        const int top = area.top() + l.heading + (i - first) * l.row;
        const QRect labelRect(area.left(), top, l.label, l.row);
        painter.setPen(palette.color(b.muted ? QPalette::PlaceholderText : QPalette::WindowText));
        painter.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter,
                         fm.elidedText(b.label, Qt::ElideRight, l.label));
        // Only the others can have more than `most`, and then they get no bar. With a longest bar
        // of 230 and a `most` of 40, 12 films give 69; a group with any films gets at least one
        // pixel, so that it does not look empty.
        const int length = b.films == 0 || b.films > most
                               ? 0
                               : std::max(1, int(double(l.bar) * double(b.films) / double(most)));
        const QRect barRect(labelRect.right() + 1 + l.pad, top + l.pad / 2, length, l.row - l.pad);
        painter.fillRect(barRect, b.muted ? mutedColour : barColour);
        if (b.muted && length > 0) {
            painter.setPen(palette.color(QPalette::WindowText));
            // A rectangle drawn with a thin pen reaches one pixel past its width and height, so
            // one is taken off each to keep the frame on the bar.
            painter.drawRect(barRect.adjusted(0, 0, -1, -1));
        }
        painter.setPen(palette.color(QPalette::WindowText));
        // The count follows the end of its own bar. At length 0 right() is one less than left(),
        // so the count stands one gap after where the bar would begin.
        painter.drawText(QRect(barRect.right() + 1 + l.pad, top, l.count + l.pad, l.row),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QLocale(QLocale::Russian).toString(b.films));
    }
    painter.restore();
}

QImage StatsChart::Image() const {
    const qreal scale = devicePixelRatioF();
    // A chart squeezed narrower than its hint is still pictured at the hinted width, and the
    // height is worked out for the width chosen.
    const QSize size(std::max(width(), sizeHint().width()),
                     HeightFor(std::max(width(), sizeHint().width()), font()));
    // Made in device pixels and then told its ratio, so painting goes on in the widget's units:
    // 400 by 341 at a scale of 2 is a picture of 800 by 682.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    Paint(painter, QRect(QPoint(0, 0), size), palette(), font());
    return image;
}

QSize StatsChart::sizeHint() const {
    const QFontMetrics fm(font());
    const int width = 40 * fm.averageCharWidth();
    return {width, HeightFor(width, font())};
}

QSize StatsChart::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // Half the hint's width. The height does not shrink with it: long names are elided, but each
    // bar keeps its row.
    const int width = 20 * fm.averageCharWidth();
    return {width, HeightFor(width, font())};
}

void StatsChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter, rect(), palette(), font());
    // Drawn here and not in Paint, so that the focus frame stays out of pictures and prints.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

bool StatsChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int bar = BarAt(help->pos());
        if (bar >= 0) {
            QToolTip::showText(help->globalPos(), BarText(bar), this, BarRect(bar));
        } else {
            // Off the bars an old tip goes away, and the ignored event lets Qt offer the request
            // to the parent widget.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

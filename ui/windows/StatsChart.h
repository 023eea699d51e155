// A bar chart of films by group, painted in the palette's colours.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

class QPainter;

// One chart of the statistics window: a heading, then a bar a group with
// the group's name on its left and its films on its right, the longest bar
// the group with most films. Hovering over a bar tells its films and their
// share. It paints itself, a PNG and a printed page alike (Paint).
class StatsChart : public QWidget {
    Q_OBJECT

  public:
    // A group and its films; `muted` for "прочие" and "(пусто)", which are
    // painted in the palette's quieter colour.
    struct Bar {
        QString label;
        qulonglong films = 0;
        bool muted = false;
        // "прочие": the bars are scaled to the other groups, and this one,
        // when it has more films than any, is given its count alone.
        bool others = false;
    };

    StatsChart(const QString& title, QWidget* parent = nullptr);

    // The chart's heading ("По годам").
    QString Title() const { return title_; }
    // Replaces the bars; `total` is the films shares are counted of.
    void SetBars(std::vector<Bar> bars, qulonglong total);
    const std::vector<Bar>& Bars() const { return bars_; }
    // A bar's text as the tooltip and a screen reader give it:
    // "1970-е: 12 фильмов (3,4 %)".
    QString BarText(int bar) const;
    // Where bar `bar` (its row: name, bar and count) is, in the widget.
    QRect BarRect(int bar) const;
    // The bar at `pos` in the widget, or -1.
    int BarAt(const QPoint& pos) const;

    // Paints the chart into `area` (its width; its height is HeightFor it)
    // in `palette`'s colours and `font`.
    void Paint(QPainter& painter, const QRect& area, const QPalette& palette,
               const QFont& font) const;
    // Paints bars `first` to `first + count - 1` under `heading`, laid out
    // and scaled as the whole chart is: a printed chart goes on over pages.
    void PaintBars(QPainter& painter, const QRect& area, const QPalette& palette, const QFont& font,
                   int first, int count, const QString& heading) const;
    // How many bars fit under a heading in `height`, and the height `count`
    // bars take under it, in `font`.
    int BarsFitting(int height, const QFont& font) const;
    int HeightOfBars(int count, const QFont& font) const;
    // The height the chart takes `width` wide in `font`.
    int HeightFor(int width, const QFont& font) const;
    // The chart as a picture, as the screen shows it (at the screen's
    // scale), on the window's own background.
    QImage Image() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return HeightFor(width, font()); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Layout;
    Layout LayoutFor(int width, const QFont& font) const;

    QString title_;
    std::vector<Bar> bars_;
    qulonglong total_ = 0;
};

// "1 фильм", "2 фильма", "5 фильмов", with the number's digits grouped.
QString FilmsText(qulonglong films);

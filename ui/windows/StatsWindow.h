// The statistics window: the shape of the films shown, in counts and charts.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "file/ListDocument.h"
#include "query/FilmStats.h"

class QLabel;
class QPagedPaintDevice;
class QProgressBar;
class QTimer;
class StatsChart;
class TStringGrid;

// A window of its own over the table window (modeless: the table stays in
// use), for the rows the grid shows: the filter's rows while it is on. It
// counts again a moment after the table or the rows shown change, and
// closes when the table window is hidden. The count runs on a thread of its
// own over a copy of the fields, so the table may change meanwhile; while
// it runs long the window shows how far it is.
class StatsWindow : public QWidget {
    Q_OBJECT

  public:
    // Made hidden, counting at once; owned by `owner`, the table window,
    // whose list `list` (titled `title`) no file this window writes may be.
    StatsWindow(TStringGrid* grid, const table::ListDocument& list, const QString& title,
                QWidget* owner);
    ~StatsWindow() override;

    // Counts the rows shown now, dropping a count under way.
    void Recount();
    // Whether a count is under way.
    bool Counting() const { return job_ != nullptr; }
    // The last count shown; none before the first is done.
    const std::optional<table::FilmStats>& Stats() const { return stats_; }
    // The counts in words, as the window shows them above the charts.
    QLabel* Summary() const { return summary_; }
    // By decade, year, genre, director and rating.
    const std::vector<StatsChart*>& Charts() const { return charts_; }

    // "Сохранить изображение…": asks for a PNG file and writes `chart` to it.
    void SaveChartClick(StatsChart* chart);
    // Writes `chart` as a PNG file at `path`, whole or not at all; false
    // when it could not.
    static bool SaveChartImage(const StatsChart* chart, const QString& path);
    // "Печать…": the print dialog, then the counts and every chart on it.
    void PrintClick();
    // "Сохранить в PDF…": asks for a file and writes the pages to it.
    void PdfClick();
    // Paints the counts and the charts on `device`, a printer or a PDF
    // writer, in dark ink on white whatever the screen's palette, a chart
    // never split across pages. Returns the pages, 0 when it could not.
    int PrintTo(QPagedPaintDevice& device) const;

  signals:
    // A count is done and shown.
    void counted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // What one count shares with its thread.
    struct Job {
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> counted{0};
        std::size_t films = 0;
    };
    void PlaceOver(const QWidget* owner);
    void StopCount();
    void Show(const std::shared_ptr<Job>& job, std::optional<table::FilmStats> stats, bool failed);
    void ShowProgress();
    QString SummaryText(const table::FilmStats& st) const;

    QPointer<TStringGrid> grid_;
    const table::ListDocument& list_;
    QLabel* summary_;
    QLabel* note_;
    QProgressBar* progress_;
    std::vector<StatsChart*> charts_;
    QTimer* recount_;
    QTimer* progressTimer_;
    std::optional<table::FilmStats> stats_;
    std::shared_ptr<Job> job_;
    std::thread thread_;
    // Of the list the rows shown are taken from, at the last count.
    qulonglong listFilms_ = 0;
    bool filtered_ = false;
};

/*
 * Counts the films the grid shows and presents them as a summary and five charts, to be printed or
 * saved as PNG or PDF. Recount copies the rows on the window's thread, a worker counts the copy,
 * and a queued call brings the answer to Show, which fills the widgets. job_ marks the count in
 * hand, so late answers of another job are dropped. Changes in the model only restart a timer.
 * StopCount must run before a new worker starts and before the window goes. Prints and pictures
 * use what the widgets hold and count nothing again.
 */
#include "windows/StatsWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "base/CellCodec.h"
#include "base/CorePath.h"
#include "base/Messages.h"
#include "grid/TStringGrid.h"
#include "windows/ListDialog.h"
#include "windows/PdfInstead.h"
#include "windows/StatsChart.h"

namespace {

// A count that takes longer than this shows how far it is.
constexpr int kProgressAfterMs = 250;
// The table changing counts again after this quiet, not at every key.
constexpr int kRecountAfterMs = 400;

QString Number(qulonglong n) { return QLocale(QLocale::Russian).toString(n); }

// "у 1 фильма", "у 21 фильма", "у 5 фильмов": after "у" the word is genitive.
QString OfFilms(qulonglong n) {
    // 1, 21 and 101 take "фильма", while 11 and 111 do not. 2 to 4 need no case of their own,
    // since in the genitive they go with 5.
    return Number(n) +
           (n % 10 == 1 && n % 100 != 11 ? QStringLiteral(" фильма") : QStringLiteral(" фильмов"));
}

// The titles in the constructor and the array in Show follow this same order, and Show casts a
// position to this type: a chart moved in one place must move in all three.
enum ChartIndex { kDecade, kYear, kGenre, kDirector, kRating };

// The bars of a chart as the window names them.
std::vector<StatsChart::Bar> BarsOf(const std::vector<table::StatsBar>& bars, ChartIndex chart) {
    std::vector<StatsChart::Bar> out;
    for (const table::StatsBar& b : bars) {
        StatsChart::Bar bar;
        bar.films = b.films;
        switch (b.kind) {
            case table::StatsBar::Kind::kValue:
                // The label is decoded from the form the cells are kept in. A decade's "1970"
                // becomes "1970-е"; the other charts show the value as it is.
                bar.label = DecodeCell(b.label);
                if (chart == kDecade) bar.label += QStringLiteral("-е");
                break;
            case table::StatsBar::Kind::kOthers:
                // The name tells how many groups are gathered here. `others` takes the bar out of
                // the chart's scale, which `muted` alone does not do: the two kinds below are
                // still scaled with the rest.
                bar.label = QStringLiteral("прочие (%1)").arg(Number(b.groups));
                bar.muted = true;
                bar.others = true;
                break;
            case table::StatsBar::Kind::kNotNumber:
                bar.label = QStringLiteral("не число");
                bar.muted = true;
                break;
            case table::StatsBar::Kind::kEmpty:
                bar.label = QStringLiteral("(пусто)");
                bar.muted = true;
                break;
        }
        out.push_back(std::move(bar));
    }
    return out;
}

// "2 ч 05 мин" for 125 minutes; hours of a long list grouped as numbers.
QString Duration(std::uint64_t minutes) {
    // Hours are not turned into days: 6000 minutes give "100 ч 00 мин".
    return QStringLiteral("%1 ч %2 мин")
        .arg(Number(minutes / 60))
        .arg(minutes % 60, 2, 10, QChar('0'));
}

// Paper's colours: dark ink on white, whatever the screen's palette.
QPalette PaperPalette() {
    QPalette p(QColor(Qt::white));
    // PaintBars takes its text, bars, muted bars and muted names from the roles set below. If it
    // comes to use another role, that role needs a paper colour here too.
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x5c, 0x9c));
    p.setColor(QPalette::Mid, QColor(0xb0, 0xb0, 0xb0));
    p.setColor(QPalette::PlaceholderText, QColor(0x50, 0x50, 0x50));
    return p;
}

}  // namespace

StatsWindow::StatsWindow(TStringGrid* grid, const table::ListDocument& list, const QString& title,
                         QWidget* owner)
    : QWidget(owner, Qt::Window), grid_(grid), list_(list) {
    setWindowTitle(QStringLiteral("Статистика — %1").arg(title));
    setAccessibleName(QStringLiteral("Статистика"));
    setAccessibleDescription(
        QStringLiteral("Счёт фильмов, показанных в таблице, и диаграммы по годам, жанрам, "
                       "режиссёрам и оценкам"));

    // Made without a parent: setWidget below hands it to the scroll area, which the outer layout
    // puts under the window, so the whole tree is deleted with the window.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    summary_ = new QLabel;
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    summary_->setWordWrap(true);
    column->addWidget(summary_);
    const QString titles[] = {QStringLiteral("По десятилетиям"), QStringLiteral("По годам"),
                              QStringLiteral("По жанрам (15 самых частых)"),
                              QStringLiteral("По режиссёрам (15 самых частых)"),
                              QStringLiteral("По оценкам (по целой части)")};
    for (const QString& title : titles) {
        auto* chart = new StatsChart(title);
        charts_.push_back(chart);
        column->addWidget(chart);
        auto* save = new QPushButton(QStringLiteral("Сохранить изображение…"));
        // The five buttons bear the same text, so the description tells a screen reader which
        // chart each one saves.
        save->setAccessibleDescription(QStringLiteral("Диаграмма «%1» в файл PNG").arg(title));
        connect(save, &QPushButton::clicked, this, [this, chart] { SaveChartClick(chart); });
        auto* row = new QHBoxLayout;
        row->addWidget(save);
        row->addStretch();
        column->addLayout(row);
        column->addSpacing(fontMetrics().height() / 2);
    }
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content takes the width of the view, so the charts widen with the window instead of
    // keeping the width they hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    note_ = new QLabel;
    progress_ = new QProgressBar;
    progress_->setAccessibleName(QStringLiteral("Подсчёт"));
    progress_->hide();
    auto* print = new QPushButton(QStringLiteral("Печать…"));
    auto* pdf = new QPushButton(QStringLiteral("Сохранить в PDF…"));
    connect(print, &QPushButton::clicked, this, &StatsWindow::PrintClick);
    connect(pdf, &QPushButton::clicked, this, &StatsWindow::PdfClick);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note_, 1);
    bottom->addWidget(progress_, 1);
    bottom->addWidget(print);
    bottom->addWidget(pdf);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addLayout(bottom);

    PlaceOver(owner);

    recount_ = new QTimer(this);
    recount_->setSingleShot(true);
    recount_->setInterval(kRecountAfterMs);
    connect(recount_, &QTimer::timeout, this, &StatsWindow::Recount);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &StatsWindow::ShowProgress);
    if (grid_) {
        QAbstractItemModel* model = grid_->model();
        // start() on a running timer begins the wait again: changes at 0, 300 and 600 ms give one
        // count, at 1000 ms.
        const auto later = [this] { recount_->start(); };
        connect(model, &QAbstractItemModel::dataChanged, this, later);
        connect(model, &QAbstractItemModel::rowsInserted, this, later);
        connect(model, &QAbstractItemModel::rowsRemoved, this, later);
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::layoutChanged, this, later);
    }
    // The table window hidden is the list closed: this window goes with it.
    if (owner) owner->installEventFilter(this);
    // Comes last, since the count uses the labels, the progress bar and both timers made above,
    // and a copy that fails is reported through them at once.
    Recount();
}

// The worker uses `this`, and destroying a std::thread that is still joinable ends the program, so
// the count is stopped and waited for first.
StatsWindow::~StatsWindow() { StopCount(); }

void StatsWindow::PlaceOver(const QWidget* owner) {
    // Over the table window's middle and inside the screen, as tall as its
    // charts ask within the screen: a window manager may leave a new window
    // where it first comes, half off the screen.
    const QScreen* screen = owner ? owner->screen() : this->screen();
    // With no screen known, a fixed area lets the sums below go on.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics fm(font());
    // Given in characters and lines, so the size follows the font, then cut to nine tenths of the
    // screen's width and to its height less six lines. With lines of 16 the height asked is 704;
    // an area 768 high cuts it to 672.
    const QSize size =
        QSize(80 * fm.averageCharWidth(), 44 * fm.height())
            .boundedTo(QSize(area.width() * 9 / 10, area.height() - 6 * fm.height()));
    resize(size);
    QRect placed(QPoint(), size);
    placed.moveCenter(owner ? owner->window()->geometry().center() : area.center());
    // Right and bottom are corrected before left and top, so where both cannot be kept the upper
    // left corner wins and the title bar stays within reach.
    if (placed.right() > area.right()) placed.moveRight(area.right());
    // Until the window manager frames it, the place is the client's: its
    // title bar comes on top, so room for one is left below as well.
    const int bottom = area.bottom() - fm.height() * 2;
    if (placed.bottom() > bottom) placed.moveBottom(bottom);
    if (placed.left() < area.left()) placed.moveLeft(area.left());
    // A title bar's height left above it for the frame.
    if (placed.top() < area.top() + fm.height() * 2) placed.moveTop(area.top() + fm.height() * 2);
    move(placed.topLeft());
}

void StatsWindow::StopCount() {
    // The flag comes before the join: the worker reads it when the counter calls back, and this
    // thread is blocked until the worker ends. A worker that has already finished needs the join
    // as well, since assigning to a joinable std::thread ends the program.
    if (job_) job_->stop = true;
    if (thread_.joinable()) thread_.join();
    // An answer already queued no longer matches job_ once it is empty, so Show drops it.
    job_.reset();
}

void StatsWindow::Recount() {
    StopCount();
    // A change still waiting for its turn is covered by the count that starts now.
    recount_->stop();
    if (!grid_) return;
    // Text still in the cell editor goes into the table first, or the copy would lack it.
    grid_->CommitEdit();
    std::shared_ptr<table::FilmStatsSnapshot> films;
    try {
        // The copy is made here, on the window's thread, where the table
        // cannot change under it; the thread counts the copy alone.
        films = std::make_shared<table::FilmStatsSnapshot>(grid_->Table(), grid_->ShownRows());
    } catch (...) {
        // No job exists yet, so Show is given none and goes straight to the message.
        Show(nullptr, std::nullopt, true);
        return;
    }
    // Noted together with the copy, so that the summary's two numbers belong to the same moment
    // even if the table changes during the count.
    listFilms_ = qulonglong(grid_->RowCount() - 1);
    filtered_ = !grid_->FilmModel()->ShowsAll();
    auto job = std::make_shared<Job>();
    job->films = films->Films();
    job_ = job;
    note_->setText(QStringLiteral("Подсчёт…"));
    // The lambda holds its job, so a later job cannot have the same address and pass for it. A
    // count shown within 200 ms has emptied job_ before this fires, and the bar does not appear.
    QTimer::singleShot(kProgressAfterMs, this, [this, job] {
        if (job_ == job) {
            ShowProgress();
            progressTimer_->start();
        }
    });
    QPointer<StatsWindow> self(this);
    // The worker shares ownership of the job and the copy, so both last until it ends, even after
    // job_ is reset.
    thread_ = std::thread([this, job, films] {
        std::optional<table::FilmStats> stats;
        bool failed = false;
        try {
            // Called as the count goes on: it leaves the number done for the progress bar, and
            // returning false asks the counter to stop.
            stats = table::CountFilmStats(*films, [&job](std::size_t n) {
                job->counted = n;
                return !job->stop;
            });
        } catch (...) {
            // An exception that leaves a thread's function ends the program, so it is turned into
            // a flag for Show.
            failed = true;
        }
        // A count that was stopped sends no answer, since StopCount has already given it up.
        if (job->stop) return;
        // Queued to the window's thread; dropped if the window is gone first
        // (its destructor waits for this thread, so `this` is still whole).
        QMetaObject::invokeMethod(
            this,
            [this, job, stats = std::move(stats), failed]() mutable {
                Show(job, std::move(stats), failed);
            },
            Qt::QueuedConnection);
    });
}

void StatsWindow::ShowProgress() {
    if (!job_) return;
    progress_->setRange(0, 1000);
    // In thousandths, which fit the bar's int however long the list is: 50,000 films of 200,000
    // give 250. An empty count is set to 0 without dividing.
    progress_->setValue(
        job_->films == 0 ? 0 : int(1000.0 * double(job_->counted) / double(job_->films)));
    progress_->show();
}

void StatsWindow::Show(const std::shared_ptr<Job>& job, std::optional<table::FilmStats> stats,
                       bool failed) {
    // A null job is let through on purpose: it is how Recount reports that the copy could not be
    // made.
    if (job != job_ && job) return;  // an older count's answer
    // Queuing this call was the worker's last act, so the wait is short, and thread_ is then free
    // to take the next worker.
    if (thread_.joinable()) thread_.join();
    job_.reset();
    progressTimer_->stop();
    progress_->hide();
    if (failed || !stats) {
        // The summary and the charts of the last good count stay as they were beside this note.
        note_->setText(QStringLiteral("Не хватило памяти для подсчёта"));
        return;
    }
    note_->clear();
    stats_ = std::move(stats);
    const table::FilmStats& st = *stats_;
    summary_->setText(SummaryText(st));
    const std::vector<table::StatsBar>* bars[] = {&st.byDecade, &st.byYear, &st.byGenre,
                                                  &st.byDirector, &st.byRating};
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        // Shares are taken of all the films counted, not of the sum of the chart's own bars.
        charts_[i]->SetBars(BarsOf(*bars[i], ChartIndex(i)), st.films);
    }
    // Sent after the summary and the charts are filled, so a listener finds the new values in
    // place.
    emit counted();
}

QString StatsWindow::SummaryText(const table::FilmStats& st) const {
    QStringList lines;
    lines << (filtered_ ? QStringLiteral("Фильмов: %1 (показаны совпадающие строки, всего в "
                                         "списке %2)")
                              .arg(Number(st.films), Number(listFilms_))
                        : QStringLiteral("Фильмов: %1").arg(Number(st.films)));
    lines << QStringLiteral("Разных названий: %1").arg(Number(st.titles));
    lines << QStringLiteral("Разных режиссёров: %1").arg(Number(st.directors));
    // When no film has a year, a time or a rating, the line says so in words; for time and rating
    // the test also keeps the averages below from dividing by zero.
    if (st.dated > 0) {
        lines << QStringLiteral("Годы: %1–%2, разных лет %3; год указан у %4")
                     .arg(st.firstYear)
                     .arg(st.lastYear)
                     .arg(Number(st.years))
                     .arg(OfFilms(st.dated));
    } else {
        lines << QStringLiteral("Годы: не указаны");
    }
    if (st.timed > 0) {
        lines << QStringLiteral("Общее время: %1, в среднем %2 мин (время числом указано у %3)")
                     .arg(Duration(st.minutes))
                     .arg(Number((st.minutes + st.timed / 2) / st.timed))
                     .arg(OfFilms(st.timed));
    } else {
        lines << QStringLiteral("Общее время: не указано");
    }
    if (st.rated > 0) {
        lines
            << QStringLiteral("Средняя оценка: %1 (оценка числом указана у %2)")
                   .arg(QLocale(QLocale::Russian).toString(st.ratingSum / double(st.rated), 'f', 2))
                   .arg(OfFilms(st.rated));
    } else {
        lines << QStringLiteral("Средняя оценка: оценок числом нет");
    }
    return lines.join(QChar('\n'));
}

void StatsWindow::SaveChartClick(StatsChart* chart) {
    const std::unique_ptr<QFileDialog> dialog(MakeListDialog(this, QFileDialog::AcceptSave));
    dialog->setWindowTitle(QStringLiteral("Сохранить изображение"));
    // The dialog must ask before a file is replaced, as QSaveFile replaces it without a question.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setNameFilter(QStringLiteral("Изображение PNG (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    // The first two words of the title make the name: "По жанрам (15 самых частых)" offers "По
    // жанрам.png".
    dialog->selectFile(chart->Title().section(QChar(' '), 0, 1) + QStringLiteral(".png"));
    if (dialog->exec() != QDialog::Accepted) return;
    const QString path = dialog->selectedFiles().value(0);
    // The list's own file is never written over, whatever it is named.
    if (list_.IsListFile(CorePath(path))) {
        ShowMessage(QStringLiteral("Сохранение изображения в файл самого списка невозможно"));
        return;
    }
    if (!SaveChartImage(chart, path)) {
        ShowMessage(QStringLiteral("Ошибка сохранения изображения в файл"));
    }
}

bool StatsWindow::SaveChartImage(const StatsChart* chart, const QString& path) {
    // QSaveFile writes to a temporary file that takes the real name at commit(), so a save that
    // fails midway leaves an earlier picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!chart->Image().save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Gives the number of pages, or 0 for any failure: a painter that does not start, a page that
// cannot be added, or an end that fails. Callers must take 0 as an error and not commit the file.
int StatsWindow::PrintTo(QPagedPaintDevice& device) const {
    QPainter painter(&device);
    if (!painter.isActive()) return 0;
    // Laid out in units of a 96 dpi screen's pixels, fonts in pixels too,
    // so that the page looks as the window does whatever the device.
    const double scale = device.logicalDpiX() / 96.0;
    // At 1200 dpi the scale is 12.5: a page 9600 dots wide is laid out as 768 units, and the 12
    // pixel font comes out 150 dots high.
    painter.scale(scale, scale);
    const QRect page(0, 0, int(painter.viewport().width() / scale),
                     int(painter.viewport().height() / scale));
    const QPalette paper = PaperPalette();
    QFont font = this->font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics fm(font);
    int pages = 1;
    int y = 0;
    const QString heading = windowTitle();
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(14);
    painter.setFont(bold);
    painter.drawText(QRect(0, y, page.width(), QFontMetrics(bold).height()), Qt::AlignLeft,
                     heading);
    y += QFontMetrics(bold).height() * 3 / 2;
    painter.setFont(font);
    // Measured with the font, width and wrapping it is drawn with, so that y moves down by what
    // the text takes and the first chart does not run into it.
    const QRect summaryRect = fm.boundingRect(QRect(0, 0, page.width(), page.height()),
                                              Qt::TextWordWrap, summary_->text());
    painter.drawText(QRect(0, y, page.width(), summaryRect.height()), Qt::TextWordWrap,
                     summary_->text());
    y += summaryRect.height() + fm.height();
    for (const StatsChart* chart : charts_) {
        // A chart starts on a new page unless it fits whole where it is; one
        // taller than a page goes on over the next under its heading again.
        const int bars = int(chart->Bars().size());
        // At the top of a page no new one is begun, or a chart taller than a page would leave a
        // blank one before it.
        if (y > 0 && y + chart->HeightOfBars(bars, font) > page.height()) {
            if (!device.newPage()) return 0;
            ++pages;
            y = 0;
        }
        for (int first = 0;;) {
            // At least one bar is taken even where none fits, or the loop would not advance. With
            // 40 bars and room for 25, the first round paints bars 0 to 24 and the next page bars
            // 25 to 39.
            const int fit = std::max(1, chart->BarsFitting(page.height() - y, font));
            // A chart without bars still goes through one round with a count of 1, which prints
            // its heading and "нет фильмов".
            const int count = std::min(fit, std::max(1, bars - first));
            const QString heading =
                first == 0 ? chart->Title() : chart->Title() + QStringLiteral(" (продолжение)");
            chart->PaintBars(painter, QRect(0, y, page.width(), chart->HeightOfBars(count, font)),
                             paper, font, first, count, heading);
            y += chart->HeightOfBars(count, font) + fm.height();
            first += count;
            if (first >= bars) break;
            if (!device.newPage()) return 0;
            ++pages;
            y = 0;
        }
    }
    // Ending the painter can fail after every page was drawn, and then the whole print counts as
    // failed.
    return painter.end() ? pages : 0;
}

void StatsWindow::PrintClick() {
    // Where the print dialog cannot print, the button leads to saving a PDF instead.
    if (!PrintDialogCanPrint()) {
        PdfClick();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Статистика"));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() != QDialog::Accepted) return;
    // A PDF chosen in the print dialog is not left to QPrinter: its path is first compared with
    // the list's own file, and the pages then go through QSaveFile.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        if (list_.IsListFile(CorePath(printer.outputFileName()))) {
            ShowMessage(QStringLiteral("Сохранение PDF в файл самого списка невозможно"));
            return;
        }
        // Written beside the file it replaces, as the list's own prints are.
        QSaveFile file(printer.outputFileName());
        int pages = 0;
        if (file.open(QIODevice::WriteOnly)) {
            QPdfWriter pdf(&file);
            // The paper, margins and resolution chosen in the dialog are carried over, since the
            // printer itself is not painted on here.
            pdf.setPageLayout(printer.pageLayout());
            pdf.setResolution(printer.resolution());
            pdf.setTitle(QStringLiteral("Статистика"));
            pages = PrintTo(pdf);
        }
        // The PDF writer's scope has ended by now. With 0 pages commit() is not reached, and
        // QSaveFile discards its temporary file, so the file that was there remains. A file that
        // could not be opened also ends here, with pages still 0.
        if (pages == 0 || !file.commit()) ShowMessage(QStringLiteral("Ошибка печати"));
        return;
    }
    if (PrintTo(printer) == 0) ShowMessage(QStringLiteral("Ошибка печати"));
}

void StatsWindow::PdfClick() {
    const std::unique_ptr<QFileDialog> dialog(MakeListDialog(this, QFileDialog::AcceptSave));
    dialog->setWindowTitle(QStringLiteral("Сохранить в PDF"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setNameFilter(QStringLiteral("Документ PDF (*.pdf)"));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(QStringLiteral("Статистика.pdf"));
    if (dialog->exec() != QDialog::Accepted) return;
    const QString path = dialog->selectedFiles().value(0);
    if (list_.IsListFile(CorePath(path))) {
        ShowMessage(QStringLiteral("Сохранение PDF в файл самого списка невозможно"));
        return;
    }
    QSaveFile file(path);
    int pages = 0;
    if (file.open(QIODevice::WriteOnly)) {
        // Nothing is printed on this printer: it lends the PDF its resolution and page layout.
        QPrinter printer(QPrinter::HighResolution);
        QPdfWriter pdf(&file);
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        pdf.setTitle(QStringLiteral("Статистика"));
        pdf.setCreator(QStringLiteral("База фильмов"));
        pages = PrintTo(pdf);
    }
    // The order matters: pages is tested first, so a broken PDF does not replace an earlier one.
    if (pages == 0 || !file.commit()) ShowMessage(QStringLiteral("Ошибка сохранения в файл PDF"));
}

bool StatsWindow::eventFilter(QObject* watched, QEvent* event) {
    // A spontaneous hide comes from the window system, as when the table window is minimised, and
    // leaves this window open; a hide made by the program closes it.
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous()) close();
    // The event is passed on, so the table window still handles its own hiding.
    return QWidget::eventFilter(watched, event);
}

void StatsWindow::keyPressEvent(QKeyEvent* event) {
    // Escape with a modifier held is not taken here and goes on to QWidget like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

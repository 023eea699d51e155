#include "windows/RepeatsView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

#include "base/Messages.h"
#include "grid/FilmGridModel.h"
#include "grid/TStringGrid.h"
#include "query/FilmRepeats.h"

namespace {

// Russian's three forms of a noun after a number: one (1, 21, 101), few
// (2-4, 22-24) and many (0, 5-20, 25-30, 111).
QString Counted(std::size_t n, const char* one, const char* few, const char* many) {
    const std::size_t tens = n % 100, units = n % 10;
    const char* form = many;
    if (tens < 11 || tens > 14) {
        if (units == 1) form = one;
        if (units >= 2 && units <= 4) form = few;
    }
    // Thousands apart, as Russian writes them: "219 776".
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::Russian).toString(qulonglong(n)),
                                       QString::fromUtf8(form));
}

}  // namespace

RepeatsView::RepeatsView(TStringGrid* grid, QWidget* parent)
    : QFrame(parent), grid_(grid), note_(new QLabel(this)), close_(new QToolButton(this)) {
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Повторы"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 1, 1, 1);
    row->setSpacing(4);
    note_->setTextFormat(Qt::PlainText);
    row->addWidget(note_, 1);
    close_->setText(QStringLiteral("Показать все строки"));
    close_->setAutoRaise(true);
    close_->setToolTip(QStringLiteral("Показать все строки (Escape)"));
    close_->setAccessibleName(QStringLiteral("Показать все строки"));
    row->addWidget(close_);
    connect(close_, &QToolButton::clicked, this, &RepeatsView::Stop);
    hide();

    action_ = new QAction(QStringLiteral("Найти повторы"), this);
    action_->setCheckable(true);
    connect(action_, &QAction::triggered, this, [this](bool on) { on ? Start() : Stop(); });

    // Rows deleted, put back, added or edited change what the list repeats:
    // the note follows. A sort or its undoing puts the rows in another
    // order, in which the groups are found again.
    FilmGridModel* model = grid_->FilmModel();
    const auto recount = [this] { Later(false); };
    connect(model, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(model, &QAbstractItemModel::rowsInserted, this, recount);
    connect(model, &QAbstractItemModel::layoutChanged, this, recount);
    connect(model, &QAbstractItemModel::dataChanged, this, recount);
    connect(model, &FilmGridModel::sortedChanged, this, [this] { Later(true); });
    // Another list, or every row shown by someone else (the filter): the
    // mode is over.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (active_ && !showing_ && grid_->FilmModel()->ShowsAll()) Stop();
    });
}

QString RepeatsView::NoteFor(std::size_t groups, std::size_t films) {
    if (groups == 0) return QStringLiteral("Повторов нет");
    return QStringLiteral("Повторов: %1, %2")
        .arg(Counted(groups, "группа", "группы", "групп"),
             Counted(films, "фильм", "фильма", "фильмов"));
}

QString RepeatsView::Note() const { return note_->text(); }

void RepeatsView::Start() {
    RunGuarded([&] {
        grid_->CommitEdit();
        if (!active_) gridDescription_ = grid_->accessibleDescription();
        ShowFound();
        if (!active_) {
            active_ = true;
            show();
            emit activeChanged(true);
        }
        action_->setChecked(true);
    });
}

void RepeatsView::ShowFound() {
    const table::FilmRepeats found = table::FindRepeats(grid_->Table());
    Describe(found);
    showing_ = true;
    // A search of the filter under way ends here, before its rows could
    // replace these.
    grid_->ShowAllRows();
    grid_->FilmModel()->ShowOnly(found.rows, FilmGridModel::ShownOrder::kOwn);
    showing_ = false;
    if (!found.rows.empty()) {
        grid_->setCurrentIndex(grid_->FilmModel()->index(0, 0));
    }
}

void RepeatsView::Stop() {
    action_->setChecked(false);
    if (!active_) return;
    RunGuarded([&] {
        active_ = false;
        // The keyboard goes back to the table, never on to "Сохранить".
        if (close_->hasFocus()) grid_->setFocus();
        hide();
        FilmGridModel* model = grid_->FilmModel();
        const QModelIndex at = grid_->currentIndex();
        const int film = at.isValid() ? model->TableRow(at.row()) : 0;
        const int column = at.isValid() ? at.column() : 0;
        showing_ = true;
        grid_->ShowAllRows();
        showing_ = false;
        grid_->setAccessibleDescription(gridDescription_);
        if (film > 0 && film < model->RowCount()) {
            const QModelIndex now = model->index(model->ModelRow(film), column);
            grid_->setCurrentIndex(now);
            grid_->scrollTo(now, QAbstractItemView::PositionAtCenter);
        }
        emit activeChanged(false);
    });
}

void RepeatsView::Later(bool refind) {
    if (!active_ || showing_) return;
    refindQueued_ = refindQueued_ || refind;
    if (recountQueued_) return;
    recountQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        recountQueued_ = false;
        const bool refind = refindQueued_;
        refindQueued_ = false;
        if (!active_) return;
        RunGuarded([&] { refind ? ShowFound() : Recount(); });
    });
}

void RepeatsView::Recount() { Describe(table::FindRepeats(grid_->Table())); }

void RepeatsView::Describe(const table::FilmRepeats& found) {
    note_->setText(NoteFor(found.Groups(), found.Films()));
    // A screen reader hears the note with the table, as it hears the label's
    // own changes.
    grid_->setAccessibleDescription(QStringLiteral("Только повторы. %1. Escape показывает все "
                                                   "строки. %2")
                                        .arg(Note(), gridDescription_));
}

#include "grid/RowFilter.h"

#include <QElapsedTimer>
#include <QTimer>

#include "base/CellCodec.h"
#include "grid/FilmGridModel.h"

RowFilter::RowFilter(FilmGridModel* model, QObject* parent) : QObject(parent), model_(model) {
    // The rows found so far may be gone or changed: the search starts again.
    connect(model_, &QAbstractItemModel::modelReset, this, &RowFilter::TableChanged);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &RowFilter::TableChanged);
    connect(model_, &QAbstractItemModel::dataChanged, this, &RowFilter::TableChanged);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &RowFilter::TableChanged);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &RowFilter::TableChanged);
}

RowFilter::~RowFilter() = default;

void RowFilter::ShowMatching(const QString& text, bool caseSensitive) {
    if (text.isEmpty()) {
        ShowAll();
        return;
    }
    // Every row holding the longer text holds the shorter one, so only the
    // rows shown for it need searching.
    const bool narrow =
        !model_->ShowsAll() && !shownText_.isEmpty() && caseSensitive == shownCaseSensitive_ &&
        text.contains(shownText_, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    text_ = text;
    caseSensitive_ = caseSensitive;
    Start(narrow);
}

void RowFilter::ShowAll() {
    ++generation_;
    scan_.reset();
    find_.reset();
    shownText_.clear();
    text_.clear();
    applying_ = true;
    model_->ShowAll();
    applying_ = false;
}

void RowFilter::Start(bool narrow) {
    ++generation_;
    scan_.reset();
    find_ = std::make_unique<table::FilmFind>(Utf16(text_), caseSensitive_);
    if (narrow) {
        std::vector<int> among(std::size_t(model_->rowCount()));
        for (std::size_t i = 0; i < among.size(); ++i) among[i] = model_->TableRow(int(i));
        scan_ = std::make_unique<table::FilterScan>(model_->Table(), *find_, std::move(among));
    } else {
        scan_ = std::make_unique<table::FilterScan>(model_->Table(), *find_);
    }
    // The first slice at once: a list of up to some hundred thousand rows
    // is filtered before the key's event is over.
    Continue();
}

void RowFilter::Continue() {
    if (!scan_) return;
    QElapsedTimer slice;
    slice.start();
    while (!scan_->Step(sliceRows_)) {
        if (slice.elapsed() >= sliceMs_) {
            const unsigned generation = generation_;
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == generation_) Continue();
            });
            return;
        }
    }
    std::vector<int> rows = scan_->Take();
    scan_.reset();
    shownText_ = text_;
    shownCaseSensitive_ = caseSensitive_;
    applying_ = true;
    model_->ShowOnly(std::move(rows));
    applying_ = false;
    emit rowsShown();
}

void RowFilter::TableChanged() {
    if (applying_) return;
    // A changed row may now hold a text it did not, hidden or not: the
    // next text searches every row again, and so does a search under way.
    shownText_.clear();
    if (scan_) Start(false);
}

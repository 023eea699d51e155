// The grid's "only matching rows": the rows shown follow the find box's text
// while it is typed, whatever the list's size.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "query/FilmFilter.h"
#include "query/FilmFind.h"

class FilmGridModel;

// Searches the rows in slices, between which the window takes its keys and
// paints: a small list is filtered at once, a big one a few hundredths of a
// second at a time; the rows shown change once the search is complete. A
// longer text searches only the rows the shorter one showed. A change to
// the table while a search runs starts it again.
class RowFilter : public QObject {
    Q_OBJECT

  public:
    explicit RowFilter(FilmGridModel* model, QObject* parent = nullptr);
    ~RowFilter() override;

    // Shows only the rows holding `text` (every row for an empty text).
    void ShowMatching(const QString& text, bool caseSensitive);
    // Shows every row, stopping a search under way.
    void ShowAll();
    // Whether a search is under way.
    bool Searching() const { return scan_ != nullptr; }
    // Makes a slice search at most `rows` rows, going on until `ms`
    // milliseconds have passed (for tests, which need many slices of a
    // small list).
    void SetSlice(std::size_t rows, qint64 ms) {
        sliceRows_ = rows;
        sliceMs_ = ms;
    }

  signals:
    // The rows shown were replaced by those of a finished search.
    void rowsShown();

  private:
    void Start(bool narrow);
    void Continue();
    void TableChanged();

    FilmGridModel* model_;
    QString text_;
    bool caseSensitive_ = false;
    // The text whose rows are shown, complete; empty when every row is.
    QString shownText_;
    bool shownCaseSensitive_ = false;
    std::unique_ptr<table::FilmFind> find_;
    std::unique_ptr<table::FilterScan> scan_;
    bool applying_ = false;
    // A slice's rows and time: the window's keys wait no longer than this.
    std::size_t sliceRows_ = 32768;
    qint64 sliceMs_ = 15;
    // Bumped by every new search, so that a slice queued for an older one
    // does nothing.
    unsigned generation_ = 0;
};

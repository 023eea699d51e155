// "Найти повторы": the table showing only the films that are in the list
// more than once, grouped, under a note of how many there are.
#pragma once

#include <QFrame>
#include <QString>
#include <cstddef>

class QAction;
class QLabel;
class QToolButton;
class TStringGrid;
namespace table {
struct FilmRepeats;
}

// The note bar under the grid and the mode it stands for. While it is on the
// grid shows each group of films with one title and year together, in the
// order of the groups' first rows, every row keeping its number; the rows
// shown stay as they were found while films are deleted and put back (as
// the find box's filter keeps its rows), and the note counts the repeats
// the list holds now. A sort finds the groups again in the new order. The
// bar's close button, Escape in the window, or the menu entry again show
// every row. The find box's "только совпадающие строки" and this mode are
// one at a time: starting either ends the other (the window sees to it).
class RepeatsView : public QFrame {
    Q_OBJECT

  public:
    // A hidden bar for `grid`'s rows.
    explicit RepeatsView(TStringGrid* grid, QWidget* parent = nullptr);

    // Shows only the repeats, found again in the list as it is now.
    void Start();
    // Shows every row again, the film the keyboard was on staying current.
    void Stop();
    // Whether only the repeats are shown.
    bool Active() const { return active_; }
    // The note: "Повторов: 2 группы, 5 фильмов", or "Повторов нет".
    QString Note() const;
    // The context menu's entry, ticked while the repeats are shown: it
    // starts and ends the mode.
    QAction* Action() const { return action_; }
    // The bar's button that ends the mode.
    QToolButton* CloseButton() const { return close_; }

    // The note for `groups` groups of `films` films, in Russian's plural forms.
    static QString NoteFor(std::size_t groups, std::size_t films);

  signals:
    // The mode started or ended.
    void activeChanged(bool active);

  private:
    void ShowFound();
    void Recount();
    void Describe(const table::FilmRepeats& found);
    void Later(bool refind);

    TStringGrid* grid_;
    QLabel* note_;
    QToolButton* close_;
    QAction* action_;
    bool active_ = false;
    // The grid's own description, which the note goes before while on.
    QString gridDescription_;
    // While the view itself changes the rows shown, the model's signals are
    // its own doing.
    bool showing_ = false;
    // A count or a new finding waits for the events in hand to end, so that
    // a block's deletion or a paste counts once.
    bool recountQueued_ = false, refindQueued_ = false;
};

// The table window's find box: a small tool window of its own beside the
// table, so that the table window's layout never changes.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Non-modal; Enter and F3 ask for the next match, Shift+F3 for the previous
// one, Escape closes the box.
class FindBox : public QWidget {
    Q_OBJECT

  public:
    // A hidden box over `window`, which it stays with (transient for it).
    explicit FindBox(QWidget* window);

    // The text to find.
    QString Text() const;
    // Whether "с учётом регистра" is ticked.
    bool CaseSensitive() const;
    // Whether "только совпадающие строки" is ticked and the box is open:
    // the table then shows only the rows holding the text.
    bool OnlyMatches() const;
    // Shows a note under the buttons ("не найдено"); empty clears it.
    void ShowNote(const QString& note);
    // The note shown.
    QString Note() const;
    // Empties the text and the note and unticks "с учётом регистра".
    void Reset();
    // Shows the box beside its window with the text selected and the focus
    // in it.
    void Open();

    // The parts, for tests.
    QLineEdit* TextField() const { return edit_; }
    QCheckBox* CaseBox() const { return caseBox_; }
    QCheckBox* OnlyMatchesBox() const { return onlyMatches_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* PreviousButton() const { return previous_; }

  signals:
    // The next (`forward`) or previous match is asked for.
    void findRequested(bool forward);
    // What the table shows may have changed: the text, the case box or
    // "только совпадающие строки" changed, or the box opened or closed.
    void filterChanged();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* edit_;
    QCheckBox* caseBox_;
    QCheckBox* onlyMatches_;
    QPushButton* next_;
    QPushButton* previous_;
    QLabel* note_;
};

// The progress window of a print, with its "Отмена".
#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>

// Shown at once over `parent`, modal, so that the list cannot change under
// the print: "Печать… стр. N из M" and the button "Отмена"; the button and
// Escape stop the print at the next tick.
class PrintProgress {
  public:
    explicit PrintProgress(QWidget* parent);

    // The tick of PrintList: shows how far the print is and lets the
    // window's events in (the button, Escape, painting) at most every few
    // hundredths of a second; false once the print is cancelled.
    bool operator()(int done, int total);
    // The window itself (for tests).
    QProgressDialog* Window() { return &window_; }

  private:
    QProgressDialog window_;
    QElapsedTimer sinceEvents_;
    bool cancelled_ = false;
};

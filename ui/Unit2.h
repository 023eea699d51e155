// The table window: the film table in a grid, with Save and add-row commands.
#pragma once

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "TStringGrid.h"

class QFileDialog;

// Shown modally by TForm1::openf in one of three modes; closing it resets
// the table. It owns its components, the grid among them, whose model holds
// the one film table, and the file dialog of the first Save.
class TForm2 : public QDialog {
    Q_OBJECT

  public:
    // Creates the window hidden, with the table's header row written.
    explicit TForm2(QWidget* parent = nullptr);

    // The components laid out in Unit2.ui (owned by the window): the top
    // panel with the file name, the grid, the bottom panel with the Save and
    // add-row buttons, and the context menu with its one item.
    QLabel* Panel2;
    TStringGrid* StringGrid1;
    QFrame* Panel1;
    QPushButton* BitBtn1;
    QPushButton* Button1;
    QMenu* PopupMenu1;
    QAction* N1;
    // The dialog of the first Save of a new list: made on first use (it is
    // slow to make) and kept for the rest of the run.
    QFileDialog* SaveDialog1();

    // Writes the header row and the first row number.
    void FormCreate();
    // Appends a numbered row (the button "добавить строку" and N1).
    void N1Click();
    // Saves the table to the file named in Panel2, asking for a name first
    // when there is none.
    void BitBtn1Click();
    // Resets the table as the window closes.
    void FormClose();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void ShowPopup(const QPoint& pos);
    void FitOuterSize();

    QFileDialog* saveDialog_ = nullptr;
    bool outerSizeFitted_ = false;
};

// The table window of the running program.
extern TForm2* Form2;

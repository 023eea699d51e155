// The main window: five commands, and openf, which opens the table window.
#pragma once

#include <QString>
#include <QWidget>

#include "ui_Unit1.h"

class QFileDialog;

// The program's main window; closing it ends the program.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // Creates the window, not yet shown.
    explicit TForm1(QWidget* parent = nullptr);

    // The components laid out in Unit1.ui.
    Ui::TForm1 ui;
    // The dialog of the open and delete commands: made on first use (it is
    // slow to make) and kept for the rest of the run.
    QFileDialog* OpenDialog1();

    // Loads `s` for modes 2 and 3, prepares the table window for the mode
    // (1 new, 2 read, 3 edit) and shows it modally.
    void openf(const QString& s, quint8 mode);
    // openf up to showing the table window; throws table::InOutError when
    // the file cannot be opened.
    void PrepareTableWindow(const QString& s, quint8 mode);

    // "создать файл с базой": a new list.
    void SpeedButton1Click();
    // "открыть для чтения": a chosen list, read only.
    void SpeedButton2Click();
    // "открыть для редактирования": a chosen list, for editing.
    void SpeedButton3Click();
    // "удалить файл": deletes a chosen file without asking.
    void SpeedButton4Click();
    // "выход": ends the program.
    void SpeedButton5Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Runs OpenDialog1 from the last path chosen; empty when cancelled.
    QString ChooseFile();

    QFileDialog* openDialog_ = nullptr;
    QString lastPath_;
};

// The main window of the running program.
extern TForm1* Form1;

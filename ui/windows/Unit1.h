// The main window: five commands, and openf, which opens the table window.
#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>

class QFileDialog;

// The modes openf takes, and the table window shows a list in.
struct OpenMode {
    // A new list, never saved: empty table, editable.
    static constexpr quint8 kCreate = 1;
    // A chosen list to look at: no add-row or Save commands.
    static constexpr quint8 kRead = 2;
    // A chosen list to edit and save.
    static constexpr quint8 kEdit = 3;
};

// The program's main window; closing it ends the program. It owns its five
// buttons and the file dialog of the open and delete commands; the list
// itself belongs to the table window.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // Creates the window, not yet shown.
    explicit TForm1(QWidget* parent = nullptr);

    // The five commands, laid out in Unit1.ui (owned by the window).
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    // The dialog of the open and delete commands: made on first use (it is
    // slow to make) and kept for the rest of the run.
    QFileDialog* OpenDialog1();

    // Loads `s` for OpenMode::kRead and kEdit, prepares the table window for
    // the mode and shows it modally.
    void openf(const QString& s, quint8 mode);
    // openf up to showing the table window; throws table::InOutError when
    // the file cannot be opened. Public for the window benchmark, which
    // shows the window itself to time it.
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

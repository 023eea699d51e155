// The main window: five commands, and openf, which opens the table window.
#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "base/CorePath.h"
#include "windows/OpenMode.h"

class QFileDialog;
class TForm2;

// The program's main window; closing it ends the program. It owns its five
// buttons and the file dialog of the open and delete commands; the list
// itself belongs to the table window.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // When the window is first shown: by whoever made it, or while it is
    // made, as start-up wants it.
    enum class Showing { kLater, kWhileMade };

    // Creates the window, not yet shown; with Showing::kWhileMade it is shown
    // first, at its size, and its buttons are made in it.
    explicit TForm1(QWidget* parent = nullptr, Showing showing = Showing::kLater);
    // Clears Form2 when it is the table window this window made.
    ~TForm1() override;

    // The client size Unit1.ui gives the window, which is fixed.
    static constexpr int kClientWidth = 248;
    static constexpr int kClientHeight = 333;

    // The five commands, laid out in Unit1.ui (owned by the window).
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    // The dialog of the open and delete commands: made on first use (it is
    // slow to make) and kept for the rest of the run.
    QFileDialog* OpenDialog1();

    // Prepares the table window for `s` in `mode` (TForm2::PrepareFor) and
    // shows it modally; an error in the preparation is reported instead.
    // Without a Form2 it makes the table window first, kept for the run.
    void openf(const SystemPath& s, quint8 mode);
    // As above for a name as Qt gives it (CorePath).
    void openf(const QString& s, quint8 mode);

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
    // Runs OpenDialog1 from the last path chosen: the file chosen as the
    // core's bytes; empty when cancelled.
    SystemPath ChooseFile();

    QFileDialog* openDialog_ = nullptr;
    // The table window openf made, when there was no Form2 before it.
    std::unique_ptr<TForm2> form2_;
    QString lastPath_;
};

// The main window of the running program.
extern TForm1* Form1;

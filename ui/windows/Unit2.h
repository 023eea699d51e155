// The table window: the film table in a grid, with Save, add-row, find,
// undo and block commands.
#pragma once

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include "file/ListDocument.h"
#include "grid/TStringGrid.h"
#include "windows/OpenMode.h"
#include "windows/TPanel.h"

class FindBox;
class StatsWindow;
class QFileDialog;
class RepeatsView;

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
    // add-row buttons, and the context menu with its add-row item (the find,
    // history and block items follow it, added by the window).
    TPanel* Panel2;
    TStringGrid* StringGrid1;
    QFrame* Panel1;
    QPushButton* BitBtn1;
    QPushButton* Button1;
    QMenu* PopupMenu1;
    QAction* N1;
    // The dialog of the first Save of a new list: made on first use (it is
    // slow to make) and kept for the rest of the run.
    QFileDialog* SaveDialog1();

    // The one way in for openf: loads `path` (the core's bytes) for
    // OpenMode::kRead and kEdit ("Файл пуст" when it was not read whole),
    // shows or hides the add-row and Save commands for `mode` and names the
    // file in Panel2. Throws table::InOutError when the file cannot be opened.
    void PrepareFor(const std::string& path, quint8 mode);
    // Writes the header row and the first row number.
    void FormCreate();
    // Appends a numbered row (the button "добавить строку" and N1).
    void N1Click();
    // Removes the current film's row, or every row of the selected block
    // (only rows shown), as one step ("удалить строку", Ctrl+Delete); not
    // open for reading.
    void DeleteRowsClick();
    // Saves the table to the list's file, asking for a name first when there
    // is none, and asking before a list not read whole is written over its
    // file.
    void BitBtn1Click();
    // Saves the table under a name the user gives in the save dialog
    // ("Сохранить как…", Ctrl+Shift+S): once it is written there, the green
    // bar names that file and the next Save writes to it. Not open for
    // reading.
    void SaveAsClick();
    // Resets the table as the window closes.
    void FormClose();
    // Opens the find box (Ctrl+F, "Найти…").
    void FindClick();
    // Opens the statistics of the rows shown ("Статистика…"), or counts
    // them again in the window already open.
    void StatsClick();
    // Shows only the rows holding the find box's text while its "только
    // совпадающие строки" is ticked and it is open, else every row.
    void FilterRows();
    // Prints the shown rows through the print dialog ("Печать…", Ctrl+P).
    void PrintClick();
    // Writes the shown rows to a CSV file or an HTML page the user names
    // ("Экспорт…"); the list's own file is never written.
    void ExportClick();
    // The dialog of "Экспорт…": made on first use, kept for the run.
    QFileDialog* ExportDialog1();
    // Appends the films of a CSV or TSV file the user picks, as one step
    // ("Импорт…", modes 1 and 3).
    void ImportClick();
    // Moves to the next (`forward`) or previous cell holding the find box's
    // text and notes in the box when the search wrapped or found nothing;
    // opens the box when it holds no text yet (F3, Shift+F3).
    void FindAgain(bool forward);
    // The find box (made hidden with the window).
    FindBox* Finder() const { return findBox_; }
    // The context menu's find item.
    QAction* FindAction() const { return findAction_; }
    // "Найти повторы" and its note bar under the grid.
    RepeatsView* Repeats() const { return repeats_; }

    // The window this one belongs to: it is shown over it and minimised and
    // restored with it (the window manager's transient-for).
    void SetPopupParent(QWidget* window) { popupParent_ = window; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void ShowPopup(const QPoint& pos);
    // Writes the list to its file, with the questions before harming it.
    void SaveToList();
    // The save dialog, then the list written under the name chosen.
    void SaveListAs();
    // Tells the user of the save error being handled, for the file `name`.
    void ReportSaveError(const QString& name);
    void DescribeList(const QString& path);
    QString ListTitle() const;
    void FitOuterSize();
    void KeepOnScreen(const QPoint& wanted);

    QAction* AddWindowCommand(const QString& text, const QKeySequence& key);

    // The list's file: where Save writes, what an export may not touch.
    table::ListDocument document_;
    FindBox* findBox_;
    QAction* findAction_;
    QFileDialog* saveDialog_ = nullptr;
    QFileDialog* exportDialog_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QFileDialog* importDialog_ = nullptr;
    QAction* importAction_ = nullptr;
    QAction* deleteRowsAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    RepeatsView* repeats_ = nullptr;
    QAction* statsAction_ = nullptr;
    QPointer<StatsWindow> statsWindow_;
    QPointer<QWidget> popupParent_;
    bool outerSizeFitted_ = false;
};

// The table window of the running program.
extern TForm2* Form2;

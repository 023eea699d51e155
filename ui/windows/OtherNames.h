// Lists whose names are not text in the system's encoding, for the open
// dialog, which cannot show them.
#pragma once

#include <QListWidget>
#include <string>

#include "base/CorePath.h"

class QFileDialog;
class QLabel;

// Below the file list of Qt's own dialog: the ".fff" files of the folder
// shown whose names Qt's dialog leaves out, since they are not text in the
// system's encoding (lists named by the old program in Windows-1251 bytes on
// a system whose names are UTF-8). Each is shown as Windows-1251 text;
// picking one puts that name in the dialog's name field, and Chosen() gives
// its bytes back. Hidden while the folder has none.
class OtherNames : public QListWidget {
    Q_OBJECT

  public:
    // Adds the list (and its heading) to `dialog`, which owns them.
    explicit OtherNames(QFileDialog* dialog);

    // Lists the names of folder `dir` (as the dialog names it).
    void ShowFolder(const QString& dir);

    // The file the dialog chose, as the core's bytes: one of these names
    // when the dialog's choice is what one of them shows, else the choice as
    // it stands (CorePath).
    SystemPath Chosen() const;

  private:
    QFileDialog* dialog_;
    QLabel* heading_;
    std::string dirBytes_;
    bool naming_ = false;  // putting a pick's name in the dialog's name field
};

// The file `dialog` (made by MakeListDialog) chose, as the core's bytes.
SystemPath ChosenFile(const QFileDialog* dialog);

// The file dialogs of the open, delete and save commands.
#pragma once

#include <QFileDialog>

// A dialog for list files: filter "база фильмов (*.fff)", ".fff" added to a
// name typed without an extension, no existence check and no overwrite
// prompt, starting in ListFolder(); the folder of the file chosen becomes
// the run's ListFolder(). The system's common dialog on Windows, Qt's own
// elsewhere, where a desktop's native one may refuse a missing name or
// ignore the default suffix. Qt's open dialog lists as well the lists whose
// names are not text in the system's encoding (OtherNames); ChosenFile gives
// the bytes of the file chosen.
QFileDialog* MakeListDialog(QWidget* parent, QFileDialog::AcceptMode mode);

// The file dialogs of the open, delete and save commands.
#pragma once

#include <QFileDialog>

// A dialog for list files: filter "база фильмов (*.fff)", ".fff" added to a
// name typed without an extension, no existence check and no overwrite
// prompt. Qt's own dialog on every platform, since native ones may refuse a
// missing name or ignore the default suffix. An open dialog lists as well the
// lists whose names are not text in the system's encoding (OtherNames);
// ChosenFile gives the bytes of the file chosen.
QFileDialog* MakeListDialog(QWidget* parent, QFileDialog::AcceptMode mode);

// The folder the file dialogs of a run start in.
#pragma once

#include <QString>

// Where a file dialog made now starts: the folder of the file last opened or
// chosen in this run; before any, the user's documents on Windows (whose
// working folder is wherever a shortcut or Explorer started the program) and
// the working folder elsewhere.
QString ListFolder();

// `path` was opened or chosen: dialogs made from now on start in its folder.
void RememberListFolder(const QString& path);

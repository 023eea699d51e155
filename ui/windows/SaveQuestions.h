// What the table window asks and says when a save could harm the list's file.
#pragma once

#include <QString>

#include "file/FilmFile.h"

class QWidget;

// The answers to a question before a save: "Записать поверх", "Сохранить
// как…" (another name), "Не сохранять".
enum class SaveAnswer { kWriteOver, kSaveAs, kDontSave };

// Asks before a list that holds only part of its file `name` is written over
// the whole of it. Escape and the close box mean not saving.
SaveAnswer AskWriteOverPartList(QWidget* parent, const QString& name);

// Asks before writing over `name`, which is not the file the list came from
// in the way `conflict` says (a symbolic link now, and where it leads, when
// it is one). Escape and the close box mean not saving.
SaveAnswer AskWriteOverChanged(QWidget* parent, const table::SaveConflict& conflict,
                               const QString& name);

// What the user is told when a save left the list's file `name` damaged:
// that it is, and where the old list is kept whole.
QString DamagedSaveText(const table::SaveDamaged& damage, const QString& name);

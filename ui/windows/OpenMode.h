// How the table window is opened.
#pragma once

#include <QtGlobal>

// The modes openf takes, and the table window shows a list in.
struct OpenMode {
    // A new list, never saved: empty table, editable.
    static constexpr quint8 kCreate = 1;
    // A chosen list to look at: no add-row or Save commands.
    static constexpr quint8 kRead = 2;
    // A chosen list to edit and save.
    static constexpr quint8 kEdit = 3;
};

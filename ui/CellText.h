// What becomes of text typed or pasted into a cell, which a film file must be
// able to hold: one line of Windows-1251 characters.
#pragma once

#include <QString>

// The text a cell takes for `text`, and a note for the user when any of it
// was changed or left out.
struct CellText {
    // Holds no CR, LF or Ctrl+Z and only characters Windows-1251 has.
    QString text;
    // Empty when `text` is the input as it was; else a short Russian note.
    QString note;
};

// Fits text that is put into a cell, by typing or pasting, to what the file
// can hold, losing as little as it can and never silently. Every road by
// which outside text reaches a cell goes through here, so that all of them
// keep the same rules:
// - line breaks (LF, CR LF or CR) at the end are dropped, those inside
//   become one space each;
// - a character that Windows-1251 lacks becomes its plain form where it has
//   one (its compatibility decomposition without combining marks: "é" gives
//   "e", "ﬁ" gives "fi"); characters the code page has stay as they are, so
//   "й" and "ё" are kept;
// - what still cannot be stored (an emoji, Ctrl+Z, most scripts but Latin and
//   Cyrillic) is left out.
// Whenever something was changed or left out, the note says so.
CellText FitCellText(const QString& text);

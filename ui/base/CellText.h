// What becomes of text typed or pasted into a cell, which a film file must be
// able to hold: one line of Windows-1251 characters.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

// What fitting a text to a cell changed, kind by kind, so that the changes
// of many fields (a pasted block) can be told in one note.
struct CellChanges {
    // Line breaks inside the text became spaces.
    bool joinedLines = false;
    // Line breaks at the end were dropped.
    bool droppedLineEnds = false;
    // Each replacement made ("«é» → «e»"), each told once, in order.
    QStringList replaced;
    // Each character left out, each told once, in order.
    QStringList leftOut;

    // True when nothing was changed.
    bool IsEmpty() const {
        return !joinedLines && !droppedLineEnds && replaced.isEmpty() && leftOut.isEmpty();
    }
    // Adds the changes of `other`, keeping each example once.
    void Add(const CellChanges& other);
};

// The short Russian note that tells every kind of change in `changes`, with
// a few examples of each; empty when there is none.
QString CellNote(const CellChanges& changes);

// The text a cell takes for `text`, and a note for the user when any of it
// was changed or left out.
struct CellText {
    // Holds no CR, LF or Ctrl+Z and only characters Windows-1251 has.
    QString text;
    // `text` in Windows-1251, encoded as it was checked.
    std::string bytes;
    // What was changed on the way.
    CellChanges changes;
    // Empty when `text` is the input as it was; else CellNote(changes).
    QString note;
};

// Fits text that is put into a cell, by typing or pasting, to what the file
// can hold, losing as little as it can and never silently. Every road by
// which outside text reaches a cell goes through here, so that all of them
// keep the same rules:
// - line breaks (LF, CR LF or CR) at the end are dropped, those inside
//   become one space each;
// - a character that Windows-1251 lacks becomes its usual Latin spelling
//   where NFKD gives it none ("Ł" gives "L", "ß" "ss", "Æ" "AE", "Þ" "TH"),
//   else its plain form where it has one (its compatibility decomposition
//   without combining marks: "é" gives "e", "ﬁ" gives "fi"); characters the
//   code page has stay as they are, so "й", "ё", "«" and "©" are kept;
// - what still cannot be stored (an emoji, Ctrl+Z, most scripts but Latin and
//   Cyrillic) is left out.
// Whenever something was changed or left out, the note says so.
CellText FitCellText(const QString& text);

// Appends the Windows-1251 bytes of `text` to `out` when FitCellText would
// keep it as it is (one line, every character in the code page) and returns
// true; else leaves `out` as it was and returns false. The quick road for
// the many plain fields of a pasted block.
bool AppendPlainCellText(std::u16string_view text, std::string& out);

// What screen readers are told of a long cell's editor.
#pragma once

// The most characters a screen reader is given at once: the editor's value,
// one range of its text, one line, sentence or paragraph. A cell may hold far
// more; a reader takes it a piece at a time.
inline constexpr int kAccessibleTextChars = 65536;

// Makes every LongCellEditor an editable multi-line text for screen readers,
// read and changed through the editor's own members, so that nothing is ever
// copied whole. Once per program.
void InstallLongCellAccessibility();

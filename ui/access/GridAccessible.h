// What screen readers are told of the string grid.
#pragma once

// Makes every TStringGrid an accessible table of its whole film table, so
// that column 0 is the number column headed by the "№" corner and row 0 is
// the header row, where Qt's own table would leave the corner a nameless
// pane; the corner widget itself is that heading too. Once per program.
void InstallGridAccessibility();

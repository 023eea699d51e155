// What screen readers are told of the program's top-level windows.
#pragma once

// Gives the main window the role of a window and the find box that of a
// dialog; Qt's default for a plain top-level widget is a nameless client
// area, which screen readers hear as a "filler". Once per program.
void InstallWindowAccessibility();

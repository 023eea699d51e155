// What screen readers are told of the program's own widgets, all in one call.
#pragma once

// Installs the interfaces of the main window and the find box, the panels,
// the string grid and the long cell's editor. Start-up calls it before any
// window is made, as must anything that makes the windows on its own (the
// window tests); calling it again does nothing.
void InstallAccessibility();

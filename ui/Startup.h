// The program's start-up and run, from the application object to its end.
#pragma once

// Creates the application, the main window and the hidden table window, runs
// the event loop until the main window closes and returns the exit code.
int RunFilmbase(int& argc, char** argv);

// The program's start-up and run, from the application object to its end.
#pragma once

#include <string>

// Creates the application and the main window (the table window waits for
// the first list opened), runs the event loop until the main window closes
// and returns the exit code.
int RunFilmbase(int& argc, char** argv);

class TForm1;

// Opens the list `file` (the system's bytes, UTF-8 on Windows) for editing once the event loop
// runs, exactly as "открыть для редактирования" does after its dialog: the list named on the
// command line, as a file manager passes it.
void OpenListWhenShown(TForm1& form1, const std::string& file);

// Where --help, --version and a refused command line are told.
#pragma once

class QString;

// Shows `text` to whoever started the program: on its standard output, or
// its standard error when `error`. A Windows program with windows has no
// console of its own; there it writes to the console of the program that
// started it (in UTF-16, which a console shows in any code page), to a
// redirected handle in UTF-8, and with neither in a message box.
void TellUser(const QString& text, bool error);

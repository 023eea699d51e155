// What the program is asked to do by its command line.
#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read after Qt has taken its own options.
struct CommandLine {
    // Nothing given: the main window alone, as from the desktop menu.
    // A list file given: that list opened for editing as well.
    QString listFile;
    // Why the command line cannot be followed; empty when it can.
    QString error;
};

// Reads `arguments` (the program's name first, as QCoreApplication gives
// them): at most one list file, taken as a name even when it starts with "-"
// after "--". A relative name is taken from the working folder.
CommandLine ReadCommandLine(const QStringList& arguments);

// What the program is asked to do by its command line.
#pragma once

#include <QString>
#include <QStringList>

// The program's command line.
struct CommandLine {
    // --help or -h: print UsageText() and stop.
    bool help = false;
    // --version or -v: print VersionText() and stop.
    bool version = false;
    // The list file to open for editing beside the main window; empty for
    // none, as from the desktop menu.
    QString listFile;
    // Why the command line cannot be followed; empty when it can.
    QString error;
};

// Reads `arguments` (the program's name first, as QCoreApplication gives
// them, Qt's own options taken out): --help, --version and at most one list
// file, which "--" lets start with "-". A relative name is taken from the
// working folder.
CommandLine ReadCommandLine(const QStringList& arguments);

// The short Russian usage text, ending in a line break.
QString UsageText();

// "filmbase " and the program's version, ending in a line break.
QString VersionText();

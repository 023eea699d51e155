// What the program is asked to do by its command line.
#pragma once

#include <QString>
#include <string>
#include <vector>

// The program's command line.
struct CommandLine {
    // --help or -h: print UsageText() and stop.
    bool help = false;
    // --version or -v: print VersionText() and stop.
    bool version = false;
    // The list file to open for editing beside the main window, as the
    // system's bytes (UTF-8 on Windows), made whole by the working folder;
    // empty for none, as from the desktop menu.
    std::string listFile;
    // Why the command line cannot be followed; empty when it can.
    QString error;
};

// The program's arguments as the system gave them, its name first: argv's
// bytes on POSIX; on Windows the wide command line in UTF-8, since argv there
// is in the ANSI code page and loses every other letter.
std::vector<std::string> SystemArguments(int argc, char** argv);

// Reads `arguments` (as SystemArguments gives them) before any window or
// display is made: --help, --version, Qt's own options (-platform, -style,
// ..., left for the application object to take) and at most one list file,
// which "--" lets start with "-". A relative name is joined to the working
// folder as it stands, never cleaned: "link/../a.fff" means what the system
// makes of it.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

// The short Russian usage text, ending in a line break.
QString UsageText();

// "filmbase " and the program's version, ending in a line break.
QString VersionText();

#include "base/ShownPath.h"

#include <QDir>

QString ShownPath(const QString& path) {
    // Qt names files with "/" on every system, and the program keeps them
    // so; a Windows user reads "C:/Users/…" as no path of theirs, and the
    // system's own dialogs write "\".
    return QDir::toNativeSeparators(path);
}

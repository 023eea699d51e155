#include "windows/ListFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The folder of the last file opened or chosen; empty before any. Nothing
// of it is kept between runs.
QString& Remembered() {
    static QString folder;
    return folder;
}

QString FirstFolder() {
#ifdef Q_OS_WIN
    // Not the working folder: a shortcut's may be the program's own folder,
    // where a list saved under a bare name would be hidden from its user.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
#else
    // Started from a terminal, the folder the user is in; from a menu, home.
    return QDir::currentPath();
#endif
}

}  // namespace

QString ListFolder() { return Remembered().isEmpty() ? FirstFolder() : Remembered(); }

void RememberListFolder(const QString& path) {
    if (path.isEmpty()) return;
    Remembered() = QFileInfo(path).absolutePath();
}

// A file name as the core takes it, and as the windows show it.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <string>

#include "text/Cp1251.h"

// The name's bytes for the core: UTF-8 on Windows, whose own 8-bit names
// (what QFile::encodeName gives there) are the ANSI code page and lose every
// letter outside it; the system's own bytes elsewhere.
inline std::string CorePath(const QString& name) {
#ifdef _WIN32
    return name.toUtf8().toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

// A name for the screen, from the core's bytes. A part of the name that is
// not text in the system's encoding (a file named by the old program in
// Windows-1251 bytes, on a system whose names are UTF-8) is shown as
// Windows-1251 text: a name to read, which does not lead back to the file;
// the bytes themselves are what the program opens. On Windows the name is
// written with "\", as the system and its own dialogs write paths (Qt keeps
// "/" inside).
inline QString ShownPath(const std::string& bytes) {
#ifdef _WIN32
    return QDir::toNativeSeparators(QString::fromStdString(bytes));
#else
    const QByteArray whole = QByteArray::fromStdString(bytes);
    if (QFile::encodeName(QFile::decodeName(whole)) == whole) return QFile::decodeName(whole);
    QStringList parts;
    for (const QByteArray& part : whole.split('/')) {
        if (QFile::encodeName(QFile::decodeName(part)) == part) {
            parts << QFile::decodeName(part);
        } else {
            parts << QString::fromStdU16String(
                table::DecodeCp1251(std::string_view(part.constData(), std::size_t(part.size()))));
        }
    }
    return parts.join(QLatin1Char('/'));
#endif
}

// A file name as the core's bytes (see CorePath), carried as they are from
// where the user gave it (the command line, a dialog) to the core: a name
// that is not text in the system's encoding still leads to its file.
struct SystemPath {
    std::string bytes;
};

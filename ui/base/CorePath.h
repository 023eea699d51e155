// A file name as the core takes it.
#pragma once

#include <QFile>
#include <QString>
#include <string>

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

// The name the core gave back (CorePath's bytes), as Qt names it.
inline QString PathFromCore(const std::string& name) {
    const QByteArray bytes = QByteArray::fromStdString(name);
#ifdef _WIN32
    return QString::fromUtf8(bytes);
#else
    return QFile::decodeName(bytes);
#endif
}

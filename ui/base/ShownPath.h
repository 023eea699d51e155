// A file's path as it is shown to a person.
#pragma once

#include <QString>

// `path` written as the system writes paths: with "\" on Windows, where Qt
// keeps "/" inside; unchanged elsewhere. For the eye only: the path given
// back is never used to reach the file.
QString ShownPath(const QString& path);

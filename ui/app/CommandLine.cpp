/*
 * Turns the argument list into a CommandLine in one pass, then checks the file count and makes the
 * path absolute. Errors come back in the result, beside any flags already set.
 */
#include "app/CommandLine.h"

#include <QDir>

CommandLine ReadCommandLine(const QStringList& arguments) {
    CommandLine line;
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (options && arg == QLatin1String("--")) {
            // Only the first "--" is swallowed; after it "-h" or a second "--" counts as a file
            // name.
            options = false;
        } else if (options && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            line.help = true;
        } else if (options && (arg == QLatin1String("--version") || arg == QLatin1String("-v"))) {
            line.version = true;
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // Later arguments stay unread: "-x --help" gives an error with help unset, "--help -x"
            // gives both. A lone "-" is a file name.
            line.error = QStringLiteral("неизвестный параметр: %1").arg(arg);
            return line;
        } else {
            files << arg;
        }
    }
    if (files.size() > 1) {
        line.error = QStringLiteral("можно открыть только один файл");
        return line;
    }
    // The open dialog gives the table window whole paths; so does this, so
    // that the green bar and later saves do not depend on the working folder.
    if (!files.isEmpty()) {
        // In /tmp, "a/../b.fff" becomes "/tmp/b.fff"; the file need not exist.
        line.listFile = QDir::cleanPath(QDir::current().absoluteFilePath(files.first()));
    }
    return line;
}

QString UsageText() {
    return QStringLiteral(
        "Использование: filmbase [ПАРАМЕТР] [ФАЙЛ.fff]\n"
        "База фильмов: список фильмов в файле .fff.\n"
        "С именем файла открывает этот список для редактирования.\n"
        "\n"
        "  -h, --help     показать эту справку и выйти\n"
        "  -v, --version  показать версию и выйти\n");
}

QString VersionText() { return QStringLiteral("filmbase " FILMBASE_VERSION "\n"); }

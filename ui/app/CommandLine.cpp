#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
// windows.h before shellapi.h, which needs its types.
#include <shellapi.h>
#endif

namespace {

// The options QGuiApplication and QApplication take out of argv themselves
// (and the X11 platform's), with a value and without. The parser knows them
// only to step over them: "-platform offscreen --help" is a request for help,
// and "-style fusion list.fff" names one list, not two.
const char* const kQtValueOptions[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowtitle",
    "title",
    "qwindowicon",
    "icon",
    "session",
    "style",
    "stylesheet",
    "display",
    "name",
    "visual",
    "qmljsdebugger",
};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "testability",
                                      "sync",    "nograb",      "dograb"};

// An argument for the parser, and back. On POSIX each byte becomes the
// character of the same number, so that option names (ASCII) read as they
// are and a file name comes back as exactly the bytes it came as, whatever
// the locale makes of them; Windows' arguments are UTF-8 already.
QString ForParser(const std::string& argument) {
#ifdef _WIN32
    return QString::fromStdString(argument);
#else
    return QString::fromLatin1(argument.data(), static_cast<qsizetype>(argument.size()));
#endif
}

std::string FromParser(const QString& argument) {
#ifdef _WIN32
    return argument.toStdString();
#else
    return argument.toLatin1().toStdString();
#endif
}

// The argument as a person reads it, for a message.
QString Readable(const std::string& argument) {
#ifdef _WIN32
    return QString::fromStdString(argument);
#else
    return QString::fromLocal8Bit(argument.data(), static_cast<qsizetype>(argument.size()));
#endif
}

// `name` joined to the working folder unless it is whole. Nothing is
// cleaned: where a folder in it is a link, "sub/.." is the link's parent,
// which only the system knows. A working folder that is gone leaves the name
// as it is, to fail when it is opened.
std::string Whole(const std::string& name) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return name;
#ifdef _WIN32
    // Windows takes "/" as it takes a backslash; the open dialog gives "/".
    const std::wstring whole =
        (here / std::filesystem::path(QString::fromStdString(name).toStdWString())).wstring();
    return QString::fromStdWString(whole)
        .replace(QLatin1Char('\\'), QLatin1Char('/'))
        .toStdString();
#else
    if (name.front() == '/') return name;
    std::string whole = here.native();
    if (whole.back() != '/') whole += '/';
    return whole + name;
#endif
}

// The argument that raised the parser's complaint about `option` (a name
// without its dashes), as it was typed.
std::string ArgumentNamed(const std::vector<std::string>& arguments, const QString& option) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const QString arg = ForParser(arguments[i]);
        if (arg == QLatin1String("--")) break;
        for (const QString& dashes : {QStringLiteral("-"), QStringLiteral("--")}) {
            const QString named = dashes + option;
            if (arg == named || arg.startsWith(named + QLatin1Char('='))) return arguments[i];
        }
    }
    return FromParser(QLatin1Char('-') + option);
}

}  // namespace

std::vector<std::string> SystemArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            arguments.push_back(QString::fromWCharArray(wide[i]).toStdString());
        }
        ::LocalFree(wide);
    }
#else
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
#endif
    return arguments;
}

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
    QCommandLineParser parser;
    // "-platform" is one option, as Qt reads it, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QStringList forParser;
    for (const std::string& argument : arguments) forParser << ForParser(argument);
    if (forParser.isEmpty()) forParser << QStringLiteral("filmbase");

    CommandLine line;
    if (!parser.parse(forParser)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            line.error = QStringLiteral("неизвестный параметр: %1")
                             .arg(Readable(ArgumentNamed(arguments, unknown.first())));
        } else {
            // The parser's other complaints, in its own words (English: no
            // translation is loaded yet) naming the option in quotes.
            const QString text = parser.errorText();
            const qsizetype open = text.indexOf(QLatin1Char('\''));
            const qsizetype close = text.lastIndexOf(QLatin1Char('\''));
            const QString option = open >= 0 && close > open
                                       ? Readable(FromParser(text.mid(open + 1, close - open - 1)))
                                       : text;
            if (text.startsWith(QLatin1String("Missing value"))) {
                line.error = QStringLiteral("у параметра %1 нет значения").arg(option);
            } else if (text.startsWith(QLatin1String("Unexpected value"))) {
                line.error = QStringLiteral("у параметра %1 не бывает значения").arg(option);
            } else {
                line.error = QStringLiteral("неверный параметр: %1").arg(option);
            }
        }
        return line;
    }
    // Help and version answer whatever stands beside them; --help-all,
    // which the help option brings, is the same help.
    line.help = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    line.version = parser.isSet(version);
    if (line.help || line.version) return line;

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        line.error = QStringLiteral("можно открыть только один файл");
    } else if (files.size() == 1 && files.first().isEmpty()) {
        line.error = QStringLiteral("пустое имя файла");
    } else if (files.size() == 1) {
        // The open dialog gives the table window whole paths; so does this,
        // so that the green bar and later saves do not depend on the working
        // folder.
        line.listFile = Whole(FromParser(files.first()));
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
        "  -v, --version  показать версию и выйти\n"
        "\n"
        "Параметры Qt (-platform, -style, -display, -reverse и другие)\n"
        "принимаются как в любой программе на Qt.\n");
}

QString VersionText() { return QStringLiteral("filmbase " FILMBASE_VERSION "\n"); }

#include "app/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include "access/Accessibility.h"
#include "app/CommandLine.h"
#include "app/Console.h"
#include "base/CorePath.h"
#include "windows/ListFolder.h"
#include "windows/Unit1.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The icon of both windows, from the PNGs compiled into the program, so that
// no SVG plugin and no installed icon theme is needed to show it.
QIcon ProgramIcon() {
    QIcon icon;
    for (const QFileInfo& png : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files)) {
        // Read as the PNG it is: a reader left to guess the format first
        // loads every image plugin installed to ask each of them.
        QImageReader reader(png.filePath(), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

#ifdef Q_OS_WIN
// The fonts that stand for the windows' "Sans Serif", best first: the one
// Windows sets its message boxes in ("Segoe UI"), unless that is the alias
// "MS Shell Dlg", which Qt's font matching does not resolve; then the dialog
// fonts of older systems; last DejaVu Sans, as on Linux, which a Wine
// without Windows' fonts has.
QStringList DialogFontFamilies() {
    QStringList families;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        const QString message = QString::fromWCharArray(metrics.lfMessageFont.lfFaceName);
        if (!message.startsWith(QLatin1String("MS Shell Dlg"))) families << message;
    }
    families << QStringLiteral("Segoe UI") << QStringLiteral("Tahoma")
             << QStringLiteral("Microsoft Sans Serif") << QStringLiteral("DejaVu Sans");
    return families;
}
#endif

}  // namespace

void OpenListWhenShown(TForm1& form1, const std::string& file) {
    // The file dialogs start beside the list, not in the documents.
    RememberListFolder(ShownPath(file));
    // The bytes go to the list as they came: a name that is not text in the
    // system's encoding (Windows-1251 from the old program) still opens.
    // Queued, so that the main window is up first and the table window's
    // modal loop runs inside the program's, as after a click.
    QTimer::singleShot(0, &form1,
                       [&form1, path = SystemPath{file}] { form1.openf(path, OpenMode::kEdit); });
}

int RunFilmbase(int& argc, char** argv) {
    // All of the command line is read before the application object is
    // made, since that connects to the display: --help, --version and a
    // refused option answer on a terminal with no display at all. Qt's own
    // options are left in argv for the application object to take.
    const CommandLine line = ReadCommandLine(SystemArguments(argc, argv));
    if (!line.error.isEmpty()) {
        TellUser("filmbase: " + line.error + "\n" + UsageText(), true);
        return 2;
    }
    if (line.help || line.version) {
        TellUser(line.help ? UsageText() : VersionText(), false);
        return 0;
    }
    QApplication app(argc, argv);
    // The names Qt's dialogs, the window manager and the task bar show.
    QCoreApplication::setApplicationName(QStringLiteral("filmbase"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FILMBASE_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("База фильмов"));
    // Ties the windows to the installed desktop entry (the Wayland app id
    // and the task bar's entry); the X11 WM_CLASS stays "filmbase", named in
    // that entry's StartupWMClass.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.filmbase.Filmbase"));
#ifdef Q_OS_WIN
    // The windows are drawn as on Linux: the native style fills a flat
    // button under the pointer in a light colour its white text vanishes on,
    // and paints fixed cells white. Their "Sans Serif" is no Windows font;
    // the system's own dialog font stands for it there.
    QApplication::setStyle(QStringLiteral("fusion"));
    const QStringList dialogFamilies = DialogFontFamilies();
    QFont::insertSubstitutions(QStringLiteral("Sans Serif"), dialogFamilies);
    // The file dialog and message boxes, in Qt's default font, likewise.
    QFont dialogFont = QApplication::font();
    dialogFont.setFamilies(dialogFamilies);
    QApplication::setFont(dialogFont);
#endif
    // Qt's own texts (dialog buttons and labels) in the user's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    // Before any window is made: Qt keeps the first interface it gives out.
    InstallAccessibility();
    // The table window is made by the first openf, not here. The main
    // window is mapped while it is still being made (TForm1::changeEvent).
    TForm1 form1(nullptr, TForm1::Showing::kWhileMade);
    Form1 = &form1;
    form1.show();
    // After the window is mapped: the window manager takes the icon when it
    // comes, as it takes a changed title.
    QApplication::setWindowIcon(ProgramIcon());
    if (!line.listFile.empty()) OpenListWhenShown(form1, line.listFile);
    const int code = QApplication::exec();
    Form1 = nullptr;
    return code;
}

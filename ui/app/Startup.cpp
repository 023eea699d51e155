#include "app/Startup.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "access/Accessibility.h"
#include "app/CommandLine.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

namespace {

// The icon of both windows, from the PNGs compiled into the program, so that
// no SVG plugin and no installed icon theme is needed to show it.
QIcon ProgramIcon() {
    QIcon icon;
    for (const QFileInfo& png : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files)) {
        // QIcon lists a file's size only when it is told it.
        icon.addFile(png.filePath(), QImageReader(png.filePath()).size());
    }
    return icon;
}

}  // namespace

void OpenListWhenShown(TForm1& form1, const QString& path) {
    // Queued, so that the main window is up first and the table window's
    // modal loop runs inside the program's, as after a click.
    QTimer::singleShot(0, &form1, [&form1, path] { form1.openf(path, OpenMode::kEdit); });
}

int RunFilmbase(int& argc, char** argv) {
    // --help and --version answer on the terminal before there is any window
    // or display. Anything else is read once Qt has taken its own options
    // (-style, -platform) out of the command line.
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    if (const CommandLine early = ReadCommandLine(raw); early.help || early.version) {
        const QString text = early.help ? UsageText() : VersionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    const CommandLine line = ReadCommandLine(QCoreApplication::arguments());
    if (!line.error.isEmpty()) {
        std::fputs(("filmbase: " + line.error + "\n" + UsageText()).toLocal8Bit().constData(),
                   stderr);
        return 2;
    }
    // Ties the windows to the installed desktop entry (the Wayland app id
    // and the task bar's entry); the X11 WM_CLASS stays "filmbase", named in
    // that entry's StartupWMClass.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.filmbase.Filmbase"));
    QApplication::setWindowIcon(ProgramIcon());
    // Qt's own texts (dialog buttons and labels) in the user's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    // Before any window is made: Qt keeps the first interface it gives out.
    InstallAccessibility();
    TForm1 form1;
    Form1 = &form1;
    TForm2 form2;
    Form2 = &form2;
    form2.SetPopupParent(&form1);
    form1.show();
    if (!line.listFile.isEmpty()) OpenListWhenShown(form1, line.listFile);
    const int code = QApplication::exec();
    Form1 = nullptr;
    Form2 = nullptr;
    return code;
}

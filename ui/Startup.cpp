#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "Unit1.h"
#include "Unit2.h"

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

int RunFilmbase(int& argc, char** argv) {
    QApplication app(argc, argv);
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

    TForm1 form1;
    Form1 = &form1;
    TForm2 form2;
    Form2 = &form2;
    form1.show();
    const int code = QApplication::exec();
    Form1 = nullptr;
    Form2 = nullptr;
    return code;
}

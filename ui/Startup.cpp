#include "Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "Unit1.h"
#include "Unit2.h"

int RunFilmbase(int& argc, char** argv) {
    QApplication app(argc, argv);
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

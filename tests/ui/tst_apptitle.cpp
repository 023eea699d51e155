// The application title that every message box carries.
#include <QtTest>

#include "base/Messages.h"

// Each table row gives an executable path and the title TitleForExecutable must return: the part
// after the last slash or backslash, cut at its first dot, with the letters after the first
// lowered and the first left as it is. The last test checks ApplicationTitle against the running
// program.
class AppTitleTest : public QObject {
    Q_OBJECT

  private slots:
    void titleForExecutable_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("unix path") << "/usr/bin/filmbase"
                                   << "filmbase";
        QTest::newRow("windows upper case") << "C:/x/FILMBASE.EXE"
                                            << "Filmbase";
        QTest::newRow("cut at first dot") << "Film.Base.exe"
                                          << "Film";
        QTest::newRow("backslashes") << "C:\\Program Files\\FilmBase.exe"
                                     << "Filmbase";
        QTest::newRow("first letter kept lower") << "/opt/fILMBASE"
                                                 << "filmbase";
        QTest::newRow("cyrillic") << "/bin/ФИЛЬМЫ.exe"
                                  << "Фильмы";
        // The cut at the first dot leaves nothing here, and the title stays empty with no fallback
        // name.
        QTest::newRow("dot first") << "/bin/.hidden"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void titleForExecutable() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TitleForExecutable(path), title);
    }

    // Depends on this test's own executable name, so renaming the binary means changing the
    // expected text.
    void applicationTitleComesFromTheRunningExecutable() {
        QCOMPARE(ApplicationTitle(), QStringLiteral("tst_apptitle"));
    }
};

QTEST_MAIN(AppTitleTest)
#include "tst_apptitle.moc"

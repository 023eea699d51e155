// A file's path as people are shown it (ShownPath of the core's bytes): the
// system's own separators, the path's letters and every other character as
// they are.
#include <QtTest>

#include "base/CorePath.h"

class ShownPathTest : public QObject {
    Q_OBJECT

  private slots:
    void writtenAsTheSystemWritesPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("onWindows");
        QTest::addColumn<QString>("elsewhere");
        QTest::newRow("drive, Russian names") << "C:/Users/Аня/Документы/фильмы.fff"
                                              << "C:\\Users\\Аня\\Документы\\фильмы.fff"
                                              << "C:/Users/Аня/Документы/фильмы.fff";
        QTest::newRow("network share") << "//server/share/films.fff"
                                       << "\\\\server\\share\\films.fff"
                                       << "//server/share/films.fff";
        // On Linux "\" is a letter of a file's name: it must stay one.
        QTest::newRow("backslash in a Linux name") << "/home/ann/a\\b.fff"
                                                   << "\\home\\ann\\a\\b.fff"
                                                   << "/home/ann/a\\b.fff";
        QTest::newRow("already with backslashes") << "C:\\Users\\films.fff"
                                                  << "C:\\Users\\films.fff"
                                                  << "C:\\Users\\films.fff";
        QTest::newRow("a bare name") << "films.fff"
                                     << "films.fff"
                                     << "films.fff";
        QTest::newRow("no file yet") << ""
                                     << ""
                                     << "";
    }
    void writtenAsTheSystemWritesPaths() {
        QFETCH(QString, path);
        QFETCH(QString, onWindows);
        QFETCH(QString, elsewhere);
#ifdef _WIN32
        QCOMPARE(ShownPath(CorePath(path)), onWindows);
#else
        QCOMPARE(ShownPath(CorePath(path)), elsewhere);
#endif
    }
};

QTEST_GUILESS_MAIN(ShownPathTest)
#include "tst_shownpath.moc"

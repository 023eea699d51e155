// The command line: nothing, one list file, and what is refused.
#include <QDir>
#include <QtTest>

#include "app/CommandLine.h"

// Passes argument lists, program name first, to ReadCommandLine and compares fields of the
// CommandLine it returns. Qt Test fills each table from the slot ending in _data, then runs the
// slot of the same name once per row. One table checks the list file and error, the other the help
// and version flags and error.
class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void readsTheListFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        const QString here = QDir::currentPath();
        QTest::newRow("nothing") << QStringList{"filmbase"} << QString() << QString();
        // A whole path as the system writes one ("C:/" on Windows).
        const QString whole = QDir::rootPath() + "tmp/a b/Фильмы.fff";
        QTest::newRow("whole path") << QStringList{"filmbase", whole} << whole << QString();
        // A relative name comes back absolute and tidied: "x/../list.fff" becomes "list.fff" in
        // the current folder.
        QTest::newRow("relative name")
            << QStringList{"filmbase", "x/../list.fff"} << here + "/list.fff" << QString();
        // After "--" a leading dash no longer marks an option, so "-odd.fff" is taken as a file
        // name.
        QTest::newRow("a name after --")
            << QStringList{"filmbase", "--", "-odd.fff"} << here + "/-odd.fff" << QString();
        // The error names the refused option, and the file stays empty although "list.fff" follows
        // it.
        QTest::newRow("unknown option")
            << QStringList{"filmbase", "-x", "list.fff"} << QString() << "неизвестный параметр: -x";
        // Neither name is kept when two are given.
        QTest::newRow("two files") << QStringList{"filmbase", "a.fff", "b.fff"} << QString()
                                   << "можно открыть только один файл";
    }
    // --help and --version stop the program before anything else; other
    // options are refused, whatever stands beside them.
    void readsTheOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QString>("error");
        QTest::newRow("--help") << QStringList{"filmbase", "--help"} << true << false << QString();
        QTest::newRow("-h with a file")
            << QStringList{"filmbase", "a.fff", "-h"} << true << false << QString();
        QTest::newRow("--version")
            << QStringList{"filmbase", "--version"} << false << true << QString();
        QTest::newRow("-v") << QStringList{"filmbase", "-v"} << false << true << QString();
        // Here "--help" is an ordinary file name, so it sets no flag and gives no error.
        QTest::newRow("--help after --")
            << QStringList{"filmbase", "--", "--help"} << false << false << QString();
        // Shares its first letters with "--version" but must not pass as a form of it.
        QTest::newRow("--verbose") << QStringList{"filmbase", "--verbose"} << false << false
                                   << "неизвестный параметр: --verbose";
    }
    void readsTheOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QString, error);
        const CommandLine line = ReadCommandLine(arguments);
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
        QCOMPARE(line.error, error);
    }

    void readsTheListFile() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(QString, error);
        const CommandLine line = ReadCommandLine(arguments);
        QCOMPARE(line.error, error);
        QCOMPARE(line.listFile, file);
    }
};

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"

// The command line: nothing, one list file taken as the system's bytes, Qt's
// own options, and what is refused.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

// Puts a program name in front, as `main` would receive it: {"-x"} becomes {"filmbase", "-x"}.
// Each argument is copied byte for byte, so a name that is not UTF-8 arrives whole.
std::vector<std::string> Arguments(const QByteArrayList& list) {
    std::vector<std::string> arguments{"filmbase"};
    for (const QByteArray& arg : list) arguments.push_back(arg.toStdString());
    return arguments;
}

// What a relative `name` must become: the working folder and the name as
// they are, joined.
QByteArray InHere(const QByteArray& name) {
#ifdef Q_OS_WIN
    return QDir::currentPath().toUtf8() + '/' + name;
#else
    // encodeName turns only the folder into the system's bytes. `name` is appended raw, because
    // passing it through QString would lose bytes that are not text.
    return QFile::encodeName(QDir::currentPath()) + '/' + name;
#endif
}

// "Фильмы.fff" in Windows-1251, as a list brought from Windows is named.
const QByteArray kCp1251Name("\xD4\xE8\xEB\xFC\xEC\xFB.fff");

}  // namespace

// Each test calls ReadCommandLine on arguments built by Arguments and compares the fields of the
// result. A `_data` function supplies the rows for the test of the same name. Error texts are
// compared whole, so a reworded message must be changed here too.
class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    // A row expects a file or an error, not both: wherever an error is given, the file is empty,
    // even if a good name stood on the same line.
    void readsTheListFile_data() {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << QByteArrayList{} << QByteArray() << QString();
        // A whole path as the system writes one ("C:/" on Windows).
        const QByteArray whole = QDir::rootPath().toUtf8() + "tmp/a b/Фильмы.fff";
        QTest::newRow("whole path") << QByteArrayList{whole} << whole << QString();
        // With the working folder /w the result must be /w/x/../list.fff. Shortening it to
        // /w/list.fff would name another file if x were a link.
        QTest::newRow("relative name, never cleaned")
            << QByteArrayList{"x/../list.fff"} << InHere("x/../list.fff") << QString();
        // The "--" itself is dropped, and the dash that follows no longer marks an option.
        QTest::newRow("a name after --")
            << QByteArrayList{"--", "-odd.fff"} << InHere("-odd.fff") << QString();
        QTest::newRow("a lone dash is a name") << QByteArrayList{"-"} << InHere("-") << QString();
#ifndef Q_OS_WIN
        // Not UTF-8: the bytes go through untouched whatever the locale.
        QTest::newRow("Windows-1251 whole path")
            << QByteArrayList{"/tmp/" + kCp1251Name} << "/tmp/" + kCp1251Name << QString();
        QTest::newRow("Windows-1251 relative name")
            << QByteArrayList{kCp1251Name} << InHere(kCp1251Name) << QString();
#endif
        // Qt's own options and their values are no list file.
        QTest::newRow("-platform with its value")
            << QByteArrayList{"-platform", "offscreen", "a.fff"} << InHere("a.fff") << QString();
        // The value is inside the argument, so nothing after it is consumed; the option may also
        // follow the file name.
        QTest::newRow("-style=value")
            << QByteArrayList{"a.fff", "-style=fusion"} << InHere("a.fff") << QString();
        // Two dashes work like one for Qt's options. If ":9" were not taken as the value, it would
        // count as a second file and the line would be refused.
        QTest::newRow("--display with its value")
            << QByteArrayList{"--display", ":9", "a.fff"} << InHere("a.fff") << QString();
        // This option takes no value: swallowing the next argument would lose a.fff.
        QTest::newRow("-reverse") << QByteArrayList{"-reverse", "a.fff"} << InHere("a.fff")
                                  << QString();
        QTest::newRow("unknown option")
            << QByteArrayList{"-x", "list.fff"} << QByteArray() << "неизвестный параметр: -x";
        // The message quotes the argument whole, with its "=1".
        QTest::newRow("unknown option with a value")
            << QByteArrayList{"--frob=1"} << QByteArray() << "неизвестный параметр: --frob=1";
        QTest::newRow("unknown option in Russian")
            << QByteArrayList{"--фильм"} << QByteArray() << "неизвестный параметр: --фильм";
        QTest::newRow("two files")
            << QByteArrayList{"a.fff", "b.fff"} << QByteArray() << "можно открыть только один файл";
        // -platform stands last, so there is nothing to take as its value; a.fff, read before it,
        // is not reported.
        QTest::newRow("a Qt option's value missing")
            << QByteArrayList{"a.fff", "-platform"} << QByteArray()
            << "у параметра -platform нет значения";
        QTest::newRow("a value for --version") << QByteArrayList{"--version=2"} << QByteArray()
                                               << "у параметра --version не бывает значения";
        // An empty argument is an error, unlike no argument at all in the first row.
        QTest::newRow("an empty name") << QByteArrayList{""} << QByteArray() << "пустое имя файла";
    }
    void readsTheListFile() {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const CommandLine line = ReadCommandLine(Arguments(arguments));
        // The error comes first: QCOMPARE leaves the test on a mismatch, so an unexpected refusal
        // is reported by its own text rather than as a missing file.
        QCOMPARE(line.error, error);
        QCOMPARE(QByteArray::fromStdString(line.listFile), file);
    }

    // --help and --version stop the program before anything else, beside
    // Qt's options and a file; after "--" they are file names.
    void readsTheOptions_data() {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QString>("error");
        QTest::newRow("--help") << QByteArrayList{"--help"} << true << false << QString();
        QTest::newRow("-h with a file")
            << QByteArrayList{"a.fff", "-h"} << true << false << QString();
        QTest::newRow("--help-all") << QByteArrayList{"--help-all"} << true << false << QString();
        // "offscreen" must be skipped as a value for --help to be reached without a file being
        // counted.
        QTest::newRow("--help after -platform's value")
            << QByteArrayList{"-platform", "offscreen", "--help"} << true << false << QString();
        QTest::newRow("--version") << QByteArrayList{"--version"} << false << true << QString();
        QTest::newRow("-v after -style's value")
            << QByteArrayList{"-style", "fusion", "-v"} << false << true << QString();
        QTest::newRow("--help after --")
            << QByteArrayList{"--", "--help"} << false << false << QString();
        // Starting like -v and --version is not enough: options are not matched by their
        // beginnings.
        QTest::newRow("--verbose")
            << QByteArrayList{"--verbose"} << false << false << "неизвестный параметр: --verbose";
    }
    void readsTheOptions() {
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QString, error);
        const CommandLine line = ReadCommandLine(Arguments(arguments));
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
        QCOMPARE(line.error, error);
    }

#ifndef Q_OS_WIN
    // The name reaches the file the system means: through a link, "sub/.."
    // is the link target's parent, not the working folder that the text
    // "sub/../list.fff" cleaned would name.
    void aNameThroughALinkMeansWhatTheSystemMeans() {
        QTemporaryDir dir;
        QVERIFY2(dir.isValid(), "no temporary folder");
        const QString root = dir.path();
        // work/sub will link to real/deep. From work, the system follows "sub" to real/deep and
        // ".." to real, so "sub/../list.fff" is real/list.fff, while the cleaned text would be
        // work/list.fff.
        QVERIFY(QDir(root).mkpath("real/deep") && QDir(root).mkpath("work"));
        QVERIFY(QFile::link(root + "/real/deep", root + "/work/sub"));
        // Both candidates exist, so a wrong path still opens and the content tells which file was
        // meant.
        for (const auto& [path, content] :
             {std::pair{"/real/list.fff", "beyond the link"}, std::pair {
                  "/work/list.fff",
                  "the text cleaned"
              }}) {
            // The file object ends with each turn of the loop, which closes it and puts the
            // content on disk before it is read back.
            QFile file(root + path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) > 0);
        }
        // The working folder belongs to the whole process. No check that could leave the test
        // stands between the change and the return, so later tests get the old folder back.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root + "/work"));
        const CommandLine line = ReadCommandLine(Arguments({"sub/../list.fff"}));
        QVERIFY(QDir::setCurrent(before));
        // Opened after the working folder is restored, so this succeeds only if ReadCommandLine
        // already made the name absolute.
        QFile opened(QFile::decodeName(QByteArray::fromStdString(line.listFile)));
        QVERIFY2(opened.open(QIODevice::ReadOnly), qPrintable(opened.errorString()));
        QCOMPARE(opened.readAll(), QByteArray("beyond the link"));
    }
#endif
};

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"

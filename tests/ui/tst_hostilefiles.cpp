// Hostile and odd list files opened through the main window: what each one
// shows, and that the program is still usable afterwards.
#include <fcntl.h>
#include <file/FilmFile.h>
#include <file/FilmFileBytes.h>
#include <sys/stat.h>
#include <text/Cp1251.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QtTest>
#include <functional>
#include <limits>
#include <string>

#include "FilmListGenerator.h"
#include "LineRules.h"
#include "UiTestSupport.h"
#include "app/Startup.h"

namespace {

const QStringList kOneEmptyRow = {"1||||||"};

QString Decode(const QByteArray& bytes) {
    const std::u16string text =
        table::DecodeCp1251(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QByteArray Encode(const QString& text) {
    const auto bytes = table::EncodeCp1251(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}

// The rows the line rules give, read out plainly and independently of the
// loader (which scans in blocks), so that the two can be compared byte by byte.
QStringList RowsByLineRules(const QByteArray& b) {
    QStringList rows;
    for (const testsupport::Film& film :
         testsupport::ReadByLineRules(std::string_view(b.constData(), std::size_t(b.size())))) {
        QStringList cells{QString::number(rows.size() + 1)};
        for (const std::string& field : film) cells << Decode(QByteArray::fromStdString(field));
        rows << cells.join('|');
    }
    return rows;
}

// The rows the core library gives for the same bytes without any file.
QStringList RowsOfLoadFilmBytes(const QByteArray& bytes) {
    FilmGridModel model;
    model.Initialise();
    model.Load([&](table::FilmTable& t) {
        table::LoadFilmBytes(bytes.toStdString(), t);
        return true;
    });
    QStringList rows;
    for (int r = 1; r < model.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.ColCount(); ++c) cells << model.Cells(c, r);
        rows << cells.join('|');
    }
    return rows;
}

// What row n of the big list shows: film n - 1 of the generated lists.
QString BigListRow(qint64 n) {
    QString row = QString::number(n);
    for (const std::string& field : testsupport::GeneratedFilm(std::size_t(n - 1))) {
        row += u'|' + Decode(QByteArray::fromStdString(field));
    }
    return row;
}

// How a long cell compares with what it should hold, short enough to print.
QString Likeness(const QString& cell, const QString& wanted) {
    if (cell == wanted) return QString("same %1 characters").arg(wanted.size());
    qsizetype i = 0;
    while (i < cell.size() && i < wanted.size() && cell[i] == wanted[i]) ++i;
    return QString("%1 characters, first difference at %2").arg(cell.size()).arg(i);
}

}  // namespace

// What a case's file makes the program show.
struct Outcome {
    // Filled in by the table window: what is compared with `rows`.
    std::function<QStringList(TStringGrid*)> observe = GridRows;
    QStringList rows;
};

class HostileFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        fixture_ = std::make_unique<WindowsInFolder>();
        QVERIFY2(fixture_->dir.isValid(), "a temporary folder is needed");
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup() {
        StopGrowing();
        if (fifoWriter_ >= 0) ::close(fifoWriter_);
        if (fifoReader_ >= 0) ::close(fifoReader_);
        fifoWriter_ = fifoReader_ = -1;
        // A locked folder would keep QTemporaryDir from removing the rest.
        if (fixture_) {
            QFile::setPermissions(fixture_->dir.filePath("locked"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        fixture_.reset();
    }

    void openShowsWhatTheFileGives_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");  // empty: no message box
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("shown");  // the table window

        const int none = QMessageBox::NoIcon, error = QMessageBox::Critical;
        QTest::newRow("binary, read") << "binary" << 2 << "" << none << true;
        QTest::newRow("binary, edit") << "binary" << 3 << "" << none << true;
        QTest::newRow("only Ctrl+Z") << "ctrl-z" << 2 << "" << none << true;
        QTest::newRow("only CR") << "cr" << 3 << "" << none << true;
        QTest::newRow("only CR LF") << "crlf" << 2 << "" << none << true;
        QTest::newRow("zero bytes") << "empty" << 3 << "" << none << true;
        QTest::newRow("mixed line ends") << "mixed" << 2 << "" << none << true;
        QTest::newRow("200 MB list") << "big" << 2 << "" << none << true;
        QTest::newRow("10 MB last line") << "long-line" << 3 << "" << none << true;
        QTest::newRow("Cyrillic name") << "cyrillic-name" << 3 << "" << none << true;
        QTest::newRow("folder, read") << "folder" << 2 << "File access denied." << error << false;
        QTest::newRow("folder, edit") << "folder" << 3 << "File access denied." << error << false;
        QTest::newRow("dangling link") << "dangling" << 2 << "File not found." << error << false;
        QTest::newRow("locked folder") << "locked" << 3 << "File access denied." << error << false;
        QTest::newRow("read error") << "read-error" << 3 << "Файл пуст" << none << true;
        // Each of these hung the program, read until memory ran out or
        // crashed it; each must end within seconds.
        QTest::newRow("FIFO, no writer") << "fifo" << 3 << "File access denied." << error << false;
        QTest::newRow("FIFO, writer never closes")
            << "fifo-writer" << 2 << "File access denied." << error << false;
        QTest::newRow("link to /dev/zero")
            << "dev-zero" << 3 << "File access denied." << error << false;
        QTest::newRow("link to /dev/urandom")
            << "dev-urandom" << 2 << "File access denied." << error << false;
        // What was there when it was opened loads, but the file changed
        // while it was read: that is no whole list.
        QTest::newRow("growing file") << "growing" << 3 << "Файл пуст" << none << true;
        QTest::newRow("10 MB field, painted and edited") << "field-10mb" << 3 << "" << none << true;
        QTest::newRow("150 MB field of NUL bytes, painted and edited")
            << "field-150mb" << 2 << "" << none << true;
        QTest::newRow("256 GiB, sparse") << "too-large" << 3 << "I/O error 223." << error << false;
        QTest::newRow("more rows than the limit")
            << "row-limit" << 3 << "Файл пуст" << none << true;
    }

    // The real row limit keeps the grid's total height in pixels within an
    // int, with the header row and the rows' height the window gives them.
    void rowLimitFitsTheGridsPixels() {
        const qint64 rowHeight = Form2->StringGrid1->defaultRowHeight();
        QVERIFY2(rowHeight > 0, "the window sets a row height");
        QVERIFY(qint64(table::FilmTable::kMaxDataRows + 1) * rowHeight <=
                std::numeric_limits<int>::max());
    }
    void openShowsWhatTheFileGives() {
        QFETCH(QString, kind);
        QFETCH(int, button);
        QFETCH(QString, message);
        QFETCH(int, icon);
        QFETCH(bool, shown);

        QString path;
        Outcome expected;
        bool acceptAsIs = false;
        QString skip;
        Make(kind, path, expected, acceptAsIs, skip);
        if (QTest::currentTestFailed()) return;
        if (!skip.isEmpty()) QSKIP(qPrintable(skip));

        ModalScript script;
        if (acceptAsIs) {
            // Qt's dialog opens a folder instead of returning it; a native one
            // may return it, which QDialog::accept stands for here.
            script.Then<QFileDialog>("file dialog", [path](QFileDialog* d) {
                d->selectFile(path);
                d->QDialog::accept();
            });
        } else {
            script.AcceptFile(path);
        }
        SeenMessage seen;
        if (!message.isEmpty()) script.ConfirmMessage(&seen);
        bool windowShown = false;
        QStringList rows;
        QString caption;
        if (shown) {
            InTableWindow(script, [&](TForm2* f) {
                windowShown = true;
                rows = expected.observe(f->StringGrid1);
                caption = f->Panel2->text();
            });
        }
        (button == 2 ? Form1->SpeedButton2 : Form1->SpeedButton3)->click();
        // A table window where none is due, or a message nobody expected, is
        // left over in the script.
        QVERIFY_SCRIPT(script);
        QCOMPARE(windowShown, shown);
        if (!message.isEmpty()) {
            QCOMPARE(seen.text, message);
            QCOMPARE(seen.title, "tst_hostilefiles");
            QCOMPARE(int(seen.icon), icon);
            QCOMPARE(seen.buttons, 1);
        }
        if (shown) {
            QCOMPARE(rows, expected.rows);
            QCOMPARE(caption, path);
        }
        ExpectUsable();
    }

    // A list the old program named in Windows-1251 bytes, on a system whose
    // names are UTF-8: given as the command line gives it, it opens, shows
    // its name readably and saves into that same file.
    void windows1251NameOpensByArgument() {
#ifdef _WIN32
        QSKIP("Windows names are UTF-16: there is no name of bytes that are not text");
#else
        const QByteArray name = "\xD4\xE8\xEB\xFC\xEC\xFB.fff";  // "Фильмы.fff"
        if (QFile::encodeName(QFile::decodeName(name)) == name) {
            QSKIP("the system's names are 8-bit here: such a name is plain text");
        }
        const QByteArray path = QFile::encodeName(fixture_->dir.path()) + "/" + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, kTwoFilms.constData(), size_t(kTwoFilms.size())),
                 ssize_t(kTwoFilms.size()));
        ::close(fd);
        ModalScript script;
        QStringList rows;
        QString caption;
        InTableWindow(script, [&](TForm2* f) {
            rows = GridRows(f->StringGrid1);
            caption = f->Panel2->text();
            f->StringGrid1->SetCells(3, 1, "1973");
            f->BitBtn1->click();
        });
        OpenListWhenShown(*Form1, path.toStdString());
        QTRY_VERIFY2(script.Pending().isEmpty(), "the table window was never shown");
        QTRY_VERIFY(!Form2->isVisible());
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows, kTwoFilmRows);
        QCOMPARE(caption, fixture_->dir.path() + "/Фильмы.fff");
        QByteArray edited = kTwoFilms;
        edited.replace("1972", "1973");
        QCOMPARE(QByteArray::fromStdString(testsupport::ReadBytes(path.toStdString())), edited);
        QVERIFY2(!QFile::exists(fixture_->dir.filePath("Фильмы.fff")),
                 "the save went to the shown name, not to the file");
        ExpectUsable();
#endif
    }

  private:
    // Writes the case's file (or whatever stands in its place) and says what
    // the table window must show; `skip` says why the case cannot be had on
    // this machine.
    void Make(const QString& kind, QString& path, Outcome& out, bool& acceptAsIs, QString& skip) {
        path = fixture_->dir.filePath(kind + ".fff");
        const auto small = [&](const QByteArray& bytes) {
            WriteBytes(path, bytes);
            out.rows = RowsByLineRules(bytes);
            // The window shows the same as the core library without a file.
            QCOMPARE(RowsOfLoadFilmBytes(bytes), out.rows);
        };
        if (kind == "binary") {
            QRandomGenerator random(20240611);
            QByteArray bytes(64 * 1024, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            small(bytes);
            // Random bytes hold line ends and Ctrl+Z; a single row would mean
            // the file was not read by the rules at all.
            QVERIFY2(out.rows.size() > 1, "the seed gives several rows");
        } else if (kind == "ctrl-z") {
            small(QByteArray(4096, '\x1A'));
            QCOMPARE(out.rows, kOneEmptyRow);
        } else if (kind == "cr") {
            small(QByteArray(4096, '\r'));
            QCOMPARE(out.rows, kOneEmptyRow);
        } else if (kind == "crlf") {
            small(QByteArray("\r\n").repeated(6 * 500 + 1));
            QCOMPARE(out.rows.size(), 501);
        } else if (kind == "empty") {
            small(QByteArray());
            QCOMPARE(out.rows, kOneEmptyRow);
        } else if (kind == "mixed") {
            // LF alone, stray CRs, a Ctrl+Z cutting a line, no final line end.
            small("a\nb\rc\r\r\nd\x1Alost\r\ne\n\nf\rg\r\nh");
            QCOMPARE(out.rows, (QStringList{"1|a|bc|d|e||fg", "2|h|||||"}));
        } else if (kind == "big") {
            MakeBigList(path, out, skip);
        } else if (kind == "long-line") {
            QString line;
            line.reserve(10 * 1024 * 1024);
            const QString words = QStringLiteral("Очень длинная строка без конца; ");
            while (line.size() < 10 * 1024 * 1024) line += words;
            line.truncate(10 * 1024 * 1024);
            WriteBytes(path, kTwoFilms + Encode(line));
            out.observe = [line](const TStringGrid* g) {
                return QStringList{QString::number(g->RowCount()),
                                   g->Cells(0, 2),
                                   g->Cells(1, 2),
                                   g->Cells(0, 3),
                                   Likeness(g->Cells(1, 3), line),
                                   g->Cells(2, 3) + g->Cells(6, 3)};
            };
            out.rows = {"4", "2", "Сталкер", "3", Likeness(line, line), ""};
        } else if (kind == "cyrillic-name") {
            path = fixture_->dir.filePath("Мои фильмы (копия).fff");
            WriteBytes(path, kTwoFilms);
            out.rows = kTwoFilmRows;
        } else if (kind == "folder") {
            QVERIFY(QDir(fixture_->dir.path()).mkdir(kind + ".fff"));
            WriteBytes(path + "/inside.fff", kTwoFilms);
            acceptAsIs = true;
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(fixture_->dir.filePath("gone.fff"), path));
        } else if (kind == "locked") {
            if (geteuid() == 0) {
                skip = "root reads any folder, so none can be locked against it";
                return;
            }
            QVERIFY(QDir(fixture_->dir.path()).mkdir("locked"));
            path = fixture_->dir.filePath("locked/films.fff");
            WriteBytes(path, kTwoFilms);
            QVERIFY(QFile::setPermissions(fixture_->dir.filePath("locked"), QFile::WriteOwner));
        } else if (kind == "too-large") {
            // Past what a row's place can hold: refused as it is opened.
            WriteBytes(path, kTwoFilms);
            QFile file(path);
            if (!file.resize(qint64(table::FilmTable::kPlaceLimit))) {
                skip = "the temporary folder's file system holds no file of 256 GiB";
                return;
            }
        } else if (kind == "read-error") {
            // Reading this file fails with an I/O error after it opened fine.
            QFile probe("/proc/self/mem");
            if (!probe.open(QIODevice::ReadOnly)) {
                skip = "no file here opens but cannot be read";
                return;
            }
            QVERIFY(QFile::link("/proc/self/mem", path));
            // Nothing before the failure is readable, so no row was filled.
            out.rows = kOneEmptyRow;
        } else if (kind == "fifo" || kind == "fifo-writer") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            acceptAsIs = true;
            if (kind == "fifo-writer") {
                // A writer that keeps the FIFO open and never closes it.
                fifoReader_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
                fifoWriter_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                QVERIFY(fifoReader_ >= 0 && fifoWriter_ >= 0);
                QVERIFY(::write(fifoWriter_, kTwoFilms.constData(), size_t(kTwoFilms.size())) > 0);
            }
        } else if (kind == "dev-zero" || kind == "dev-urandom") {
            QVERIFY(QFile::link(kind == "dev-zero" ? "/dev/zero" : "/dev/urandom", path));
            acceptAsIs = true;
        } else if (kind == "growing") {
            // Appended to as fast as the disk takes it, for as long as the
            // case runs: what was there when it was opened loads.
            WriteBytes(path, kTwoFilms);
            StartGrowing(path);
            out.observe = [](TStringGrid* g) {
                return QStringList{g->Cells(1, 1), g->Cells(1, 2)};
            };
            out.rows = {"Солярис", "Сталкер"};
        } else if (kind == "field-10mb" || kind == "field-150mb") {
            const qsizetype size = (kind == "field-10mb" ? 10 : 150) * 1024 * 1024;
            const QByteArray field = kind == "field-10mb"
                                         ? Encode(QStringLiteral("Очень длинное поле; "))
                                               .repeated(size / 20 + 1)
                                               .left(size)
                                         : QByteArray(size, '\0');
            WriteBytes(path, kTwoFilms + field + "\r\nend\r\n");
            out.observe = [field](TStringGrid* g) {
                // The long cell in view and painted now, not some time later.
                (void)QTest::qWaitForWindowExposed(g->window());
                const QModelIndex cell = g->model()->index(2, 0);
                g->scrollTo(cell);
                g->viewport()->repaint();
                g->setCurrentIndex(cell);
                g->edit(cell);
                QApplication::processEvents();
                g->viewport()->repaint();
                g->CommitEdit();
                const std::string_view bytes = g->Table().Cells(1, 3);
                return QStringList{
                    QString::number(g->RowCount()),
                    bytes == std::string_view(field.constData(), size_t(field.size()))
                        ? "same bytes"
                        : QString("%1 bytes").arg(bytes.size()),
                    g->Cells(2, 3)};
            };
            out.rows = {"4", "same bytes", "end"};
        } else if (kind == "row-limit") {
            // A lower limit stands in for the real one, whose 80 million rows
            // would take gigabytes; the real one is checked on its own.
            constexpr int kLimit = 1000;
            Form2->StringGrid1->FilmModel()->LowerRowLimit(kLimit);
            QByteArray bytes;
            for (int r = 1; r <= kLimit + 5; ++r)
                bytes += "t" + QByteArray::number(r) + "\n\n\n\n\n\n";
            WriteBytes(path, bytes);
            out.observe = [](TStringGrid* g) {
                const int before = g->RowCount();
                Form2->Button1->click();  // Add row at the limit
                return QStringList{QString::number(before), g->Cells(1, before - 1),
                                   QString::number(g->RowCount())};
            };
            out.rows = {QString::number(kLimit + 1), "t" + QString::number(kLimit),
                        QString::number(kLimit + 1)};
        } else {
            qFatal("no such case: %s", qPrintable(kind));
        }
    }

    // Another program appends to the file as it is read: a megabyte before
    // each read the loader makes, at most 96 MB (16 million empty rows, below
    // the row limit), should the load never end.
    void StartGrowing(const QString& path) {
        table::SetFileReadHookForTest([name = QFile::encodeName(path), appended = 0]() mutable {
            const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const std::string block(1 << 20, '\n');
            if (fd >= 0 && appended++ < 96) (void)!::write(fd, block.data(), block.size());
            if (fd >= 0) ::close(fd);
        });
    }
    void StopGrowing() { table::SetFileReadHookForTest({}); }

    void MakeBigList(const QString& path, Outcome& out, QString& skip) {
        constexpr qint64 kBytes = 200LL * 1024 * 1024;
        const qint64 free = QStorageInfo(fixture_->dir.path()).bytesAvailable();
        if (free < 1024LL * 1024 * 1024) {
            skip = QString("the temporary folder has %1 MB free; the 200 MB list needs about 1 GB")
                       .arg(free >> 20);
            return;
        }
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
        std::string chunk;
        qint64 films = 0, written = 0;
        while (written + qint64(chunk.size()) < kBytes) {
            testsupport::AppendGeneratedFilm(std::size_t(films++), chunk);
            if (chunk.size() >= (1 << 22)) {
                QCOMPARE(f.write(chunk.data(), qint64(chunk.size())), qint64(chunk.size()));
                written += qint64(chunk.size());
                chunk.clear();
            }
        }
        QCOMPARE(f.write(chunk.data(), qint64(chunk.size())), qint64(chunk.size()));
        f.close();
        QVERIFY(f.size() >= kBytes - 100);
        out.observe = [](const TStringGrid* g) {
            const int last = g->RowCount() - 1;
            QStringList cells;
            for (int c = 0; c < g->ColCount(); ++c) cells << g->Cells(c, last);
            QStringList middle;
            for (int c = 0; c < g->ColCount(); ++c) middle << g->Cells(c, last / 2);
            return QStringList{QString::number(last), middle.join('|'), cells.join('|')};
        };
        out.rows = {QString::number(films), BigListRow(films / 2), BigListRow(films)};
    }

    // The table window is closed and reset, and an ordinary list still opens.
    void ExpectUsable() {
        QVERIFY(!Form2->isVisible());
        QCOMPARE(GridRows(Form2->StringGrid1), kOneEmptyRow);
        QVERIFY(Form1->isEnabled());
        const QString path = fixture_->dir.filePath("ordinary.fff");
        WriteBytes(path, kTwoFilms);
        ModalScript script;
        QStringList rows;
        script.AcceptFile(path);
        InTableWindow(script, [&](TForm2* f) { rows = GridRows(f->StringGrid1); });
        Form1->SpeedButton2->click();
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows, kTwoFilmRows);
        QVERIFY(!Form2->isVisible());
    }

    std::unique_ptr<WindowsInFolder> fixture_;
    int fifoReader_ = -1;
    int fifoWriter_ = -1;
};

QTEST_MAIN(HostileFilesTest)
#include "tst_hostilefiles.moc"

// Memory running out while the table window adds a row or paints a cell: the
// table stays as it was, no exception crosses Qt's event loop, at most one
// error report is shown, and the window goes on working and closes.
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <new>

#include "UiTestSupport.h"
#include "file/FilmFileBytes.h"

namespace {

// Allocations of at least `failFrom` bytes fail: the `skip`-th one and
// those after it when `failAll`, else that one alone.
std::atomic<bool> armed{false};
std::atomic<std::size_t> failFrom{0};
std::atomic<int> skip{0};
std::atomic<bool> failAll{false};
std::atomic<int> failures{0};

bool ShouldFail(std::size_t size) {
    if (!armed.load() || size < failFrom.load()) return false;
    if (skip.fetch_sub(1) > 0) return false;
    ++failures;
    if (!failAll.load()) armed = false;
    return true;
}

void Arm(std::size_t from, int skipped, bool all) {
    failures = 0;
    failFrom = from;
    skip = skipped;
    failAll = all;
    armed = true;
}

}  // namespace

void* operator new(std::size_t size) {
    if (ShouldFail(size)) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// Qt allocates with the nothrow forms too; they must take the same road, or
// a sanitizer's runtime serves them and frees meet a foreign block.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (ShouldFail(size)) return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

QByteArray Bytes(const TStringGrid* grid) {
    return QByteArray::fromStdString(table::FilmFileBytes(grid->Table()));
}

}  // namespace

class OutOfMemoryTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        armed = false;
        fixture_ = std::make_unique<WindowsInFolder>();
        QVERIFY2(fixture_->dir.isValid(), "a temporary folder is needed");
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    void cleanup() {
        armed = false;
        fixture_.reset();
    }

    // Add row grows the rows' records now and then; running out at any
    // growth adds nothing.
    void addRowLeavesTheTableAsItWas_data() {
        QTest::addColumn<int>("skipped");
        QTest::newRow("first growth") << 0;
        QTest::newRow("second growth") << 1;
    }
    void addRowLeavesTheTableAsItWas() {
        QFETCH(int, skipped);
        // Enough rows that each array's growth is a large allocation.
        constexpr int kRows = 100'000;
        const QString path = fixture_->dir.filePath("rows.fff");
        WriteBytes(path, kTwoFilms.repeated(kRows / 2));
        ModalScript script;
        script.AcceptFile(path);
        SeenMessage seen;
        int rowsBefore = 0, rowsAfter = 0, viewRows = 0, rowsOnceMore = 0;
        bool bytesKept = false;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* grid = f->StringGrid1;
            const QByteArray loaded = Bytes(grid);
            Arm(64 * 1024, skipped, false);
            for (int i = 0; i < kRows && failures == 0; ++i) {
                rowsBefore = grid->RowCount();
                f->Button1->click();
            }
            armed = false;
            rowsAfter = grid->RowCount();
            viewRows = grid->model()->rowCount();
            // The rows added before the failure are empty: six CR LF each.
            bytesKept =
                Bytes(grid) == loaded + QByteArray("\r\n").repeated(6 * (rowsBefore - kRows - 1));
            f->Button1->click();
            rowsOnceMore = grid->RowCount();
        });
        // The report of the failed click.
        script.ConfirmMessage(&seen);
        Form1->SpeedButton3->click();
        QVERIFY_SCRIPT(script);
        QVERIFY2(failures == 1, "an allocation of the growing table failed");
        QCOMPARE(seen.text, "std::bad_alloc.");
        QCOMPARE(rowsAfter, rowsBefore);
        QCOMPARE(viewRows, rowsBefore - 1);
        QVERIFY2(bytesKept, "the table changed when adding a row failed");
        QCOMPARE(rowsOnceMore, rowsBefore + 1);
        QVERIFY(!Form2->isVisible());
        QCOMPARE(GridRows(Form2->StringGrid1), QStringList{"1||||||"});
    }

    // Cells whose text is decoded while painting fail at every paint: one
    // report after the paint, and the table is untouched.
    void paintingFailsWithOneReport() {
        const QString path = fixture_->dir.filePath("long.fff");
        WriteBytes(path, kTwoFilms + QByteArray(20000, 'x') + "\r\n");
        ModalScript script;
        script.AcceptFile(path);
        SeenMessage seen;
        bool bytesKept = false;
        int failed = 0;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* grid = f->StringGrid1;
            // A window not on screen yet would not paint at all.
            if (!QTest::qWaitForWindowExposed(f)) return;
            const QByteArray loaded = Bytes(grid);
            grid->scrollTo(grid->model()->index(2, 0));
            // What the grid draws of the long cell is the one large
            // allocation of a paint.
            Arm(2000, 0, true);
            grid->viewport()->repaint();
            grid->viewport()->repaint();
            armed = false;
            failed = failures;
            // Long enough for a second report to show, had there been one.
            QTest::qWait(2500);
            bytesKept = Bytes(grid) == loaded;
        });
        script.ConfirmMessage(&seen);
        Form1->SpeedButton3->click();
        QVERIFY_SCRIPT(script);
        QVERIFY2(failed >= 2, "both paints ran out of memory");
        QCOMPARE(seen.text, "std::bad_alloc.");
        QVERIFY2(bytesKept, "the table changed");
        QVERIFY(!Form2->isVisible());
        QVERIFY(Form1->isEnabled());
    }

  private:
    std::unique_ptr<WindowsInFolder> fixture_;
};

QTEST_MAIN(OutOfMemoryTest)
#include "tst_outofmemory.moc"

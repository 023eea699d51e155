// The table window's place on screens it fits on and on screens it does not
// (run on a 1280 x 1024 screen, on offscreen's 800 x 800 one and on the
// larger one at 2x scale: see CMakeLists.txt).
#include <QScreen>
#include <QtTest>

#include "UiTestSupport.h"

class TablePlacementTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { windows_ = std::make_unique<Windows>(); }
    void cleanup() { windows_.reset(); }

    void keptWhereItFitsInsideTheScreenElsewhere() {
        const QRect laidOut(182, 195, 748, 281);
        ModalScript script;
        QRect first, second, area;
        InTableWindow(script, [&](TForm2* f) {
            area = f->screen()->availableGeometry();
            first = f->frameGeometry();
        });
        InTableWindow(script, [&](TForm2* f) { second = f->frameGeometry(); });
        Form1->openf("", OpenMode::kCreate);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        const QString where = QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                  .arg(first.x())
                                  .arg(first.y())
                                  .arg(first.width())
                                  .arg(first.height())
                                  .arg(area.width())
                                  .arg(area.height());
        QVERIFY2(area.contains(first), qPrintable(where + ": its frame leaves the screen"));
        if (area.contains(laidOut)) {
            QCOMPARE(first, laidOut);
        } else {
            // Moved as little as it must: a side that fits keeps its place.
            if (laidOut.right() <= area.right()) QCOMPARE(first.left(), laidOut.left());
            if (laidOut.bottom() <= area.bottom()) QCOMPARE(first.top(), laidOut.top());
            if (laidOut.width() <= area.width()) QCOMPARE(first.width(), laidOut.width());
            QCOMPARE(first.height(), std::min(laidOut.height(), area.height()));
            QVERIFY2(first != laidOut, qPrintable(where + ": the layout does not fit here"));
        }
        QCOMPARE(second, first);
    }

  private:
    std::unique_ptr<Windows> windows_;
};

QTEST_MAIN(TablePlacementTest)
#include "tst_tableplacement.moc"

// The table window's place on screens it fits on and on screens it does not
// (run on a 1280 x 1024 screen, on offscreen's 800 x 800 one and on the
// larger one at 2x scale: see CMakeLists.txt).
#include <QScreen>
#include <QtTest>

#include "UiTestSupport.h"
#include "windows/FindBox.h"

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

    // The find box opens under the table window where there is room, and
    // inside the screen where there is not: a table window as tall as the
    // screen, or near its bottom or right edge, on whatever screen the test
    // runs on (a 1366 x 768 one among them).
    void findBoxInsideTheScreen_data() {
        QTest::addColumn<QString>("place");  // of the table window
        QTest::newRow("as laid out") << "laid out";
        QTest::newRow("as tall as the screen") << "tall";
        QTest::newRow("at the bottom right") << "corner";
    }
    void findBoxInsideTheScreen() {
        QFETCH(QString, place);
        ModalScript script;
        QRect area, window, box;
        InTableWindow(script, [&](TForm2* f) {
            area = f->screen()->availableGeometry();
            const QMargins frame(f->geometry().left() - f->frameGeometry().left(),
                                 f->geometry().top() - f->frameGeometry().top(),
                                 f->frameGeometry().right() - f->geometry().right(),
                                 f->frameGeometry().bottom() - f->geometry().bottom());
            if (place == "tall") {
                f->setGeometry(area.marginsRemoved(frame).adjusted(0, 0, -area.width() / 3, 0));
            } else if (place == "corner") {
                f->move(area.bottomRight() -
                        QPoint(f->frameGeometry().width() - 1, f->frameGeometry().height() - 1));
            }
            QCoreApplication::processEvents();
            window = f->frameGeometry();
            f->FindClick();
            QTRY_VERIFY(f->Finder()->isVisible());
            box = f->Finder()->frameGeometry();
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        const QString where =
            "box " + text(box) + ", window " + text(window) + ", screen " + text(area);
        QVERIFY2(area.contains(window), qPrintable(where + ": the window leaves the screen"));
        QVERIFY2(area.contains(box), qPrintable(where + ": the box leaves the screen"));
        if (window.bottom() + 4 + box.height() <= area.bottom()) {
            QVERIFY2(box.top() > window.bottom() && box.left() == window.left(),
                     qPrintable(where + ": the box is not under the window"));
        }
    }

  private:
    std::unique_ptr<Windows> windows_;
};

QTEST_MAIN(TablePlacementTest)
#include "tst_tableplacement.moc"

// Message boxes: wide enough for their caption under a window manager.
#include <QFontMetrics>
#include <QtTest>
#include <stdexcept>

#include "UiTestSupport.h"
#include "base/Messages.h"

class MessageBoxesTest : public QObject {
    Q_OBJECT

  private slots:
    void captionFitsTitleBar_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("report");
        QTest::newRow("empty file") << "Файл пуст" << false;
        QTest::newRow("delete failed") << "не удаётся удалить файл" << false;
        QTest::newRow("error report") << "File not found" << true;
        QTest::newRow("one letter") << "x" << false;
        QTest::newRow("long text") << QString(80, u'ж') << false;
    }
    void captionFitsTitleBar() {
        QFETCH(QString, text);
        QFETCH(bool, report);
        ModalScript script;
        QString title;
        QFont titleFont;
        int width = 0;
        script.Then<QMessageBox>("message box", [&](QMessageBox* box) {
            title = box->windowTitle();
            titleFont = box->font();
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        if (report) {
            ShowErrorReport(std::runtime_error(text.toStdString()));
        } else {
            ShowMessage(text);
        }
        QVERIFY_SCRIPT(script);
        QCOMPARE(title, "tst_messageboxes");
        // A title bar holds the window icon and up to three buttons besides
        // the caption, which window managers draw in bold; openbox elides
        // "filmbase" below 113 pixels more than its bold width at a 14-pixel
        // line height.
        titleFont.setBold(true);
        const QFontMetrics fm(titleFont);
        const int needed = fm.horizontalAdvance(title) + 8 * fm.height();
        QVERIFY2(width >= needed,
                 qPrintable(QString("%1 px wide, the caption needs %2").arg(width).arg(needed)));
    }
};

QTEST_MAIN(MessageBoxesTest)
#include "tst_messageboxes.moc"

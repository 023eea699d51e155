// The main window by keyboard: Tab through its five buttons, Space and
// Enter press the one with the focus, a click never moves the focus, the
// focus frame shows only while the keyboard is used, and a screen reader
// hears each button as a button with its caption.
#include <QAccessible>
#include <QtTest>

#include "UiTestSupport.h"

namespace {

// The five buttons in the order Tab goes through them.
QList<QToolButton*> Buttons() {
    return {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3, Form1->SpeedButton4,
            Form1->SpeedButton5};
}

// The name of the widget with the focus, or "nothing".
QString FocusName() {
    const QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("nothing");
}

// A key pressed and released where the keyboard is.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : static_cast<QWidget*>(Form1), key, modifiers);
}

// Pixels of the frame's colour (the caption's white) along the line four
// pixels inside the top of `shot`, where the focus frame runs.
int FramePixels(const QImage& shot) {
    int n = 0;
    for (int x = 8; x < shot.width() - 8; ++x) n += shot.pixelColor(x, 4) == QColor(Qt::white);
    return n;
}

}  // namespace

class MainKeyboardTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        fixture_ = std::make_unique<WindowsInFolder>();
        QVERIFY2(fixture_->dir.isValid(), "a temporary folder is needed");
        Form1->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(Form1), "the main window is active");
    }
    void cleanup() { fixture_.reset(); }

    // Tab goes down the buttons and round, Shift+Tab back up; the window
    // starts with the first one, so Space works at once.
    void tabGoesThroughTheFiveButtons() {
        QStringList forward{FocusName()};
        for (int i = 0; i < 5; ++i) {
            Key(Qt::Key_Tab);
            forward << FocusName();
        }
        QStringList back;
        for (int i = 0; i < 2; ++i) {
            Key(Qt::Key_Backtab, Qt::ShiftModifier);
            back << FocusName();
        }
        QCOMPARE(forward, (QStringList{"SpeedButton1", "SpeedButton2", "SpeedButton3",
                                       "SpeedButton4", "SpeedButton5", "SpeedButton1"}));
        QCOMPARE(back, (QStringList{"SpeedButton5", "SpeedButton4"}));
        QStringList arrows;
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
            Key(key);
            arrows << FocusName();
        }
        QCOMPARE(arrows, (QStringList{"SpeedButton5", "SpeedButton1", "SpeedButton5"}));
    }

    // The key on the button Tab reached does what a click on it does.
    void keysPressTheFocusedButton_data() {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Space on create") << 0 << int(Qt::Key_Space) << "table window";
        QTest::newRow("Enter on create") << 0 << int(Qt::Key_Return) << "table window";
        QTest::newRow("Space on read") << 1 << int(Qt::Key_Space) << "file dialog";
        QTest::newRow("Enter on edit") << 2 << int(Qt::Key_Return) << "file dialog";
        QTest::newRow("keypad Enter on delete") << 3 << int(Qt::Key_Enter) << "file dialog";
        QTest::newRow("Space on exit") << 4 << int(Qt::Key_Space) << "closed";
        QTest::newRow("a letter on read") << 1 << int(Qt::Key_A) << "nothing";
    }
    void keysPressTheFocusedButton() {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(QString, opens);
        for (int i = 0; i < tabs; ++i) Key(Qt::Key_Tab);
        QCOMPARE(FocusName(), Buttons().at(tabs)->objectName());
        ModalScript script;
        QString mode = "not shown";
        if (opens == "table window") {
            InTableWindow(script, [&](TForm2* f) { mode = f->Panel1->isVisible() ? "new" : "?"; });
        } else if (opens == "file dialog") {
            script.RejectFile();
        }
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        Key(Qt::Key(key), modifiers);
        QVERIFY_SCRIPT(script);
        QCOMPARE(Form1->isVisible(), opens != "closed");
        if (opens == "table window") QCOMPARE(mode, "new");
    }

    // A mouse user sees nothing new: a click presses the button but leaves
    // the focus where it was.
    void aClickLeavesTheFocusAlone() {
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        ModalScript script;
        script.RejectFile();
        QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
        QVERIFY_SCRIPT(script);
        const QWidget* kept = Form1->focusWidget();  // the window's, active or not
        QCOMPARE(kept ? kept->objectName() : QString("nothing"), "SpeedButton3");
    }

    // The frame of the focused button: none when the window starts, shown
    // after Tab, gone again at a mouse press, back at the next key.
    void theFocusFrameShowsWhileTheKeyboardIsUsed() {
        QToolButton* first = Form1->SpeedButton1;
        QToolButton* second = Form1->SpeedButton2;
        QCOMPARE(FocusName(), "SpeedButton1");
        const QImage plainFirst = first->grab().toImage();
        const QImage plainSecond = second->grab().toImage();
        Key(Qt::Key_Tab);
        QCOMPARE(FocusName(), "SpeedButton2");
        const QImage tabbed = second->grab().toImage();
        QVERIFY2(tabbed != plainSecond, "a frame after Tab");
        QVERIFY2(FramePixels(plainSecond) == 0 && FramePixels(tabbed) > second->width() / 4,
                 qPrintable(QString("a white frame after Tab: %1 pixels, %2 before")
                                .arg(FramePixels(tabbed))
                                .arg(FramePixels(plainSecond))));
        QVERIFY2(first->grab().toImage() == plainFirst, "no frame left on the first button");
        QTest::mousePress(Form1, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(Form1, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY2(second->grab().toImage() == plainSecond, "no frame after a mouse press");
        Key(Qt::Key_Shift);
        QVERIFY2(second->grab().toImage() == tabbed, "the frame back at a key");
    }

    // A screen reader hears a button, its caption, and where the focus is.
    void readersHearEachButton() {
        QStringList heard;
        for (QToolButton* b : Buttons()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
            QVERIFY2(iface, qPrintable(b->objectName() + " has an accessible interface"));
            const QAccessible::State state = iface->state();
            heard << QString("%1 %2%3%4")
                         .arg(iface->text(QAccessible::Name))
                         .arg(iface->role() == QAccessible::Button ? "button" : "other")
                         .arg(state.focusable ? " focusable" : "")
                         .arg(state.focused ? " focused" : "");
            Key(Qt::Key_Tab);
        }
        QCOMPARE(heard, (QStringList{"создать файл с базой button focusable focused",
                                     "открыть для чтения button focusable focused",
                                     "открыть для редактирования button focusable focused",
                                     "удалить файл button focusable focused",
                                     "выход button focusable focused"}));
    }

  private:
    std::unique_ptr<WindowsInFolder> fixture_;
};

QTEST_MAIN(MainKeyboardTest)
#include "tst_mainkeyboard.moc"

// The keyboard in the table window: it is in the table each time the window
// is shown, a button never takes it from a click, the table's commands answer
// from the buttons, the Menu key opens the menu where it can be seen, and an
// undo leaves the rows in view whole.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include "FilmListGenerator.h"
#include "ListWindowTest.h"
#include "UiTestSupport.h"
#include "windows/FindBox.h"

namespace {

// Types `text` as keys into whatever has the focus, as a person would, then
// presses Enter there; an editor's Enter ends the edit from the event loop.
void TypeThenEnter(const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(QApplication::focusWidget(), &key);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Moves the keyboard to "Сохранить" the way `how` says: a mouse click or Tab
// from the grid. A click saves, so it needs a named list.
void ReachSaveButton(TForm2* f, const QString& how) {
    if (how == "click") {
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

const QDateTime kOldTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

}  // namespace

class TableKeyboardTest : public ListWindowTest {
    Q_OBJECT

  public:
    TableKeyboardTest() : ListWindowTest(kTwoFilms) {}

  private slots:
    // The window is shown after the keyboard was on "Сохранить" in its last
    // showing: typing and Enter edit the table, and nothing is saved.
    void reopenedWindowHasTheKeyboardInTheTable_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("mode");
        QTest::newRow("clicked, then opened for editing") << "click" << int(OpenMode::kEdit);
        QTest::newRow("clicked, then a new list") << "click" << int(OpenMode::kCreate);
        QTest::newRow("tabbed, then opened for editing") << "tab" << int(OpenMode::kEdit);
        QTest::newRow("tabbed, then a new list") << "tab" << int(OpenMode::kCreate);
        QTest::newRow("tabbed, then opened for reading") << "tab" << int(OpenMode::kRead);
    }
    void reopenedWindowHasTheKeyboardInTheTable() {
        QFETCH(QString, how);
        QFETCH(int, mode);
        ModalScript first;
        InTableWindow(first, [&](TForm2* f) {
            FocusGrid(f);
            ReachSaveButton(f, how);
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(first);
        const QByteArray bytes = ReadBytes(ListPath());
        {
            QFile file(ListPath());
            QVERIFY2(file.open(QIODevice::ReadWrite) &&
                         file.setFileTime(kOldTime, QFileDevice::FileModificationTime),
                     "the list's time is set back");
        }

        ModalScript second;
        QWidget* focus = nullptr;
        QModelIndex current;
        QString title;
        InTableWindow(second, [&](TForm2* f) {
            f->activateWindow();
            QVERIFY2(QTest::qWaitForWindowActive(f), "the table window becomes active");
            focus = QApplication::focusWidget();
            current = f->StringGrid1->currentIndex();
            TypeThenEnter("abc");
            title = f->StringGrid1->Cells(1, 1);
        });
        const QString name = mode == OpenMode::kCreate ? QString() : ListPath();
        Form1->openf(name, quint8(mode));
        QVERIFY_SCRIPT(second);
        QVERIFY2(focus == Form2->StringGrid1,
                 qPrintable("the keyboard is in " + (focus ? focus->objectName() : "nothing")));
        QCOMPARE(current, Form2->StringGrid1->model()->index(0, 0));
        QCOMPARE(title, "abc");
        QCOMPARE(ReadBytes(ListPath()), bytes);
        QCOMPARE(QFileInfo(ListPath()).lastModified().toUTC(), kOldTime);
    }

    // Every table command answers while a button has the keyboard, and a
    // click on a button leaves the keyboard in the table.
    void tableCommandsAnswerFromTheButtons_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("command");
        for (const char* how : {"click", "tab"}) {
            for (const char* command :
                 {"Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+C", "Ctrl+V", "Ctrl+A", "Ctrl+F"}) {
                QTest::addRow("%s, %s", how, command) << how << command;
            }
        }
    }
    void tableCommandsAnswerFromTheButtons() {
        QFETCH(QString, how);
        QFETCH(QString, command);
        ModalScript script;
        QString title, clipboard;
        int selected = 0;
        bool findShown = false;
        QString focusName;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            g->setCurrentIndex(g->model()->index(0, 0));
            TypeThenEnter("Зеркало");
            QTRY_COMPARE(QApplication::focusWidget(), g);
            if (command.startsWith("Ctrl+Y") || command == "Ctrl+Shift+Z") {
                QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
            }
            QGuiApplication::clipboard()->setText("Сталкер");
            ReachSaveButton(f, how);
            QWidget* from = QApplication::focusWidget();
            focusName = from->objectName();
            QTest::keyClick(from, QKeySequence(command)[0].key(),
                            QKeySequence(command)[0].keyboardModifiers());
            title = g->Cells(1, 1);
            clipboard = QGuiApplication::clipboard()->text();
            selected = int(g->selectionModel()->selectedIndexes().size());
            findShown = f->Finder()->isVisible();
            f->Finder()->hide();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(focusName, how == "click" ? "StringGrid1" : "BitBtn1");
        if (command == "Ctrl+Z") QCOMPARE(title, "Солярис");
        if (command == "Ctrl+Y" || command == "Ctrl+Shift+Z") QCOMPARE(title, "Зеркало");
        if (command == "Ctrl+C") QCOMPARE(clipboard.trimmed(), "Зеркало");
        if (command == "Ctrl+V") QCOMPARE(title, "Сталкер");
        if (command == "Ctrl+A") QCOMPARE(selected, 2 * 6);
        if (command == "Ctrl+F") QVERIFY2(findShown, "Ctrl+F opens the find box");
    }

    // The menu shows the platform's own redo key (Ctrl+Y on Windows, the
    // platform's first elsewhere), as the cell editor's menu does; both
    // keys stay the command's.
    void menuShowsThePlatformsRedoKey() {
        ModalScript script;
        QKeySequence shown;
        QList<QKeySequence> keys;
        InTableWindow(script, [&](TForm2* f) {
            shown = f->StringGrid1->RedoAction()->shortcut();
            keys = f->StringGrid1->RedoAction()->shortcuts();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
#ifdef _WIN32
        QCOMPARE(shown, QKeySequence(Qt::CTRL | Qt::Key_Y));
#else
        QCOMPARE(shown, QKeySequence(QKeySequence::Redo));
#endif
        QVERIFY2(keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)) &&
                     keys.contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)),
                 qPrintable(QKeySequence::listToString(keys)));
    }

    // The Menu key opens the menu at the current cell when that is in view,
    // else at the table's top left corner, never outside the window.
    void menuKeyOpensWhereItCanBeSeen_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("scroll");
        QTest::newRow("cell in view") << 0 << "none";
        QTest::newRow("cell scrolled away above") << 0 << "bottom";
        QTest::newRow("cell scrolled away below") << 499 << "top";
    }
    void menuKeyOpensWhereItCanBeSeen() {
        QFETCH(int, row);
        QFETCH(QString, scroll);
        try {
            testsupport::WriteGeneratedFilmList(FsPath(ListPath()), 500);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ModalScript script;
        QPoint at, expected;
        QRect window;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            const QModelIndex cell = g->model()->index(row, 2);
            g->setCurrentIndex(cell);
            if (scroll == "bottom") g->scrollToBottom();
            if (scroll == "top") g->scrollToTop();
            QApplication::processEvents();
            expected = scroll == "none" ? g->viewport()->mapToGlobal(g->visualRect(cell).center())
                                        : g->mapToGlobal(QPoint(0, 0));
            window = QRect(f->mapToGlobal(QPoint(0, 0)), f->size());
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(),
                                    g->mapToGlobal(QPoint()));
            QApplication::sendEvent(g, &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            at = menu->pos();
            menu->close();
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QVERIFY2(
            window.contains(at),
            qPrintable(QString("the menu at %1,%2 is outside the window").arg(at.x()).arg(at.y())));
        QVERIFY2((at - expected).manhattanLength() < 40,
                 qPrintable(QString("the menu at %1,%2, not near %3,%4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(expected.x())
                                .arg(expected.y())));
    }

    // Undoing rows added at the end while the view is at the bottom leaves
    // whole rows in view: row 1 at the top once every row fits, else the
    // last row whole at the bottom edge, as Ctrl+End shows it.
    void undoLeavesWholeRowsInView_data() {
        QTest::addColumn<int>("films");
        QTest::addColumn<int>("added");
        QTest::newRow("short list, a row added") << 2 << 1;
        QTest::newRow("short list, rows added") << 2 << 12;
        QTest::newRow("short list, a pasted block of rows") << 2 << 0;
        QTest::newRow("long list, a row added") << 100 << 1;
        QTest::newRow("long list, rows added") << 100 << 2;
        QTest::newRow("long list, a pasted block of rows") << 100 << 0;
    }
    void undoLeavesWholeRowsInView() {
        QFETCH(int, films);
        QFETCH(int, added);
        try {
            testsupport::WriteGeneratedFilmList(FsPath(ListPath()), std::size_t(films));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ModalScript script;
        QStringList seen, expected;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            FocusGrid(f);
            const int steps = added == 0 ? 1 : added;
            if (added == 0) {
                g->setCurrentIndex(g->model()->index(films - 1, 0));
                QGuiApplication::clipboard()->setText("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\n");
                QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
            } else {
                for (int i = 0; i < added; ++i) f->Button1->click();
            }
            g->scrollToBottom();
            QApplication::processEvents();
            const int height = g->viewport()->height();
            for (int i = 0; i < steps; ++i) {
                QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
                QApplication::processEvents();
                const QRect first = g->visualRect(g->model()->index(0, 0));
                const QRect last = g->visualRect(g->model()->index(g->model()->rowCount() - 1, 0));
                const bool fits = last.bottom() - first.top() < height;
                // Below the last row only its grid line may be left.
                const int gap = height - last.bottom() - 1;
                seen << QString("after undo %1: %2")
                            .arg(i + 1)
                            .arg(fits ? QString("row 1 at %1").arg(first.top())
                                 : gap == 0 || gap == 1
                                     ? QString("last row whole at the bottom")
                                     : QString("last row ends %1 px from the bottom").arg(gap));
                expected << QString("after undo %1: %2")
                                .arg(i + 1)
                                .arg(fits ? QString("row 1 at 0")
                                          : QString("last row whole at the bottom"));
            }
        });
        Form1->openf(ListPath(), OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(seen, expected);
    }
};

QTEST_MAIN(TableKeyboardTest)
#include "tst_tablekeyboard.moc"

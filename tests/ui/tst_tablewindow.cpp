// The table window: its look, Save, adding rows, Escape and reset on closing.
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include "FilmFile.h"
#include "UiTestSupport.h"

class TableWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY2(dir_->isValid(), "a temporary folder is needed");
        windows_ = std::make_unique<Windows>();
    }
    void cleanup() { windows_.reset(); }

    void looksAsLaidOut() {
        ModalScript script;
        InTableWindow(script, [](TForm2* f) {
            QCOMPARE(f->windowTitle(), "Form2");
            QCOMPARE(f->frameGeometry().topLeft(), QPoint(182, 195));
            QCOMPARE(f->frameGeometry().size(), QSize(748, 281));
            QCOMPARE(f->Panel2->height(), 25);
            QCOMPARE(f->Panel2->alignment(), Qt::AlignCenter);
            QCOMPARE(f->Panel2->font().pixelSize(), 13);
            QVERIFY(f->Panel2->font().bold());
            QCOMPARE(f->Panel2->palette().color(QPalette::Window), QColor(0, 0x80, 0));
            QCOMPARE(f->Panel1->height(), 41);
            QCOMPARE(f->Panel1->palette().color(QPalette::Window), QColor(0, 0x80, 0));
            QCOMPARE(f->BitBtn1->geometry(), QRect(8, 8, 75, 25));
            QCOMPARE(f->BitBtn1->text(), "Сохранить");
            QCOMPARE(f->Button1->geometry(), QRect(96, 8, 89, 25));
            QCOMPARE(f->Button1->text(), "добавить строку");
            TStringGrid* g = f->StringGrid1;
            QCOMPARE(g->geometry(), QRect(0, 25, f->width(), f->height() - 25 - 41));
            QCOMPARE(g->verticalHeader()->sectionSize(0), 24);
            QCOMPARE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
            QCOMPARE(g->verticalHeader()->width(), 100);
            QCOMPARE(g->horizontalHeader()->sectionSize(0), 100);
            QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
            QCOMPARE(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(g->selectionMode(), QAbstractItemView::ContiguousSelection);
            QVERIFY(g->showGrid());
            QCOMPARE(g->palette().color(QPalette::Base), QColor(0xC0, 0xDC, 0xC0));
            QCOMPARE(g->horizontalHeader()->palette().color(QPalette::Button),
                     QColor(0xB4, 0xB4, 0xB4));
            f->activateWindow();
            QTRY_COMPARE(QApplication::focusWidget(), g);
            // The corner carries the number column's heading.
            const QImage corner = g->grab(QRect(0, 0, 100, 24)).toImage();
            const QImage blank = [&] {
                const QString saved = g->Cells(0, 0);
                g->SetCells(0, 0, "");
                QImage img = g->grab(QRect(0, 0, 100, 24)).toImage();
                g->SetCells(0, 0, saved);
                return img;
            }();
            QVERIFY2(corner != blank, "the corner shows \"№\"");
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
    }

    void cancelledSaveWritesNothingAndAsksAgain() {
        ModalScript script;
        QString caption = "not shown";
        InTableWindow(script, [&](TForm2* f) {
            f->BitBtn1->click();
            caption = f->Panel2->text();
            f->BitBtn1->click();  // asks again: the second RejectFile
        });
        script.RejectFile().RejectFile();
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);  // a message box would be unexpected
        QCOMPARE(caption, "");
        QVERIFY2(QDir(dir_->path()).isEmpty(), "no file written");
    }

    void newNameGetsExtensionAndLaterSavesAreSilent() {
        const QString typed = dir_->filePath("новый");
        const QString saved = typed + ".fff";
        ModalScript script;
        QString caption;
        QByteArray first, second;
        InTableWindow(script, [&](TForm2* f) {
            f->StringGrid1->SetCells(1, 1, "Первый");
            f->BitBtn1->click();
            caption = f->Panel2->text();
            first = ReadBytes(saved);
            f->Button1->click();
            f->StringGrid1->SetCells(1, 2, "Второй");
            f->BitBtn1->click();  // no dialog queued: it must not ask
            second = ReadBytes(saved);
        });
        script.AcceptFile(typed);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(caption, saved);
        QCOMPARE(first, QByteArray("\xCF\xE5\xF0\xE2\xFB\xE9\r\n\r\n\r\n\r\n\r\n\r\n"));
        QCOMPARE(second, first + "\xC2\xF2\xEE\xF0\xEE\xE9\r\n\r\n\r\n\r\n\r\n\r\n");
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"новый.fff"});
    }

    void existingFileIsOverwrittenWithoutPrompt() {
        const QString path = dir_->filePath("old.fff");
        WriteBytes(path, QByteArray(5000, 'x'));
        ModalScript script;
        InTableWindow(script, [](TForm2* f) {
            f->StringGrid1->SetCells(3, 1, "1984");
            f->BitBtn1->click();
        });
        script.AcceptFile(path);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);  // an overwrite question would be unexpected
        QCOMPARE(ReadBytes(path), QByteArray("\r\n\r\n1984\r\n\r\n\r\n\r\n"));
    }

    void failingSaveShowsMessageAndKeepsName() {
        const QString path = dir_->filePath("no/such/folder/list.fff");
        ModalScript script;
        SeenMessage first, second;
        QString caption;
        bool stillOpen = false;
        InTableWindow(script, [&](TForm2* f) {
            f->BitBtn1->click();
            caption = f->Panel2->text();
            stillOpen = f->isVisible();
            f->BitBtn1->click();  // same name again, no dialog
        });
        script.AcceptFile(path).ConfirmMessage(&first).ConfirmMessage(&second);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(first.text, "Ошибка сохранения в файл");
        QCOMPARE(first.title, "tst_tablewindow");
        QCOMPARE(first.icon, QMessageBox::NoIcon);
        QCOMPARE(first.buttons, 1);
        QCOMPARE(second.text, "Ошибка сохранения в файл");
        QCOMPARE(caption, path);
        QVERIFY(stillOpen);
    }

    void addRowByButtonAndContextMenu() {
        ModalScript script;
        QStringList rows;
        bool scrolled = true;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            f->Button1->click();
            QPoint at = g->viewport()->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY2(menu, "a right click opens the context menu");
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().first()->text(), "добавить запись");
            QTest::mouseClick(menu, Qt::LeftButton, {},
                              menu->actionGeometry(menu->actions().first()).center());
            QTRY_VERIFY(!menu->isVisible());
            for (int i = 0; i < 20; ++i) f->Button1->click();
            QApplication::processEvents();
            scrolled = g->verticalScrollBar()->value() != 0;
            rows = GridRows(g);
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows.size(), 23);
        QCOMPARE(rows.at(1), "2||||||");
        QCOMPARE(rows.at(2), "3||||||");
        QCOMPARE(rows.last(), "23||||||");
        QVERIFY2(!scrolled, "adding rows does not scroll to them");
    }

    void closingResetsTheTable() {
        ModalScript script;
        QStringList rows;
        InTableWindow(script, [](TForm2* f) {
            f->StringGrid1->SetCells(1, 1, "Текст");
            f->Button1->click();
            f->Button1->click();
            f->StringGrid1->SetCells(2, 3, "Ещё");
        });
        InTableWindow(script, [&](TForm2* f) {
            f->Button1->click();
            rows = GridRows(f->StringGrid1);
        });
        Form1->openf("", OpenMode::kCreate);
        QCOMPARE(Form2->StringGrid1->RowCount(), 2);
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QCOMPARE(rows, (QStringList{"1||||||", "2||||||"}));
    }

    void escapeDoesNotClose() {
        ModalScript script;
        bool open = false;
        InTableWindow(script, [&](TForm2* f) {
            QTest::keyClick(f, Qt::Key_Escape);
            QTest::keyClick(f->StringGrid1, Qt::Key_Escape);
            QApplication::processEvents();
            open = f->isVisible();
        });
        Form1->openf("", OpenMode::kCreate);
        QVERIFY_SCRIPT(script);
        QVERIFY2(open, "Escape leaves the window open");
    }

    void cellBeingEditedCountsOnSave() {
        const QString path = dir_->filePath("edit.fff");
        WriteBytes(path, "\r\n\r\n\r\n\r\n\r\n\r\n");
        ModalScript script;
        InTableWindow(script, [](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            const QModelIndex cell = g->model()->index(0, 1);
            g->setCurrentIndex(cell);
            for (const QChar ch : QStringLiteral("Драма")) {  // typing opens the editor
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(QApplication::focusWidget(), &key);
            }
            QVERIFY2(qobject_cast<QLineEdit*>(QApplication::focusWidget()), "an editor is open");
            f->BitBtn1->click();
        });
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(ReadBytes(path), QByteArray("\r\n\xC4\xF0\xE0\xEC\xE0\r\n\r\n\r\n\r\n\r\n"));
    }

    void russianListRoundTrip() {
        // Every byte 0x80..0xFF, 0x98 and 0xB9 ("№") among them, in the
        // title and the director of three films.
        QByteArray all;
        for (int b = 0x80; b <= 0xFF; ++b) all += char(b);
        const QByteArray film =
            all + "\r\n\xC6\xE0\xED\xF0\r\n1975\r\n\x98\r\n" + all.mid(56) + "\r\n\xB9\r\n";
        const QByteArray before = film + film + film;
        const QString path = dir_->filePath("все.fff");
        WriteBytes(path, before);
        ModalScript script;
        QString shown;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            shown = g->model()->data(g->model()->index(1, 5)).toString();
            QVERIFY(g->model()->setData(g->model()->index(1, 1), "Комедия №2"));
            f->BitBtn1->click();
        });
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);
        QCOMPARE(shown, "№");
        QByteArray expected = before;
        const int genre = film.size() + all.size() + 2;
        expected.replace(genre, 4, "\xCA\xEE\xEC\xE5\xE4\xE8\xFF \xB9\x32");
        QCOMPARE(ReadBytes(path), expected);
    }

    void saveDialogSettings() {
        QFileDialog* d = Form2->SaveDialog1();
        QCOMPARE(d->nameFilters(), QStringList{"база фильмов (*.fff)"});
        QCOMPARE(d->defaultSuffix(), "fff");
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(d->testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Windows> windows_;
};

QTEST_MAIN(TableWindowTest)
#include "tst_tablewindow.moc"

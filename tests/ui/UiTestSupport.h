// Shared pieces of the window tests: both windows as the program makes them,
// file helpers and a table-window step for ModalScript.
#pragma once

#include <QAction>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "FileBytes.h"
#include "ModalScript.h"
#include "access/Accessibility.h"
#include "base/CellCodec.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

// Two films in Windows-1251: "Солярис", "Фантастика", ... and "Сталкер".
inline const QByteArray kTwoFilms =
    "\xD1\xEE\xEB\xFF\xF0\xE8\xF1\r\n\xD4\xE0\xED\xF2\xE0\xF1\xF2\xE8\xEA\xE0\r\n1972\r\n"
    "166\r\n\xD2\xE0\xF0\xEA\xEE\xE2\xF1\xEA\xE8\xE9\r\n5\r\n"
    "\xD1\xF2\xE0\xEB\xEA\xE5\xF0\r\n\r\n1979\r\n163\r\n\r\n\xB9\x31\r\n";

inline const QStringList kTwoFilmRows = {"1|Солярис|Фантастика|1972|166|Тарковский|5",
                                         "2|Сталкер||1979|163||№1"};

// Form1 and Form2 (made here ahead of the first openf, which makes it in the
// program), Form1 shown, with the screen readers' interfaces installed first
// as start-up installs them.
struct Windows {
    Windows() {
        InstallAccessibility();
        form1 = std::make_unique<TForm1>();
        Form1 = form1.get();
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
        form2->SetPopupParent(form1.get());
        form1->show();
    }
    ~Windows() {
        Form2 = nullptr;
        Form1 = nullptr;
    }
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

// The film file holding `films` (six fields "|"-joined each) in order.
inline QByteArray FilmFile(const QStringList& films) {
    QByteArray bytes;
    for (const QString& film : films) {
        for (const QString& field : film.split('|')) {
            std::string cell;
            if (!EncodeCell(field, cell)) qFatal("a test film the file cannot hold");
            bytes += QByteArray::fromStdString(cell) + "\r\n";
        }
    }
    return bytes;
}

// A Qt path as the file helpers take it.
inline std::filesystem::path FsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// A path as the windows show it to a person: with "\" on Windows, where Qt
// names files with "/"; as it is elsewhere, where "\" is a letter of a name.
inline QString AsShown(QString path) {
#ifdef _WIN32
    path.replace(u'/', u'\\');
#endif
    return path;
}

// The pages a PDF file holds, counted from its page objects.
inline int PdfPages(const QByteArray& pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    int n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next()) ++n;
    return n;
}

// testsupport::WriteBytes, failing the test function when it throws.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    try {
        testsupport::WriteBytes(FsPath(path),
                                std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

// testsupport::ReadBytes for a Qt path.
inline QByteArray ReadBytes(const QString& path) {
    return QByteArray::fromStdString(testsupport::ReadBytes(FsPath(path)));
}

// What a window test function starts from: a fresh temporary folder and
// both windows.
struct WindowsInFolder {
    QTemporaryDir dir;
    Windows windows;
};

// What a test function of the table window starts from: a fresh temporary
// folder, both windows, and `bytes` in the list file "films.fff" there.
struct ListInWindows : WindowsInFolder {
    explicit ListInWindows(const QByteArray& bytes) {
        if (!dir.isValid()) return;
        path = dir.filePath("films.fff");
        WriteBytes(path, bytes);
    }
    QString path;
};

// Waits for the table window, runs `act` in it and closes it with its close
// box, as the user would.
inline void InTableWindow(ModalScript& script, std::function<void(TForm2*)> act) {
    script.Then<TForm2>("table window", [act](TForm2* form) {
        act(form);
        if (form->isVisible()) form->close();
    });
}

// What the grid shows: the number and six fields of each data row, "|"-joined.
inline QStringList GridRows(const TStringGrid* grid) {
    QStringList rows;
    for (int r = 1; r < grid->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->ColCount(); ++c) cells << grid->Cells(c, r);
        rows << cells.join('|');
    }
    return rows;
}

// Makes the table window active with the focus in the grid, as after a
// click, so that its keys reach their shortcuts.
inline void FocusGrid(TForm2* f) {
    f->activateWindow();
    f->StringGrid1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f->StringGrid1);
}

// The items a menu shows, separators left out.
// Shows `grid` at 600 x 300, active, makes row 1's title the current cell
// and opens its editor; returns the editor, or null when the window did not
// become active or no editor opened.
inline QWidget* EditFirstTitle(TStringGrid& grid) {
    grid.resize(600, 300);
    grid.show();
    grid.activateWindow();
    if (!QTest::qWaitForWindowActive(&grid)) return nullptr;
    const QModelIndex cell = grid.model()->index(0, 0);
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    QWidget* editor = QApplication::focusWidget();
    return editor && editor != &grid ? editor : nullptr;
}

inline QStringList VisibleMenuItems(const QWidget* popup) {
    QStringList items;
    if (!popup) return items;
    for (const QAction* a : popup->actions()) {
        if (a->isVisible() && !a->isSeparator()) items << a->text();
    }
    return items;
}

// The table window's context menu: all of it in modes 1 and 3, the items
// that leave the table as it is in mode 2.
inline const QStringList kEditMenu = {
    "добавить запись", "удалить строку", "Найти…",     "Найти повторы", "Статистика…",
    "Отменить",        "Повторить",      "Копировать", "Вставить",      "Выделить всё",
    "Печать…",         "Экспорт…",       "Импорт…",    "Сохранить как…"};
inline const QStringList kReadMenu = {"Найти…",       "Найти повторы", "Статистика…", "Копировать",
                                      "Выделить всё", "Печать…",       "Экспорт…"};

#define QVERIFY_SCRIPT(script)                                                          \
    QVERIFY2((script).Clean(), qPrintable("pending: " + (script).Pending().join(", ") + \
                                          "; unexpected: " + (script).Unexpected().join(", ")))

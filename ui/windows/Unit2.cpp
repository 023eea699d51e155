#include "windows/Unit2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QUndoStack>
#include <QWindow>
#include <algorithm>
#include <initializer_list>

#include "base/CellCodec.h"
#include "base/CorePath.h"
#include "base/Messages.h"
#include "file/FilmFile.h"
#include "query/FilmFind.h"
#include "save/FileReplace.h"
#include "ui_Unit2.h"
#include "windows/FindBox.h"
#include "windows/ListDialog.h"
#include "windows/ListExport.h"
#include "windows/ListImport.h"
#include "windows/ListPrint.h"
#include "windows/PdfInstead.h"
#include "windows/PrintProgress.h"
#include "windows/RepeatsView.h"
#include "windows/SaveQuestions.h"
#include "windows/StatsWindow.h"

TForm2* Form2 = nullptr;

namespace {

constexpr QPoint kPosition(182, 195);
// The window's size including its frame.
constexpr QSize kOuterSize(748, 281);

// Narrows a button's font until its caption fits the button's fixed width:
// the layout was drawn for a narrower font than the sans-serif fonts here.
void FitCaption(QPushButton* button) {
    QFont f = button->font();
    const int text = QFontMetrics(f).horizontalAdvance(button->text());
    const int margins = button->sizeHint().width() - text;
    for (int stretch = 100; stretch >= 70; stretch -= 2) {
        f.setStretch(stretch);
        if (QFontMetrics(f).horizontalAdvance(button->text()) + margins <= button->width()) break;
    }
    if (f.stretch() != 100) button->setFont(f);
}

// The frame the window manager gave the window; null while it is unknown.
// Qt may report nonsense (negative sides) while a resize is under way.
QMargins KnownFrame(const QWindow* window) {
    if (!window) return {};
    const QMargins frame = window->frameMargins();
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return {};
    return frame;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    Ui::TForm2 ui;
    ui.setupUi(this);
    Panel2 = ui.Panel2;
    StringGrid1 = ui.StringGrid1;
    Panel1 = ui.Panel1;
    BitBtn1 = ui.BitBtn1;
    Button1 = ui.Button1;
    PopupMenu1 = ui.PopupMenu1;
    N1 = ui.N1;
    // Designer fonts know points only; the layout is drawn for pixel heights.
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);
    QFont panelFont = Panel2->font();
    panelFont.setPixelSize(13);
    Panel2->setFont(panelFont);
    FitCaption(BitBtn1);
    FitCaption(Button1);
    move(kPosition);
    // Screen readers read these: the window's caption "Form2" says nothing.
    setAccessibleName(QStringLiteral("Таблица фильмов"));
    DescribeList(QString());
    connect(Panel2, &TPanel::captionChanged, this, &TForm2::DescribeList);
    Panel2->setAccessibleName(QStringLiteral("Файл"));
    Panel2->setAccessibleDescription(
        QStringLiteral("Полный путь к файлу списка; пусто, пока новый список не сохранён"));
    StringGrid1->setAccessibleName(QStringLiteral("Фильмы"));
    StringGrid1->setAccessibleDescription(QStringLiteral(
        "По строке на фильм; Enter, F2 или ввод текста правит ячейку, Tab переходит к кнопкам"));
    Panel1->setAccessibleName(QStringLiteral("Команды"));
    Panel1->setAccessibleDescription(
        QStringLiteral("Сохранение списка в файл и добавление строки"));

    connect(N1, &QAction::triggered, this, &TForm2::N1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm2::N1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, &TForm2::ShowPopup);

    // Find works anywhere in the window, a cell editor included.
    findBox_ = new FindBox(this);
    findAction_ = AddWindowCommand(QStringLiteral("Найти…"), QKeySequence::Find);
    connect(findAction_, &QAction::triggered, this, &TForm2::FindClick);
    connect(AddWindowCommand(QString(), QKeySequence(Qt::Key_F3)), &QAction::triggered, this,
            [this] { FindAgain(true); });
    connect(AddWindowCommand(QString(), QKeySequence(Qt::SHIFT | Qt::Key_F3)), &QAction::triggered,
            this, [this] { FindAgain(false); });
    connect(findBox_, &FindBox::findRequested, this, &TForm2::FindAgain);
    connect(findBox_, &FindBox::filterChanged, this, &TForm2::FilterRows);
    // Like the grid's own commands, Ctrl+Delete is left to a cell editor,
    // where it deletes a word.
    deleteRowsAction_ = new QAction(QStringLiteral("удалить строку"), this);
    deleteRowsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    deleteRowsAction_->setShortcutContext(Qt::WidgetShortcut);
    for (QWidget* w : std::initializer_list<QWidget*>{StringGrid1, BitBtn1, Button1}) {
        w->addAction(deleteRowsAction_);
    }
    connect(deleteRowsAction_, &QAction::triggered, this, &TForm2::DeleteRowsClick);
    PopupMenu1->addAction(deleteRowsAction_);
    PopupMenu1->addAction(findAction_);
    // "Найти повторы": its note bar under the grid while it shows. It and
    // the find box's "только совпадающие строки" are one at a time: the
    // repeats untick the box, and the box's rows end the repeats
    // (FilterRows).
    repeats_ = new RepeatsView(StringGrid1, this);
    layout()->removeWidget(Panel1);
    layout()->addWidget(repeats_);
    layout()->addWidget(Panel1);
    // Tab goes down the window: from the grid to the bar, then the buttons.
    setTabOrder(StringGrid1, repeats_->CloseButton());
    setTabOrder(repeats_->CloseButton(), BitBtn1);
    PopupMenu1->addAction(repeats_->Action());
    connect(repeats_, &RepeatsView::activeChanged, this, [this](bool on) {
        if (on) findBox_->OnlyMatchesBox()->setChecked(false);
    });
    statsAction_ = new QAction(QStringLiteral("Статистика…"), this);
    connect(statsAction_, &QAction::triggered, this, &TForm2::StatsClick);
    PopupMenu1->addAction(statsAction_);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({StringGrid1->UndoAction(), StringGrid1->RedoAction()});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions(
        {StringGrid1->CopyAction(), StringGrid1->PasteAction(), StringGrid1->SelectAllAction()});
    PopupMenu1->addSeparator();
    printAction_ = AddWindowCommand(QStringLiteral("Печать…"), QKeySequence::Print);
    connect(printAction_, &QAction::triggered, this, &TForm2::PrintClick);
    exportAction_ = AddWindowCommand(QStringLiteral("Экспорт…"), QKeySequence());
    connect(exportAction_, &QAction::triggered, this, &TForm2::ExportClick);
    PopupMenu1->addActions({printAction_, exportAction_});
    importAction_ = AddWindowCommand(QStringLiteral("Импорт…"), QKeySequence());
    connect(importAction_, &QAction::triggered, this, &TForm2::ImportClick);
    PopupMenu1->addAction(importAction_);
    saveAsAction_ = AddWindowCommand(QStringLiteral("Сохранить как…"),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAsAction_, &QAction::triggered, this, &TForm2::SaveAsClick);
    PopupMenu1->addAction(saveAsAction_);
    // The grid's commands answer wherever the keyboard is in this window but
    // in a cell editor, which keeps their keys for its own text: a button
    // reached with Tab is no reason for Ctrl+Z to do nothing.
    for (QPushButton* button : {BitBtn1, Button1}) {
        button->addActions({StringGrid1->UndoAction(), StringGrid1->RedoAction(),
                            StringGrid1->CopyAction(), StringGrid1->PasteAction(),
                            StringGrid1->SelectAllAction()});
    }
    FormCreate();
}

void TForm2::DescribeList(const QString& path) {
    // The window's name stays short; which file is open is what a screen
    // reader says after it, as sighted users read it in the green bar.
    const QString columns =
        QStringLiteral("номер, название, жанр, год, продолжительность, режиссёр и оценка");
    setAccessibleDescription(
        path.isEmpty() ? QStringLiteral("Новый список, ещё не сохранён в файл: ") + columns
                       : QStringLiteral("Список фильмов из файла %1: ").arg(path) + columns);
}

QAction* TForm2::AddWindowCommand(const QString& text, const QKeySequence& key) {
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
}

void TForm2::FindClick() { findBox_->Open(); }

void TForm2::StatsClick() {
    RunGuarded([&] {
        if (statsWindow_) {
            statsWindow_->Recount();
        } else {
            statsWindow_ = new StatsWindow(StringGrid1, document_, ListTitle(), this);
            statsWindow_->setAttribute(Qt::WA_DeleteOnClose);
        }
        statsWindow_->show();
        statsWindow_->raise();
        statsWindow_->activateWindow();
    });
}

void TForm2::FilterRows() {
    RunGuarded([&] {
        const bool filtering = findBox_->OnlyMatches() && !findBox_->Text().isEmpty();
        if (repeats_->Active()) {
            if (!filtering) return;
            repeats_->Stop();
        }
        if (!filtering) {
            StringGrid1->ShowAllRows();
        } else {
            StringGrid1->ShowMatchingRows(findBox_->Text(), findBox_->CaseSensitive());
        }
    });
}

QString TForm2::ListTitle() const {
    const QString path = Panel2->text();
    return path.isEmpty() ? QStringLiteral("Новый список") : QFileInfo(path).fileName();
}

void TForm2::PrintClick() {
    RunGuarded([&] {
        StringGrid1->CommitEdit();
        if (!PrintDialogCanPrint()) {
            OfferPdfInstead(this, StringGrid1->Table(), StringGrid1->ShownRows(), ListTitle(),
                            document_);
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(ListTitle());
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Печать"));
        const std::vector<int> selected = StringGrid1->SelectedRows();
        dialog.setOption(QAbstractPrintDialog::PrintSelection, !selected.empty());
        if (dialog.exec() != QDialog::Accepted) return;
        const bool onlySelected = printer.printRange() == QPrinter::Selection;
        PrintProgress progress(this);
        if (PrintOnPrinter(printer, StringGrid1->Table(),
                           onlySelected ? selected : StringGrid1->ShownRows(), ListTitle(),
                           std::ref(progress)) == 0) {
            ShowMessage(QStringLiteral("Ошибка печати"));
        }
    });
}

QFileDialog* TForm2::ExportDialog1() {
    if (!exportDialog_) exportDialog_ = MakeExportDialog(this);
    return exportDialog_;
}

void TForm2::ExportClick() {
    RunGuarded([&] {
        StringGrid1->CommitEdit();
        QFileDialog* dialog = ExportDialog1();
        if (dialog->exec() != QDialog::Accepted) return;
        const QString path = dialog->selectedFiles().value(0);
        try {
            // An export never touches the list's own file, whatever it is
            // named: ExportList refuses it.
            ExportList(CorePath(path), ExportKindOf(dialog->selectedNameFilter()),
                       StringGrid1->Table(), StringGrid1->ShownRows(), ListTitle(), document_);
        } catch (const table::ExportIsListError&) {
            ShowMessage(QStringLiteral("Экспорт в файл самого списка невозможен"));
        } catch (...) {
            ShowMessage(QStringLiteral("Ошибка экспорта в файл"));
        }
    });
}

void TForm2::ImportClick() {
    RunGuarded([&] {
        StringGrid1->CommitEdit();
        if (!importDialog_) importDialog_ = MakeImportDialog(this);
        if (importDialog_->exec() != QDialog::Accepted) return;
        try {
            ImportList(StringGrid1, importDialog_->selectedFiles().value(0));
        } catch (...) {
            ShowMessage(QStringLiteral("Ошибка импорта из файла"));
        }
    });
}

void TForm2::FindAgain(bool forward) {
    RunGuarded([&] {
        if (findBox_->Text().isEmpty()) {
            findBox_->Open();
            return;
        }
        QString note;
        switch (StringGrid1->Find(findBox_->Text(), findBox_->CaseSensitive(), forward)) {
            case TStringGrid::FindResult::Found:
                break;
            case TStringGrid::FindResult::Wrapped:
                note = forward ? QStringLiteral("поиск продолжен с начала")
                               : QStringLiteral("поиск продолжен с конца");
                break;
            case TStringGrid::FindResult::NotFound:
                note = QStringLiteral("не найдено");
                break;
        }
        findBox_->ShowNote(note);
        // With the box closed, F3's note is shown at the cell.
        if (!findBox_->isVisible() && !note.isEmpty()) {
            const QRect cell = StringGrid1->visualRect(StringGrid1->currentIndex());
            QToolTip::showText(StringGrid1->viewport()->mapToGlobal(cell.bottomLeft()), note,
                               StringGrid1->viewport());
        }
    });
}

QFileDialog* TForm2::SaveDialog1() {
    if (saveDialog_) return saveDialog_;
    saveDialog_ = MakeListDialog(this, QFileDialog::AcceptSave);
    return saveDialog_;
}

void TForm2::PrepareFor(const std::string& path, quint8 mode) {
    document_.Clear();
    if (mode == OpenMode::kRead || mode == OpenMode::kEdit) {
        FilmGridModel* model = StringGrid1->FilmModel();
        if (!model->Load([&](table::FilmTable& t) { return document_.Load(path, t); })) {
            ShowMessage(QStringLiteral("Файл пуст"));
        }
        // A save that could not finish kept the old list aside: the user
        // decides what becomes of it.
        for (const std::string& copy : table::LeftoverCopiesOf(path)) {
            ShowMessage(QStringLiteral("Сохранение этого списка однажды не завершилось; "
                                       "прежний список сохранён в файле %1")
                            .arg(ShownPath(copy)));
        }
    } else {
        document_.Name(path);
    }
    const bool editable = mode != OpenMode::kRead;
    N1->setVisible(editable);
    deleteRowsAction_->setVisible(editable);
    saveAsAction_->setVisible(editable);
    StringGrid1->SetRowsAddable(editable);
    Panel1->setVisible(editable);
    Panel2->setText(ShownPath(path));
}

void TForm2::FormCreate() {
    RunGuarded([&] { StringGrid1->FilmModel()->Initialise(); });
}

void TForm2::N1Click() {
    RunGuarded([&] { StringGrid1->FilmModel()->AddRowAsStep(); });
}

void TForm2::DeleteRowsClick() {
    if (!N1->isVisible()) return;  // open for reading
    RunGuarded([&] {
        StringGrid1->CommitEdit();
        std::vector<int> rows = StringGrid1->SelectedRows();
        const QModelIndex at = StringGrid1->currentIndex();
        FilmGridModel* model = StringGrid1->FilmModel();
        if (rows.empty() && at.isValid()) rows.push_back(model->TableRow(at.row()));
        model->DeleteRowsAsStep(std::move(rows));
        // The keyboard stays where it was, on the film now there.
        if (const int shown = model->rowCount(); shown > 0 && at.isValid()) {
            StringGrid1->setCurrentIndex(model->index(std::min(at.row(), shown - 1), at.column()));
        }
    });
}

void TForm2::BitBtn1Click() {
    RunGuarded([&] {
        // A cell still being edited belongs to the list that is saved.
        StringGrid1->CommitEdit();
        if (document_.Path().empty() && SaveDialog1()->exec() == QDialog::Accepted) {
            const QString chosen = SaveDialog1()->selectedFiles().value(0);
            document_.Name(CorePath(chosen));
            Panel2->setText(ShownPath(document_.Path()));
        }
        if (!document_.Path().empty()) SaveToList();
    });
}

void TForm2::SaveToList() {
    const QString name = Panel2->text();
    // The rows a failed read left out are still in the file; they go only
    // when the user says so, and nothing is written before.
    if (!document_.ReadWhole()) {
        const SaveAnswer answer = AskWriteOverPartList(this, name);
        if (answer == SaveAnswer::kSaveAs) SaveListAs();
        if (answer != SaveAnswer::kWriteOver) return;
    }
    // Nothing is written over another program's work without asking; the
    // list stays open when the answer is no.
    auto ifChanged = table::IfChanged::kRefuse;
    for (;;) {
        try {
            document_.Save(StringGrid1->Table(), ifChanged);
        } catch (const table::SaveConflict& e) {
            if (ifChanged != table::IfChanged::kRefuse) return;
            const SaveAnswer answer = AskWriteOverChanged(this, e, name);
            if (answer == SaveAnswer::kWriteOver) {
                ifChanged = table::IfChanged::kOverwrite;
                continue;
            }
            if (answer == SaveAnswer::kSaveAs) SaveListAs();
        } catch (...) {
            ReportSaveError(name);
        }
        return;
    }
}

void TForm2::SaveAsClick() {
    if (!N1->isVisible()) return;  // open for reading
    RunGuarded([&] {
        StringGrid1->CommitEdit();
        SaveListAs();
    });
}

void TForm2::SaveListAs() {
    if (SaveDialog1()->exec() != QDialog::Accepted) return;
    const std::string path = CorePath(SaveDialog1()->selectedFiles().value(0));
    if (path.empty()) return;
    // The list's own file by another name is a Save, with its questions.
    if (document_.IsListFile(path)) {
        SaveToList();
        return;
    }
    try {
        document_.SaveAs(path, StringGrid1->Table());
    } catch (...) {
        ReportSaveError(ShownPath(path));
        return;
    }
    Panel2->setText(ShownPath(document_.Path()));
}

void TForm2::ReportSaveError(const QString& name) {
    try {
        throw;
    } catch (const table::SaveBusy&) {
        ShowMessage(QStringLiteral(
            "Список сохраняется другой программой. Попробуйте сохранить его позже."));
    } catch (const table::SaveDamaged& e) {
        ShowMessage(DamagedSaveText(e, name));
    } catch (...) {
        ShowMessage(QStringLiteral("Ошибка сохранения в файл"));
    }
}

void TForm2::FormClose() {
    // The next list is another list: nothing of this one's search is left.
    repeats_->Stop();
    findBox_->Reset();
    findBox_->hide();
    StringGrid1->History()->clear();
    document_.Clear();
    RunGuarded([&] { StringGrid1->FilmModel()->Reset(); });
}

void TForm2::ShowPopup(const QPoint& pos) {
    // Open for reading, the menu holds only what leaves the table as it is.
    const bool editable = N1->isVisible();
    StringGrid1->UndoAction()->setVisible(editable);
    StringGrid1->RedoAction()->setVisible(editable);
    StringGrid1->PasteAction()->setVisible(editable);
    importAction_->setVisible(editable);
    PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(pos));
}

void TForm2::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // QDialog would close on Escape; this window closes only by its close box.
    // Escape ends the showing of the repeats.
    if (event->key() == Qt::Key_Escape) {
        repeats_->Stop();
        event->accept();
        return;
    }
    // The buttons are not default buttons, so that Enter in the grid never
    // saves; Enter on a button that has the focus still presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled() && event->modifiers() == Qt::NoModifier) {
            button->click();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing starts a history of its own, and with the keyboard in the
    // table: a dialog would give it back to whatever had it last time, and a
    // key meant for the table must never press "Сохранить" of its own. A
    // restore is no new showing.
    if (!event->spontaneous()) {
        StringGrid1->History()->clear();
        StringGrid1->TakeKeyboard();
    }
    // Before the native window is shown, so that the window manager hears of
    // it when it maps the window. Without it Qt makes a dialog transient for
    // the whole program, and minimising it would leave the main window up
    // but dead, as it waits for this one.
    if (popupParent_ && windowHandle()) {
        windowHandle()->setTransientParent(popupParent_->window()->windowHandle());
    }
    FitOuterSize();
    KeepOnScreen(pos());
}

void TForm2::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // A window manager may add the frame only after the window is shown.
    if (!outerSizeFitted_) {
        FitOuterSize();
        // The window manager may have placed the first showing itself where
        // the layout's place does not fit; the layout's place is the aim.
        if (outerSizeFitted_) KeepOnScreen(kPosition);
    }
}

void TForm2::FitOuterSize() {
    if (outerSizeFitted_ || !windowHandle()) return;
    const QMargins frame = KnownFrame(windowHandle());
    if (frame.isNull()) return;
    outerSizeFitted_ = true;
    resize(kOuterSize.width() - frame.left() - frame.right(),
           kOuterSize.height() - frame.top() - frame.bottom());
}

void TForm2::KeepOnScreen(const QPoint& wanted) {
    // The layout's place and size are kept wherever they fit; on a small or
    // scaled screen the window is moved, and if need be narrowed, so that its
    // frame and close box stay inside the screen's available area.
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = KnownFrame(windowHandle());
    const QSize outer = size().grownBy(frame);
    const QSize fitted = outer.boundedTo(area.size());
    if (fitted != outer) resize(fitted.shrunkBy(frame));
    // Until the window manager has framed the window, Qt would take a move
    // for the client's place, and the frame would end up a title bar higher.
    if (frame.isNull()) return;
    QRect placed(wanted, fitted);
    if (placed.right() > area.right()) placed.moveRight(area.right());
    if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
    if (placed.left() < area.left()) placed.moveLeft(area.left());
    if (placed.top() < area.top()) placed.moveTop(area.top());
    if (placed.topLeft() != pos()) move(placed.topLeft());
}

#include "windows/Unit1.h"

#include <QFile>
#include <QFileDialog>
#include <QShowEvent>

#include "base/CorePath.h"
#include "base/Messages.h"
#include "file/DeleteFilmFile.h"
#include "ui_Unit1.h"
#include "windows/CentreOnScreen.h"
#include "windows/KeyboardButtons.h"
#include "windows/ListDialog.h"
#include "windows/OtherNames.h"
#include "windows/Unit2.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent, Showing showing) : QWidget(parent) {
    // A dialog border: a close box, but nothing to minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (showing == Showing::kWhileMade) {
        // Mapped before anything in it is made: the first widget shown or
        // given a text brings up Qt's bridge to screen readers, which waits
        // for the session bus there (with no bus running, for an autolaunch
        // of one that fails). An empty Qt window is mapped before that wait;
        // so is this one, at the layout's size (checked by the window
        // tests), the window manager framing it meanwhile. Nothing is painted
        // before the event loop runs, when all of it is made.
        setFixedSize(kClientWidth, kClientHeight);
        show();
    }
    Ui::TForm1 ui;
    ui.setupUi(this);
    SpeedButton1 = ui.SpeedButton1;
    SpeedButton2 = ui.SpeedButton2;
    SpeedButton3 = ui.SpeedButton3;
    SpeedButton4 = ui.SpeedButton4;
    SpeedButton5 = ui.SpeedButton5;
    // Designer fonts know points only; the layout is drawn for 11 pixels.
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);
    // Made in a window already shown, the buttons are shown by hand.
    if (showing == Showing::kWhileMade) {
        for (QToolButton* b :
             {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5}) {
            b->show();
        }
    }

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    LetKeyboardPressButtons(this);
}

TForm1::~TForm1() {
    if (form2_ && Form2 == form2_.get()) Form2 = nullptr;
}

void TForm1::openf(const QString& s, quint8 mode) { openf(SystemPath{CorePath(s)}, mode); }

void TForm1::openf(const SystemPath& s, quint8 mode) {
    // Only the preparation is guarded: the table window's own handlers catch
    // what they raise, and an exception must never unwind its modal loop.
    bool prepared = false;
    RunGuarded([&] {
        if (!Form2) {
            // Made on first use rather than at start-up: its grid, menus and
            // fitted fonts take longer to make than this whole window, and
            // the program is up only once this window is on screen.
            form2_ = std::make_unique<TForm2>();
            form2_->SetPopupParent(this);
            Form2 = form2_.get();
        }
        Form2->PrepareFor(s.bytes, mode);
        prepared = true;
    });
    if (prepared) Form2->exec();
}

QFileDialog* TForm1::OpenDialog1() {
    if (openDialog_) return openDialog_;
    openDialog_ = MakeListDialog(this, QFileDialog::AcceptOpen);
    return openDialog_;
}

SystemPath TForm1::ChooseFile() {
    QFileDialog* dialog = OpenDialog1();
    if (!lastPath_.isEmpty()) dialog->selectFile(lastPath_);
    if (dialog->exec() != QDialog::Accepted) return {};
    lastPath_ = dialog->selectedFiles().value(0);
    return ChosenFile(dialog);
}

void TForm1::SpeedButton1Click() { openf(QString(), OpenMode::kCreate); }

void TForm1::SpeedButton2Click() {
    SystemPath name;
    RunGuarded([&] { name = ChooseFile(); });
    if (!name.bytes.empty()) openf(name, OpenMode::kRead);
}

void TForm1::SpeedButton3Click() {
    SystemPath name;
    RunGuarded([&] { name = ChooseFile(); });
    if (!name.bytes.empty()) openf(name, OpenMode::kEdit);
}

void TForm1::SpeedButton4Click() {
    RunGuarded([&] {
        const SystemPath name = ChooseFile();
        if (name.bytes.empty()) return;
        try {
            table::DeleteFilmFile(name.bytes);
        } catch (...) {
            ShowMessage(QStringLiteral("не удаётся удалить файл"));
        }
    });
}

void TForm1::SpeedButton5Click() {
    RunGuarded([&] { close(); });
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // restored from the task bar: stays put
    CentreOnScreen(this);
}

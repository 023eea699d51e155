#include "windows/FindBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

FindBox::FindBox(QWidget* window)
    : QWidget(window, Qt::Tool),
      edit_(new QLineEdit(this)),
      caseBox_(new QCheckBox(QStringLiteral("с учётом регистра"), this)),
      onlyMatches_(new QCheckBox(QStringLiteral("только совпадающие строки"), this)),
      next_(new QPushButton(QStringLiteral("Далее"), this)),
      previous_(new QPushButton(QStringLiteral("Назад"), this)),
      note_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Найти"));
    setAccessibleName(QStringLiteral("Найти"));
    edit_->setAccessibleName(QStringLiteral("Текст для поиска"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Найти:"), this), 0, 0);
    layout->addWidget(edit_, 0, 1, 1, 2);
    layout->addWidget(caseBox_, 1, 0, 1, 3);
    layout->addWidget(onlyMatches_, 2, 0, 1, 3);
    layout->addWidget(note_, 3, 0, 1, 3);
    layout->addWidget(previous_, 4, 1);
    layout->addWidget(next_, 4, 2);
    // The label is still empty here, so its width is reserved before sizeHint() is read; the fixed
    // width below could not grow for a later note.
    note_->setMinimumWidth(
        note_->fontMetrics().horizontalAdvance(QStringLiteral("поиск продолжен с начала")));
    setFixedWidth(sizeHint().width() + 40);

    // The lambda drops the button's own checked argument, which would otherwise arrive as
    // `forward` and be false for these plain buttons.
    connect(next_, &QPushButton::clicked, this, [this] { emit findRequested(true); });
    connect(previous_, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { emit findRequested(true); });
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        note_->clear();
        if (onlyMatches_->isChecked()) emit filterChanged();
    });
    connect(caseBox_, &QCheckBox::toggled, this, [this] {
        if (onlyMatches_->isChecked()) emit filterChanged();
    });
    // Passed on without testing the tick, since unticking must be reported too.
    connect(onlyMatches_, &QCheckBox::toggled, this, &FindBox::filterChanged);
}

QString FindBox::Text() const { return edit_->text(); }

bool FindBox::CaseSensitive() const { return caseBox_->isChecked(); }

bool FindBox::OnlyMatches() const { return onlyMatches_->isChecked() && isVisible(); }

void FindBox::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closing the box shows every row again.
    if (onlyMatches_->isChecked()) emit filterChanged();
}

// The tick survives closing, so reopening puts the filter back in force.
void FindBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (onlyMatches_->isChecked()) emit filterChanged();
}

void FindBox::ShowNote(const QString& note) { note_->setText(note); }

QString FindBox::Note() const { return note_->text(); }

// With the row filter ticked this can emit filterChanged up to three times; the text goes first,
// so each receiver already finds it empty.
void FindBox::Reset() {
    edit_->clear();
    caseBox_->setChecked(false);
    onlyMatches_->setChecked(false);
    note_->clear();
}

namespace {

// The frame's margins around a window's client area: none are known before
// the window is first shown.
QMargins FrameMargins(const QWidget* w) {
    const QRect frame = w->frameGeometry(), client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// `frame` moved as little as it must to lie inside `area` (from its top
// left where it is the larger).
QRect Inside(QRect frame, const QRect& area) {
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

}  // namespace

void FindBox::Open() {
    if (!isVisible()) {
        // Under the table window's frame, where it hides none of the table;
        // inside the screen where that has no room.
        QWidget* window = parentWidget()->window();
        ensurePolished();
        adjustSize();
        // Until the box has been shown its frame is not known: the table
        // window's stands for it (a tool window's is no larger).
        const QMargins own = FrameMargins(this);
        const QMargins margins = own.isNull() ? FrameMargins(window) : own;
        QRect frame(window->frameGeometry().bottomLeft() + QPoint(0, 4), size().grownBy(margins));
        const QScreen* screen = window->screen();
        if (screen) frame = Inside(frame, screen->availableGeometry());
        move(frame.topLeft());
        show();
        // Shown, it may have a frame of its own, larger than the guess.
        if (screen) {
            const QRect shown = Inside(frameGeometry(), screen->availableGeometry());
            if (shown != frameGeometry()) move(shown.topLeft());
        }
    }
    raise();
    activateWindow();
    edit_->setFocus();
    edit_->selectAll();
}

void FindBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        event->accept();
        return;
    }
    // F3 and Shift+F3 as in the table window (a shortcut of the box's own
    // would clash with the window's, which Qt counts as the box's too).
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Other combinations, such as Ctrl+F3, go on to the base class.
    if (event->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        emit findRequested(mods == Qt::NoModifier);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

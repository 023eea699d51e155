/*
 * Collects what to search for and turns buttons, keys and ticks into two signals; the searching
 * and row filtering are left to whoever receives them. Findings come back through ShowNote. The
 * signals carry no search text, so a receiver reads Text(), CaseSensitive() and OnlyMatches() when
 * one arrives. The row filter is in force only while its box is ticked and the window is visible,
 * which is why showing and hiding also emit filterChanged.
 */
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

void FindBox::Open() {
    if (!isVisible()) {
        // Under the table window's frame, where it hides none of the table;
        // inside the screen where that has no room.
        QWidget* window = parentWidget()->window();
        adjustSize();
        QPoint at = window->frameGeometry().bottomLeft() + QPoint(0, 4);
        if (const QScreen* screen = window->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize size = frameSize().expandedTo(sizeHint());
            // The inner max keeps the upper bound from falling below the lower, which std::clamp
            // forbids. With an area from 0 to 1919, a box 300 wide gets x of at most 1619; one
            // 2000 wide gets 0.
            at.setX(std::clamp(at.x(), area.left(),
                               std::max(area.left(), area.right() - size.width())));
            at.setY(std::clamp(at.y(), area.top(),
                               std::max(area.top(), area.bottom() - size.height())));
        }
        move(at);
        show();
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

#include "windows/KeyboardButtons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Installed on the window's buttons and on the window itself.
class ButtonKeys : public QObject {
  public:
    explicit ButtonKeys(QWidget* window) : QObject(window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                return KeyOn(qobject_cast<QAbstractButton*>(watched),
                             static_cast<QKeyEvent*>(event));
            case QEvent::Paint:
                return PaintWithFrame(qobject_cast<QAbstractButton*>(watched), event);
            case QEvent::MouseButtonPress:
                // The styles draw the frame while the window holds this
                // flag, which Tab sets and nothing but this clears.
                if (window_->testAttribute(Qt::WA_KeyboardFocusChange)) {
                    window_->setAttribute(Qt::WA_KeyboardFocusChange, false);
                    if (QWidget* focus = window_->focusWidget()) focus->update();
                }
                return false;
            default:
                return false;
        }
    }

  private:
    // The style's own focus mark on a flat button is a shade of the window's
    // green, which few can see: the button is painted as it is, then a
    // dotted white frame inside it, while the keyboard is in use.
    bool PaintWithFrame(QAbstractButton* button, QEvent* event) {
        if (!button || !button->hasFocus() || !window_->testAttribute(Qt::WA_KeyboardFocusChange)) {
            return false;
        }
        static_cast<QObject*>(button)->event(event);
        QPainter painter(button);
        QPen pen(button->palette().color(QPalette::ButtonText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(button->rect().adjusted(4, 4, -5, -5));
        return true;
    }

    bool KeyOn(QAbstractButton* button, const QKeyEvent* key) {
        if (!button) return false;
        if (!window_->testAttribute(Qt::WA_KeyboardFocusChange)) {
            // The window gives its first button the focus when it is
            // shown; the frame waits for the keyboard to be used on it.
            window_->setAttribute(Qt::WA_KeyboardFocusChange, true);
            button->update();
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || key->modifiers() & ~Qt::KeypadModifier || !button->isEnabled()) {
            return false;
        }
        // A tool button takes Space only; Enter presses it as a dialog's
        // button is pressed.
        button->click();
        return true;
    }

    QWidget* window_;
};

}  // namespace

void LetKeyboardPressButtons(QWidget* window) {
    auto* keys = new ButtonKeys(window);
    window->installEventFilter(keys);
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        button->installEventFilter(keys);
    }
}

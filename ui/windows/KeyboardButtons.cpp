#include "windows/KeyboardButtons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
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

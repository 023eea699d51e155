#include "windows/CentreOnScreen.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

void CentreNow(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    // A window's position is its frame's, so the client lands inside it.
    window->move(frame.topLeft());
}

// Waits on the native window for the first expose, which comes after the
// window manager has framed and mapped it, and centres the window again if
// the frame is known by then.
class FrameWait : public QObject {
  public:
    explicit FrameWait(QWidget* window) : QObject(window), window_(window) { setObjectName(kName); }

    static constexpr const char* kName = "CentreOnScreenFrameWait";

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Hide) {
            watched->removeEventFilter(this);
            if (event->type() == QEvent::Expose && window_ &&
                window_->frameGeometry() != window_->geometry()) {
                CentreNow(window_);
            }
            setObjectName(QString());  // a new showing may wait again
            deleteLater();
        }
        return false;
    }

  private:
    QPointer<QWidget> window_;
};

}  // namespace

void CentreOnScreen(QWidget* window) {
    CentreNow(window);
    QWindow* handle = window->windowHandle();
    if (!handle || window->frameGeometry() != window->geometry()) return;
    // No frame yet: X11 window managers add theirs after the window is mapped.
    if (window->findChild<QObject*>(FrameWait::kName, Qt::FindDirectChildrenOnly)) return;
    handle->installEventFilter(new FrameWait(window));
}

#include "StartupProbe.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace {

void StartWatching() {
    // Polls from the event loop: a window counts as shown only once the
    // platform has exposed it, which happens after show() returns.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->isVisible() && w->isExposed()) {
                QCoreApplication::exit(0);
                return;
            }
        }
    });
    timer->start();
}

}  // namespace

void QuitWhenFirstWindowShown() { qAddPreRoutine(StartWatching); }

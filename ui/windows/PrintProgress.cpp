#include "windows/PrintProgress.h"

#include <QCoreApplication>

namespace {

// Events are let in this often: the print goes on between them, and a click
// on "Отмена" waits no longer than this plus one page.
constexpr qint64 kEventsEveryMs = 40;

}  // namespace

PrintProgress::PrintProgress(QWidget* parent) : window_(parent) {
    window_.setWindowTitle(QStringLiteral("Печать"));
    window_.setWindowModality(Qt::ApplicationModal);
    window_.setLabelText(QStringLiteral("Печать… подсчёт страниц"));
    window_.setCancelButtonText(QStringLiteral("Отмена"));
    window_.setAutoReset(false);
    window_.setAutoClose(false);
    window_.setMinimumDuration(0);
    window_.setRange(0, 0);
    // Escape rejects the window; the close box closes it: both cancel.
    QObject::connect(&window_, &QProgressDialog::canceled, [this] { cancelled_ = true; });
    QObject::connect(&window_, &QDialog::rejected, [this] { cancelled_ = true; });
    window_.show();
    QCoreApplication::processEvents();
    sinceEvents_.start();
}

bool PrintProgress::operator()(int done, int total) {
    if (sinceEvents_.elapsed() >= kEventsEveryMs) {
        if (total > 0) {
            if (window_.maximum() != total) window_.setRange(0, total);
            window_.setValue(done);
            window_.setLabelText(
                QStringLiteral("Печать… стр. %1 из %2").arg(std::min(done + 1, total)).arg(total));
        }
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    return !cancelled_ && !window_.wasCanceled();
}

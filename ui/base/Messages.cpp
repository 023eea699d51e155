#include "base/Messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <string>

QString TitleForExecutable(const QString& path) {
    // Both separators count, so that a Windows path gives the same title on
    // any system.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle() { return TitleForExecutable(QCoreApplication::applicationFilePath()); }

namespace {

void Show(QMessageBox::Icon icon, const QString& text) {
    // Parented to the active window so that the box sits over it and keeps
    // it blocked while it is open.
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    // Qt sizes a box to its text and leaves the caption too little room:
    // besides it the title bar holds the window icon and up to three buttons,
    // and window managers draw it in bold, so a short text gets "film…se".
    // The title bar's own font is unknown here; the box's, in bold, stands
    // in. A spacer makes the width, since the box fixes its own size.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics fm(titleFont);
    const int captionRoom = fm.horizontalAdvance(box.windowTitle()) + 8 * fm.height();
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(captionRoom, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

}  // namespace

void ShowMessage(const QString& text) { Show(QMessageBox::NoIcon, text); }

void ShowErrorReport(const std::exception& e) {
    Show(QMessageBox::Critical, QString::fromLocal8Bit(e.what()) + u'.');
}

void RunGuarded(const std::function<void()>& work) {
    // Qt's event loop must never see an exception.
    try {
        work();
    } catch (const std::exception& e) {
        ShowErrorReport(e);
    } catch (...) {
        ShowErrorReport(std::runtime_error("Unknown error"));
    }
}

namespace {

// Whether a failure was reported, or is about to be, since the last
// AllowDeferredReport.
bool deferredReported = false;

}  // namespace

void ReportAfterEvent() noexcept {
    if (deferredReported) return;
    deferredReported = true;
    try {
        std::string text = "Unknown error";
        try {
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        QTimer::singleShot(
            0, qApp, [text] { RunGuarded([&] { ShowErrorReport(std::runtime_error(text)); }); });
    } catch (...) {
        // Not even the report could be made; the program goes on.
    }
}

void AllowDeferredReport() noexcept { deferredReported = false; }

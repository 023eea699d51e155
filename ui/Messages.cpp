#include "Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <stdexcept>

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

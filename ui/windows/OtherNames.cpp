#include "windows/OtherNames.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

#ifndef _WIN32
#include <dirent.h>
#endif

namespace {

constexpr int kBytesRole = Qt::UserRole;

#ifndef _WIN32
bool IsListName(const QByteArray& name) {
    return name.size() > 4 && name.right(4).toLower() == ".fff";
}
#endif

}  // namespace

OtherNames::OtherNames(QFileDialog* dialog) : QListWidget(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("otherNames"));
    heading_ = new QLabel(QStringLiteral("Списки с именами не в кодировке системы:"), dialog);
    heading_->setBuddy(this);
    setAccessibleName(heading_->text());
    setMaximumHeight(fontMetrics().height() * 5);
    // Qt's dialog lays itself out in a grid; these go below all of it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        const int row = grid->rowCount();
        grid->addWidget(heading_, row, 0, 1, grid->columnCount());
        grid->addWidget(this, row + 1, 0, 1, grid->columnCount());
    }
    // Every way to another folder (setDirectory, a typed path, the history)
    // goes through the model's root, which directoryEntered does not.
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        connect(model, &QFileSystemModel::rootPathChanged, this, &OtherNames::ShowFolder);
    } else {
        connect(dialog, &QFileDialog::directoryEntered, this, &OtherNames::ShowFolder);
    }
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item) return;
        if (auto* edit = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            // Qt's dialog selects the file of that name as text in its own
            // list, if there is one; the pick is still this one.
            naming_ = true;
            edit->setText(item->text());
            naming_ = false;
        }
    });
    connect(this, &QListWidget::itemActivated, dialog,
            [this] { static_cast<QDialog*>(dialog_)->accept(); });
    // A file picked in the dialog's own list is no longer one of these.
    for (const char* view : {"listView", "treeView"}) {
        auto* v = dialog->findChild<QAbstractItemView*>(QString::fromLatin1(view));
        if (!v || !v->selectionModel()) continue;
        connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected) {
                    if (!selected.isEmpty() && !naming_) clearSelection();
                });
    }
    ShowFolder(dialog->directory().absolutePath());
}

void OtherNames::ShowFolder(const QString& dir) {
    clear();
    dirBytes_ = CorePath(dir);
#ifndef _WIN32
    // Qt reads folders only through names it can decode; the system's own
    // listing has them all.
    if (DIR* d = ::opendir(dirBytes_.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (!IsListName(name) || QFile::encodeName(QFile::decodeName(name)) == name) continue;
            auto* item = new QListWidgetItem(ShownPath(name.toStdString()), this);
            item->setData(kBytesRole, name);
        }
        ::closedir(d);
    }
#endif
    sortItems();
    setVisible(count() > 0);
    heading_->setVisible(count() > 0);
}

SystemPath OtherNames::Chosen() const {
    const QString chosen = dialog_->selectedFiles().value(0);
    const QFileInfo info(chosen);
    if (CorePath(info.absolutePath()) != dirBytes_) return {CorePath(chosen)};
    const auto bytes = [this](const QListWidgetItem* item) {
        return SystemPath{dirBytes_ + "/" + item->data(kBytesRole).toByteArray().toStdString()};
    };
    // Picked here: this file, even when a file of the same name as text is
    // beside it.
    if (const QListWidgetItem* pick = currentItem();
        pick && pick->isSelected() && pick->text() == info.fileName()) {
        return bytes(pick);
    }
    // Typed: the file of that name when there is one, else the one shown so.
    if (!info.exists()) {
        for (int i = 0; i < count(); ++i) {
            if (item(i)->text() == info.fileName()) return bytes(item(i));
        }
    }
    return {CorePath(chosen)};
}

SystemPath ChosenFile(const QFileDialog* dialog) {
    if (const auto* other = dialog->findChild<OtherNames*>()) return other->Chosen();
    return {CorePath(dialog->selectedFiles().value(0))};
}

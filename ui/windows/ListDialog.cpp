#include "windows/ListDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QSettings>

namespace {

// Qt's own dialog reads its history, last folder and view from the user's Qt
// settings ("QtProject") when it is made, and writes them back when it is
// destroyed. The program keeps nothing between runs, so the user's settings
// of this process are sent where no file can ever be made: a path under
// /dev/null, which is no folder, for root as well. Reading finds nothing
// there and writing fails quietly. Elsewhere than Unix the native settings
// live in the registry or in preferences, which this path does not reach.
void KeepNoDialogState() {
    static const bool once = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("/dev/null/filmbase"));
        return true;
    }();
    (void)once;
}

}  // namespace

QFileDialog* MakeListDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    KeepNoDialogState();
    auto* dialog = new QFileDialog(parent);
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("база фильмов (*.fff)"));
    dialog->setDefaultSuffix(QStringLiteral("fff"));
    // Enter pressed in the name-completion list accepts the dialog through
    // the name field, and the list stays open after the dialog has gone: an
    // open popup takes the next click anywhere just to close itself.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
            if (completer->popup()->isVisible()) completer->popup()->hide();
        }
    });
    return dialog;
}

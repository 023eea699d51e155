/*
 * Builds Qt's own file dialog for film lists, which accepts names of files not yet there and
 * leaves any overwrite question to the caller.
 */
#include "ListDialog.h"

QFileDialog* MakeListDialog(QWidget* parent, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent);
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("база фильмов (*.fff)"));
    dialog->setDefaultSuffix(QStringLiteral("fff"));
    return dialog;
}

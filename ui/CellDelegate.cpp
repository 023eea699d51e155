#include "CellDelegate.h"

#include <QLineEdit>
#include <limits>

#include "FilmGridModel.h"

FilmTextValidator::FilmTextValidator(QObject* parent) : QValidator(parent) {}

QValidator::State FilmTextValidator::validate(QString& input, int&) const {
    std::string bytes;
    return FilmGridModel::Encode(input, bytes) ? Acceptable : Invalid;
}

CellDelegate::CellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
    // A validator sees typed and pasted text alike, so nothing the file
    // cannot keep ever reaches the model.
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    // A cell has no length limit; the line edit's default would cut it.
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setValidator(new FilmTextValidator(edit));
    editor_ = edit;
    return edit;
}

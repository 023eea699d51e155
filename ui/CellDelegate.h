// The in-place cell editor: a line edit that takes only what a film file holds.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QValidator>

// Refuses text with a character outside Windows-1251, CR, LF or Ctrl+Z.
class FilmTextValidator : public QValidator {
    Q_OBJECT

  public:
    // A validator owned by `parent`.
    explicit FilmTextValidator(QObject* parent = nullptr);
    // Acceptable or Invalid, never Intermediate.
    State validate(QString& input, int& pos) const override;
};

// Gives every cell a QLineEdit with a FilmTextValidator.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // A delegate owned by `parent`.
    explicit CellDelegate(QObject* parent = nullptr);
    // The editor of the cell being edited, or null.
    QWidget* openEditor() const { return editor_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

  private:
    mutable QPointer<QWidget> editor_;
};

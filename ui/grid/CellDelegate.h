// The in-place cell editors: a line edit for ordinary cells, and for a cell
// past kLongCell characters, or a line edit's text that grows past it, the
// LongCellEditor, which edits the cell's bytes where they lie; both fit what
// is typed or pasted to what a film file holds and say so when they change it.
#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QValidator>
#include <memory>
#include <optional>

#include "longcell/LongCellEditor.h"

class FilmGridModel;
struct CellChanges;

// Fits the part of a line edit's text that changed (typed, pasted, dropped)
// with FitCellText and reports a note when it changed anything.
class CellTextValidator : public QValidator {
    Q_OBJECT

  public:
    // A validator owned by `parent`.
    explicit CellTextValidator(QObject* parent = nullptr);
    // Out of line, where CellChanges is complete.
    ~CellTextValidator() override;
    // Always Acceptable; `input` may come back fitted.
    State validate(QString& input, int& pos) const override;
    // Takes `text` as the editor's text as it stands (the cell's own), at the
    // start of an edit.
    void SetAccepted(const QString& text);
    // Texts longer than `chars` are refused and handed on by outgrown().
    void SetLongestText(qsizetype chars) { longest_ = chars; }

  signals:
    // Something typed or pasted was changed or left out; `note` tells every
    // kind of change made in this edit so far.
    void noted(const QString& note) const;
    // A change would make the text, `text` with the cursor at `pos`, longer
    // than a line edit can take at once; the change was refused.
    void outgrown(const QString& text, int pos) const;

  private:
    mutable QString accepted_;
    std::unique_ptr<CellChanges> changes_;  // since the edit started
    qsizetype longest_ = -1;
};

// Gives every cell its editor and keeps the model's text and the editor's
// in step. Its entry points that Qt calls never throw: a failure shows one
// error report after the event, and the edit is dropped.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    // Cells longer than this (in characters) get a LongCellEditor.
    static constexpr std::size_t kLongCell = 4096;
    // A delegate owned by `parent`.
    explicit CellDelegate(QObject* parent = nullptr);
    // The editor of the cell being edited, or null.
    QWidget* ActiveEditor() const { return editor_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    QWidget* CreateLongEditor(QWidget* parent, const FilmGridModel* model) const;
    QWidget* CreateLineEditor(QWidget* parent, const QModelIndex& index) const;

    // A line edit's text that outgrew it, waiting for the long cell editor
    // opened in its place.
    struct Outgrown {
        QPersistentModelIndex index;
        QString text;
        int pos = 0;
    };

    mutable QPointer<QWidget> editor_;
    mutable std::optional<Outgrown> outgrown_;
};

// Shows `note` in a tooltip under `editor`.
void ShowCellNote(QWidget* editor, const QString& note);

// Shows `note` in a tooltip under `area`, in `widget`'s coordinates.
void ShowCellNote(QWidget* widget, const QRect& area, const QString& note);

// Hides the note shown last while it still shows; another tooltip stays.
void HideCellNote();

#include "grid/CellDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>
#include <limits>

#include "base/CellText.h"
#include "base/Messages.h"
#include "grid/FilmGridModel.h"

namespace {

// The note on screen, told apart from tooltips that are not notes.
QString& ShownNote() {
    static QString note;
    return note;
}

}  // namespace

void ShowCellNote(QWidget* editor, const QString& note) {
    if (!editor) return;
    ShowCellNote(editor, QRect(QPoint(0, 0), editor->size()), note);
}

void ShowCellNote(QWidget* widget, const QRect& area, const QString& note) {
    if (!widget || note.isEmpty()) return;
    ShownNote() = note;
    QToolTip::showText(widget->mapToGlobal(area.bottomLeft() + QPoint(0, 1)), note, widget);
}

void HideCellNote() {
    // A note is about the change just made: once the next one starts it
    // would stand next to cells it does not speak of.
    if (ShownNote().isEmpty()) return;
    if (QToolTip::isVisible() && QToolTip::text() == ShownNote()) QToolTip::hideText();
    ShownNote().clear();
}

CellTextValidator::CellTextValidator(QObject* parent)
    : QValidator(parent), changes_(std::make_unique<CellChanges>()) {}

CellTextValidator::~CellTextValidator() = default;

void CellTextValidator::SetAccepted(const QString& text) {
    accepted_ = text;
    *changes_ = {};
}

QValidator::State CellTextValidator::validate(QString& input, int& pos) const {
    // The line edit hands over its whole new text; what changed lies between
    // the part it shares with the text before at the start and at the end.
    // The text before was fitted already, so only the new part is looked at.
    const qsizetype most = std::min(input.size(), accepted_.size());
    qsizetype head = 0;
    while (head < most && input[head] == accepted_[head]) ++head;
    qsizetype tail = 0;
    while (tail < most - head &&
           input[input.size() - 1 - tail] == accepted_[accepted_.size() - 1 - tail]) {
        ++tail;
    }
    const qsizetype changed = input.size() - head - tail;
    const CellText fitted = FitCellText(input.mid(head, changed));
    if (!fitted.note.isEmpty()) {
        input = input.left(head) + fitted.text + input.right(tail);
        pos = int(head + fitted.text.size());
        // The new note takes the place of the last one on screen, so it
        // tells this edit's earlier changes too.
        changes_->Add(fitted.changes);
        emit noted(CellNote(*changes_));
    }
    if (longest_ >= 0 && input.size() > longest_) {
        emit outgrown(input, pos);
        return Invalid;
    }
    accepted_ = input;
    return Acceptable;
}

CellDelegate::CellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
    try {
        const auto* model = qobject_cast<const FilmGridModel*>(index.model());
        const std::size_t size = model ? model->CellAt(index).size() : std::size_t{0};
        const bool grown = outgrown_ && outgrown_->index == index;
        // A new edit makes the last note stale; a text that outgrew its line
        // edit goes on in the same edit.
        if (!grown) HideCellNote();
        QWidget* edit = (size > kLongCell || grown) && model ? CreateLongEditor(parent, model)
                                                             : CreateLineEditor(parent, index);
        // Screen readers name the field by its column's heading.
        if (model) {
            edit->setAccessibleName(model->headerData(index.column(), Qt::Horizontal).toString());
        }
        editor_ = edit;
        return edit;
    } catch (...) {
        ReportAfterEvent();
        return nullptr;
    }
}

QWidget* CellDelegate::CreateLongEditor(QWidget* parent, const FilmGridModel* model) const {
    auto* edit = new LongCellEditor(parent);
    connect(edit, &LongCellEditor::noted, edit,
            [edit](const QString& note) { ShowCellNote(edit, note); });
    // The editor edits the cell's bytes where the table keeps them; before
    // the table may move them, it takes a copy of its own.
    const auto detach = [this, edit] {
        try {
            edit->Detach();
        } catch (...) {
            ReportAfterEvent();
            emit const_cast<CellDelegate*>(this)->closeEditor(edit, RevertModelCache);
        }
    };
    connect(model, &QAbstractItemModel::modelAboutToBeReset, edit, detach);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, edit, detach);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, edit, detach);
    return edit;
}

QWidget* CellDelegate::CreateLineEditor(QWidget* parent, const QModelIndex& index) const {
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    // A cell has no length limit; the line edit's default would cut it.
    edit->setMaxLength(std::numeric_limits<int>::max());
    // The validator sees typed, pasted and dropped text alike, so nothing the
    // file cannot keep reaches the model, and nothing goes unsaid.
    auto* validator = new CellTextValidator(edit);
    connect(validator, &CellTextValidator::noted, edit,
            [edit](const QString& note) { ShowCellNote(edit, note); });
    // A line edit lays out all of its text at every change; a text that grows
    // long, by typing or a paste, goes on in the long cell editor.
    validator->SetLongestText(qsizetype(kLongCell));
    connect(
        validator, &CellTextValidator::outgrown, this,
        [this, edit, cell = QPersistentModelIndex(index)](const QString& text, int pos) {
            try {
                auto* view = qobject_cast<QAbstractItemView*>(
                    edit->parentWidget() ? edit->parentWidget()->parentWidget() : nullptr);
                if (!view || !cell.isValid()) return;
                outgrown_ = Outgrown{cell, text, pos};
                emit const_cast<CellDelegate*>(this)->closeEditor(edit, NoHint);
                view->edit(cell);  // createEditor and setEditorData take outgrown_
                outgrown_.reset();
            } catch (...) {
                outgrown_.reset();
                ReportAfterEvent();
            }
        },
        Qt::QueuedConnection);
    edit->setValidator(validator);
    return edit;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    try {
        if (auto* edit = qobject_cast<LongCellEditor*>(editor)) {
            // Shown where it lies, without decoding or copying megabytes.
            const auto* model = qobject_cast<const FilmGridModel*>(index.model());
            if (model) edit->SetCellBytes(model->CellAt(index));
            if (outgrown_ && outgrown_->index == index) {
                // As one step of the editor's history, which Escape drops.
                edit->selectAll();
                edit->InsertText(outgrown_->text);
                edit->SetCursorPosition(outgrown_->pos);
            }
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            if (auto* v = qobject_cast<const CellTextValidator*>(line->validator())) {
                const_cast<CellTextValidator*>(v)->SetAccepted(text);
            }
            line->setText(text);
        }
    } catch (...) {
        ReportAfterEvent();
    }
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    try {
        if (auto* edit = qobject_cast<LongCellEditor*>(editor)) {
            auto* films = qobject_cast<FilmGridModel*>(model);
            if (films && edit->IsModified()) films->SetEditedBytes(index, edit->CellBytes());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            model->setData(index, line->text(), Qt::EditRole);
        }
    } catch (...) {
        ReportAfterEvent();
    }
}

void CellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    try {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        if (!qobject_cast<LongCellEditor*>(editor) || !editor->parentWidget()) return;
        // A long text needs more than one line of room: the editor reaches
        // down over the rows below, within the grid's view.
        const QRect room = editor->parentWidget()->rect();
        QRect r = option.rect;
        r.setWidth(std::max(r.width(), std::min(room.width() - r.left(), 400)));
        r.setHeight(std::max(r.height(), std::min(room.height() - r.top(), 8 * r.height())));
        editor->setGeometry(r);
    } catch (...) {
        ReportAfterEvent();
    }
}

void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The style lays out all of the text it is given before it elides it;
    // no glyph of a cell's font is narrower than 2 pixels, so more than
    // this never shows, and a cut text is still wide enough to be elided.
    const qsizetype fits = option->rect.width() / 2 + 8;
    if (option->rect.width() > 0 && option->text.size() > fits) option->text.truncate(fits);
}

bool CellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    try {
        if (event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        // A tooltip only where the cell shows less than it holds.
        const QString shown = index.data(Qt::DisplayRole).toString();
        const auto* model = qobject_cast<const FilmGridModel*>(index.model());
        const bool cut = (model && model->CellAt(index).size() > std::size_t(shown.size())) ||
                         option.fontMetrics.horizontalAdvance(shown) > option.rect.width() - 8;
        if (!cut) {
            QToolTip::hideText();
            event->ignore();
            return false;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    } catch (...) {
        ReportAfterEvent();
        return false;
    }
}

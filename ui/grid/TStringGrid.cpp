#include "grid/TStringGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QUndoStack>
#include <climits>

#include "base/CellCodec.h"
#include "base/Messages.h"
#include "grid/CellDelegate.h"
#include "grid/HtmlBlock.h"
#include "grid/PastePlan.h"
#include "grid/RowFilter.h"
#include "query/CellBlock.h"
#include "query/FilmFind.h"

namespace {

// The keys of redo, the one menus show first: the platform's own (Ctrl+Y on
// Windows, Ctrl+Shift+Z elsewhere). Both keys redo everywhere, as people
// bring either habit.
QList<QKeySequence> RedoKeys() {
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
        if (!keys.contains(key)) keys << key;
    }
    return keys;
}

}  // namespace

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), model_(new FilmGridModel(this)), delegate_(new CellDelegate(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    // A note is about the cells just changed; moving on leaves it behind.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [] { HideCellNote(); });
    rowFilter_ = new RowFilter(model_, this);
    // The view was reset: the first row shown is the current one.
    connect(rowFilter_, &RowFilter::rowsShown, this, [this] {
        if (model_->rowCount() > 0) setCurrentIndex(model_->index(0, 0));
    });

    // Rows are never measured: a million of them must cost nothing to show.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setHighlightSections(false);

    QHeaderView* cols = horizontalHeader();
    cols->setSectionResizeMode(QHeaderView::Interactive);
    cols->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cols->setHighlightSections(false);
    rows->setSectionsClickable(false);
    // A click on a film field's heading sorts by it (a second one the other
    // way), with the heading's arrow showing which; it selects no column.
    cols->setSectionsClickable(true);
    cols->setSortIndicatorShown(true);
    cols->setSortIndicator(-1, Qt::AscendingOrder);
    disconnect(cols, SIGNAL(sectionPressed(int)), this, SLOT(selectColumn(int)));
    disconnect(cols, SIGNAL(sectionEntered(int)), this, SLOT(_q_selectColumn(int)));
    connect(cols, &QHeaderView::sectionClicked, this,
            [this](int section) { RunGuarded([&] { SortByColumn(section + 1); }); });
    connect(model_, &FilmGridModel::sortedChanged, this, [this](int col, bool descending) {
        // Qt's header points its arrow up for ascending, as file managers do.
        horizontalHeader()->setSortIndicator(col - 1,
                                             descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });

    // The corner shows the heading of the number column; QTableView gives it
    // no text of its own, so it is painted over.
    corner_ = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (corner_) {
        corner_->installEventFilter(this);
        corner_->setEnabled(false);       // it would select the whole table
        corner_->setMouseTracking(true);  // for the resize cursor at its edge
    }
    // The number column's edge is also the left end of the header row.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(model_, &FilmGridModel::cornerChanged, this, [this] {
        if (corner_) corner_->update();
    });

    // The history's own actions follow its state; their steps run guarded,
    // as every command does, so an undo that fails is reported, not thrown
    // through Qt's event loop.
    QUndoStack* history = model_->History();
    undoAction_ = history->createUndoAction(this, QStringLiteral("Отменить"));
    redoAction_ = history->createRedoAction(this, QStringLiteral("Повторить"));
    disconnect(undoAction_, &QAction::triggered, history, &QUndoStack::undo);
    disconnect(redoAction_, &QAction::triggered, history, &QUndoStack::redo);
    connect(undoAction_, &QAction::triggered, this,
            [history] { RunGuarded([&] { history->undo(); }); });
    connect(redoAction_, &QAction::triggered, this,
            [history] { RunGuarded([&] { history->redo(); }); });
    AddCommand(undoAction_, {QKeySequence::Undo});
    AddCommand(redoAction_, RedoKeys());
    copyAction_ = AddCommand(QStringLiteral("Копировать"), {QKeySequence::Copy});
    pasteAction_ = AddCommand(QStringLiteral("Вставить"), {QKeySequence::Paste});
    selectAllAction_ = AddCommand(QStringLiteral("Выделить всё"), {QKeySequence::SelectAll});
    connect(copyAction_, &QAction::triggered, this, [this] { RunGuarded([&] { CopyBlock(); }); });
    connect(pasteAction_, &QAction::triggered, this, [this] { RunGuarded([&] { PasteBlock(); }); });
    connect(selectAllAction_, &QAction::triggered, this, &TStringGrid::SelectShownFilms);
}

QAction* TStringGrid::AddCommand(const QString& text, const QList<QKeySequence>& keys) {
    return AddCommand(new QAction(text, this), keys);
}

QAction* TStringGrid::AddCommand(QAction* action, const QList<QKeySequence>& keys) {
    action->setShortcuts(keys);
    // A cell editor keeps these keys for its own text.
    action->setShortcutContext(Qt::WidgetShortcut);
    addAction(action);
    return action;
}

TStringGrid::FindResult TStringGrid::Find(const QString& text, bool caseSensitive, bool forward) {
    const table::FilmFind find(Utf16(text), caseSensitive);
    if (!find.CanMatch()) return FindResult::NotFound;
    const QModelIndex at = currentIndex();
    // Without a current cell the search starts before the first field (from
    // the header row) or after the last (from a row past the end).
    int col = at.isValid() ? at.column() + 1 : 0;
    int row = at.isValid() ? model_->TableRow(at.row()) : (forward ? 0 : RowCount());
    // Only shown rows count while the find box keeps some rows: a match in
    // a hidden one is passed over, until the search comes round to where it
    // first stopped.
    bool wrapped = false;
    std::optional<table::FoundCell> first;
    for (;;) {
        const std::optional<table::FoundCell> found =
            forward ? find.Next(Table(), col, row) : find.Previous(Table(), col, row);
        if (!found || (first && found->col == first->col && found->row == first->row)) {
            return FindResult::NotFound;
        }
        if (!first) first = found;
        wrapped = wrapped || found->wrapped;
        if (const int shown = model_->ModelRow(found->row); shown >= 0) {
            const QModelIndex cell = model_->index(shown, found->col - 1);
            setCurrentIndex(cell);
            scrollTo(cell);
            return wrapped ? FindResult::Wrapped : FindResult::Found;
        }
        col = found->col;
        row = found->row;
    }
}

void TStringGrid::CopyBlock() {
    // The bounding block of what is selected: a contiguous selection is one
    // block already.
    QRect block;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        block |= QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()));
    }
    if (block.isEmpty()) {
        const QModelIndex at = currentIndex();
        if (!at.isValid()) return;
        block = QRect(at.column(), at.row(), 1, 1);
    }
    const int c0 = block.left() + 1;
    const int r0 = block.top() + 1;
    const int c1 = block.right() + 1;
    const int r1 = block.bottom() + 1;
    // The rows as shown: hidden ones between them are left out.
    const table::CellSource cell = [this](int c, int r) {
        return Table().Cells(c, model_->TableRow(r - 1));
    };
    const std::string text = table::FormatCellBlock(c0, r0, c1, r1, cell);
    // The HTML table beside the text lets a spreadsheet take the cells as
    // they are instead of asking how to split the text.
    const std::string html = table::FormatCellBlockHtml(c0, r0, c1, r1, cell);
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    data->setHtml(QString::fromUtf8(html.data(), qsizetype(html.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

QString TStringGrid::PasteBlock() {
    HideCellNote();
    // The tab-separated text, not the HTML beside it: its fields are the
    // cells as the spreadsheet holds them, without markup to undo. Its UTF-8
    // bytes where the clipboard has them, read as they are: a UTF-16 copy
    // of a million rows would be the paste's biggest piece of memory.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString utf8Type = QStringLiteral("text/plain;charset=utf-8");
    QByteArray utf8 = data && data->hasFormat(utf8Type) ? data->data(utf8Type) : QByteArray();
    const QString text = utf8.isEmpty() ? QGuiApplication::clipboard()->text() : QString();
    // HTML alone, as some spreadsheets and web pages give: its table.
    if (utf8.isEmpty() && text.isEmpty() && data && data->hasHtml()) {
        utf8 = QByteArray::fromStdString(HtmlBlockText(data->html()));
    }
    if (utf8.isEmpty() && text.isEmpty()) return {};
    // A block goes into rows one under the other; with rows hidden between
    // them it would fill rows nobody sees.
    if (!model_->ShowsAll()) {
        const QString note =
            QStringLiteral("Вставка блока недоступна, пока показаны только совпадающие строки.");
        ShowCellNote(viewport(), visualRect(currentIndex()), note);
        return note;
    }
    const QModelIndex at = currentIndex();
    const int col = at.isValid() ? at.column() + 1 : 1;
    const int row = at.isValid() ? at.row() + 1 : 1;
    return PutPaste(
        utf8.isEmpty()
            ? model_->PlanPasteAt(Utf16(text), col, row, rowsAddable_)
            : model_->PlanPasteUtf8At(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                      col, row, rowsAddable_),
        col, row);
}

QString TStringGrid::PasteText(std::u16string_view text, int col, int row) {
    return PutPaste(model_->PlanPasteAt(text, col, row, rowsAddable_), col, row);
}

QString TStringGrid::PutPaste(PastePlan plan, int col, int row) {
    QItemSelectionRange pasted;
    if (plan.WritesAny()) {
        model_->PasteAsStep(col, row, plan.width, std::move(plan.after), plan.added);
        const QModelIndex first = model_->index(row - 1, col - 1);
        const QModelIndex last = model_->index(row - 1 + plan.count - 1, col - 1 + plan.width - 1);
        selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
        // A paste starts at the current cell; an import below the last row
        // takes the keyboard to its first film.
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        scrollTo(first);
        pasted = QItemSelectionRange(first, last);
    }
    const QString note = plan.note;
    // Under the pasted block, not over the cells it speaks of; a block that
    // runs out of view has it at the view's foot.
    QRect area = visualRect(currentIndex());
    if (pasted.isValid()) {
        area = visualRect(pasted.topLeft()) | visualRect(pasted.bottomRight());
        area.setBottom(std::min(area.bottom(), viewport()->height() - 1));
    }
    ShowCellNote(viewport(), area, note);
    return note;
}

int TStringGrid::defaultColWidth() const { return horizontalHeader()->defaultSectionSize(); }

void TStringGrid::setDefaultColWidth(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    // The number column is the vertical header.
    verticalHeader()->setFixedWidth(width);
}

int TStringGrid::defaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

void TStringGrid::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    // The header row is the horizontal header.
    horizontalHeader()->setFixedHeight(height);
}

void TStringGrid::setFixedColor(const QColor& color) {
    fixedColor_ = color;
    ApplyColours();
}

void TStringGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) ApplyColours();
}

void TStringGrid::ApplyColours() {
    // Headings take the fixed colour; the space beside and below them is
    // the grid's own, like the space beside and below the cells.
    for (QWidget* w : {static_cast<QWidget*>(horizontalHeader()),
                       static_cast<QWidget*>(verticalHeader()), static_cast<QWidget*>(corner_)}) {
        if (!w) continue;
        QPalette pal = w->palette();
        pal.setColor(QPalette::Button, fixedColor_);
        // A fixed background needs a fixed text colour: a dark scheme's
        // light text would vanish on the light headings.
        pal.setColor(QPalette::ButtonText, Qt::black);
        pal.setColor(QPalette::Window, palette().color(QPalette::Base));
        w->setPalette(pal);
    }
}

void TStringGrid::CommitEdit() {
    QWidget* editor = delegate_->ActiveEditor();
    if (state() != EditingState || !editor || !editor->isVisible()) return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

std::vector<int> TStringGrid::ShownRows() const {
    std::vector<int> rows(static_cast<std::size_t>(model_->rowCount()));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = model_->TableRow(int(i));
    return rows;
}

std::vector<int> TStringGrid::SelectedRows() const {
    // Shown rows touched by any range of the selection, each once.
    std::vector<bool> chosen(static_cast<std::size_t>(model_->rowCount()));
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) chosen[std::size_t(r)] = true;
    }
    std::vector<int> rows;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (chosen[i]) rows.push_back(model_->TableRow(int(i)));
    }
    return rows;
}

void TStringGrid::ShowMatchingRows(const QString& text, bool caseSensitive) {
    CommitEdit();
    rowFilter_->ShowMatching(text, caseSensitive);
}

void TStringGrid::ShowAllRows() {
    CommitEdit();
    rowFilter_->ShowAll();
    // The view was reset: the first row shown is the current one.
    if (model_->rowCount() > 0) setCurrentIndex(model_->index(0, 0));
}

int TStringGrid::ShownRowCount() const { return model_->rowCount() + 1; }

QString TStringGrid::ShownCells(int col, int row) const {
    if (row <= 0) return Cells(col, row);
    if (row > model_->rowCount()) return {};
    return Cells(col, model_->TableRow(row - 1));
}

void TStringGrid::SortByColumn(int col) {
    // A cell being edited belongs to the rows that are sorted.
    CommitEdit();
    const bool descending = model_->SortColumn() == col && !model_->SortDescending();
    model_->SortAsStep(col, descending);
}

void TStringGrid::TakeKeyboard() {
    if (!currentIndex().isValid() && model_->rowCount() > 0) {
        setCurrentIndex(model_->index(0, 0));
    }
    setFocus(Qt::OtherFocusReason);
}

bool TStringGrid::event(QEvent* event) {
    // The headings and the corner leave their context menu to the grid, which
    // QAbstractScrollArea would pass on unanswered; the Menu key opens it at
    // the current cell where that is in view, else at the table's top left
    // corner: a cell scrolled away has a place far outside the window.
    if (event->type() == QEvent::ContextMenu && contextMenuPolicy() == Qt::CustomContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        QPoint at = viewport()->mapFrom(this, menu->pos());
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            const QRect shown = visualRect(currentIndex()).intersected(viewport()->rect());
            at = shown.isEmpty() ? viewport()->mapFrom(this, QPoint(0, 0)) : shown.center();
        }
        emit customContextMenuRequested(at);
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // While an editor is open, its own Enter comes here too, unanswered:
    // it closes the editor then and must not open it again.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        state() != EditingState && hasFocus() && currentIndex().isValid()) {
        if (edit(currentIndex(), EditKeyPressed, event)) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TStringGrid::updateGeometries() {
    QTableView::updateGeometries();
    // Rows dropped at the end (an undone row or paste) leave the row
    // heading's pixel offset where it was when the scroll bar's value stays
    // the same: row 1 then stood half under the heading row, or the last row
    // ended above the bottom edge. The offset is made what Qt makes of that
    // value when it changes: row `value` on top, or at the end of the bar the
    // last row whole at the bottom.
    if (verticalScrollMode() == ScrollPerItem) {
        QHeaderView* rows = verticalHeader();
        const QScrollBar* bar = verticalScrollBar();
        const int before = rows->offset();
        if (bar->value() > 0 && bar->value() == bar->maximum()) {
            rows->setOffsetToLastSection();
        } else if (bar->value() < rows->count()) {
            rows->setOffsetToSectionPosition(bar->value());
        }
        if (rows->offset() != before) viewport()->update();
    }
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The delegate asks for the next cell on Tab; without tab-key cell
    // navigation Tab goes on to the next control, as it does outside an edit.
    const bool tab = hint == QAbstractItemDelegate::EditNextItem ||
                     hint == QAbstractItemDelegate::EditPreviousItem;
    if (!tab || tabKeyNavigation()) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        PaintCorner(corner_);
        return true;
    }
    if (watched == corner_ && event->type() == QEvent::ContextMenu) {
        // A disabled widget passes nothing on to its parent.
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        QContextMenuEvent forGrid(menu->reason(), corner_->mapTo(this, menu->pos()),
                                  menu->globalPos(), menu->modifiers());
        return TStringGrid::event(&forGrid);
    }
    if ((watched == corner_ || watched == horizontalHeader()->viewport()) &&
        DragNumberColumnEdge(static_cast<QWidget*>(watched), event)) {
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

bool TStringGrid::DragNumberColumnEdge(QWidget* watched, QEvent* event) {
    // The number column is the vertical header, which QHeaderView cannot
    // resize across; its edge in the header row is dragged here instead.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::Leave) {
        return false;
    }
    if (type == QEvent::Leave) {
        if (edgeDragFrom_ < 0) watched->unsetCursor();
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int x = watched->mapTo(this, mouse->position().toPoint()).x();
    const int edge = verticalHeader()->geometry().right() + 1;
    constexpr int kGrip = 4;
    const bool onEdge = std::abs(x - edge) <= kGrip;
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && onEdge) {
        edgeDragFrom_ = x;
        edgeDragWidth_ = verticalHeader()->width();
        return true;
    }
    if (edgeDragFrom_ >= 0) {
        const int width =
            std::max(horizontalHeader()->minimumSectionSize(), edgeDragWidth_ + x - edgeDragFrom_);
        verticalHeader()->setFixedWidth(width);
        updateGeometries();  // the cells and headings make room at once
        if (type == QEvent::MouseButtonRelease) edgeDragFrom_ = -1;
        return true;
    }
    if (type == QEvent::MouseMove && onEdge) {
        // Kept from the header, which would take its own cursor back.
        watched->setCursor(Qt::SplitHCursor);
        return true;
    }
    if (type == QEvent::MouseMove && watched == corner_) watched->unsetCursor();
    return false;
}

void TStringGrid::PaintCorner(QAbstractButton* corner) {
    QStyleOptionHeader opt;
    opt.initFrom(corner);
    // Drawn like the other headings, not greyed out as a disabled button.
    opt.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
    opt.palette = horizontalHeader()->palette();
    opt.rect = corner->rect();
    opt.position = QStyleOptionHeader::OnlyOneSection;
    opt.orientation = Qt::Horizontal;
    opt.text = model_->Cells(0, 0);
    opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPainter painter(corner);
    style()->drawControl(QStyle::CE_Header, &opt, &painter, corner);
}

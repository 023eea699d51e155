#include "TStringGrid.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include "CellDelegate.h"
#include "GridAccessible.h"

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), model_(new FilmGridModel(this)), delegate_(new CellDelegate(this)) {
    InstallGridAccessibility();  // before anyone asks for the grid's interface
    setModel(model_);
    setItemDelegate(delegate_);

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
    cols->setSectionsClickable(false);
    rows->setSectionsClickable(false);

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

void TStringGrid::commitEdit() {
    QWidget* editor = delegate_->openEditor();
    if (state() != EditingState || !editor || !editor->isVisible()) return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TStringGrid::event(QEvent* event) {
    // The headings and the corner leave their context menu to the grid, which
    // QAbstractScrollArea would pass on unanswered; the Menu key opens it at
    // the current cell.
    if (event->type() == QEvent::ContextMenu && contextMenuPolicy() == Qt::CustomContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        QPoint at = viewport()->mapFrom(this, menu->pos());
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            const QRect cell = visualRect(currentIndex());
            at = cell.isValid() ? cell.center() : QPoint(0, 0);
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

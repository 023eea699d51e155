#include "TStringGrid.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

#include "CellDelegate.h"

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), model_(new FilmGridModel(this)), delegate_(new CellDelegate(this)) {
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
        corner_->setEnabled(false);  // it would select the whole table
    }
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

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        PaintCorner(corner_);
        return true;
    }
    return QTableView::eventFilter(watched, event);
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

#include "windows/ListPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "base/CellCodec.h"

int PrintList(QPagedPaintDevice& device, const table::FilmTable& table,
              const std::vector<int>& rows, const QString& title) {
    QPainter painter(&device);
    if (!painter.isActive()) return 0;
    const QRect page = painter.viewport();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    const QFontMetrics metrics(font, &device);
    const int headerHeight = metrics.height() * 2;

    // A text table lays the fields out, wraps them and repeats its heading
    // row on every page of the document.
    QTextDocument document;
    // Laid out in the printer's own units: the screen's would make the text
    // a dot on a printer's page.
    document.documentLayout()->setPaintDevice(&device);
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    // A field without spaces (a long link, say) is broken anywhere rather
    // than run past its column.
    QTextOption wrap = document.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrap);
    document.setPageSize(QSizeF(page.width(), page.height() - headerHeight));
    QTextCursor cursor(&document);
    // One edit: the table is laid out once, not after every field.
    cursor.beginEditBlock();
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderCollapse(true);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    const int cols = table::FilmTable::kFieldCount;
    QTextTable* grid = cursor.insertTable(int(rows.size()) + 1, cols, format);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int c = 0; c < cols; ++c) {
        grid->cellAt(0, c).firstCursorPosition().insertText(
            DecodeCell(table::FilmTable::HeaderText(c + 1)), bold);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < cols; ++c) {
            grid->cellAt(int(i) + 1, c)
                .firstCursorPosition()
                .insertText(DecodeCell(table.Cells(c + 1, rows[i])));
        }
    }

    cursor.endEditBlock();

    const int pages = document.pageCount();
    const QSizeF body = document.pageSize();
    for (int p = 0; p < pages; ++p) {
        if (p > 0) device.newPage();
        painter.setFont(font);
        const QString caption =
            QStringLiteral("%1 — стр. %2 из %3").arg(title).arg(p + 1).arg(pages);
        painter.drawText(QRect(0, 0, page.width(), headerHeight), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(caption, Qt::ElideMiddle, page.width()));
        painter.save();
        painter.translate(0, headerHeight - p * body.height());
        const QRectF clip(0, p * body.height(), body.width(), body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        painter.setClipRect(clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return pages;
}

#include "grid/HtmlBlock.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The text of `cell`, its paragraphs and <br> as LF.
QString CellText(const QTextTableCell& cell) {
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text;
}

// `field` as a field of tab-separated text: in double quotes, its own
// doubled, when it holds a tab, a quote or a line break.
QString Quoted(QString field) {
    if (!field.contains(u'\t') && !field.contains(u'"') && !field.contains(u'\n') &&
        !field.contains(u'\r')) {
        return field;
    }
    return u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QTextTable* FirstTable(QTextFrame* frame) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) return table;
        if (QTextTable* inner = FirstTable(child)) return inner;
    }
    return nullptr;
}

}  // namespace

std::string HtmlBlockText(const QString& html) {
    // Qt's own reader of HTML: entities, <br>, nested markup and spans are
    // its business, as for any rich text it shows.
    QTextDocument doc;
    doc.setHtml(html);
    const QTextTable* table = FirstTable(doc.rootFrame());
    if (!table) {
        const QString text = doc.toPlainText();
        return text.trimmed().isEmpty() ? std::string() : text.toStdString();
    }
    QString text;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            if (c > 0) text += u'\t';
            const QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
            text += Quoted(CellText(cell));
        }
        text += u'\n';
    }
    return text.toStdString();
}

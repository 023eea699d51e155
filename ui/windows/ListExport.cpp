#include "windows/ListExport.h"

#include <QFileDialog>

#include "query/FilmExport.h"
#include "windows/ListDialog.h"

namespace {

struct Filter {
    ExportKind kind;
    const char16_t* name;
    // What a CSV kind writes; unused for HTML.
    table::CsvOptions csv;
};

// The first is what the dialog offers at first: what spreadsheets in a
// Russian locale open with a double click.
const Filter kFilters[] = {
    {ExportKind::CsvUtf8Semicolon, u"CSV, UTF-8, точка с запятой (*.csv)", {';', true}},
    {ExportKind::CsvUtf8Comma, u"CSV, UTF-8, запятая (*.csv)", {',', true}},
    {ExportKind::Csv1251Semicolon, u"CSV, Windows-1251, точка с запятой (*.csv)", {';', false}},
    {ExportKind::Csv1251Comma, u"CSV, Windows-1251, запятая (*.csv)", {',', false}},
    {ExportKind::Html, u"Страница HTML (*.html *.htm)", {}},
};

}  // namespace

QFileDialog* MakeExportDialog(QWidget* parent) {
    // A list dialog keeps no state between runs; unlike a list's own Save,
    // an export asks before it replaces a file that is there.
    QFileDialog* dialog = MakeListDialog(parent, QFileDialog::AcceptSave);
    dialog->setWindowTitle(QStringLiteral("Экспорт"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    QStringList filters;
    for (const Filter& f : kFilters) filters << QString::fromUtf16(f.name);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        dialog->setDefaultSuffix(ExportKindOf(filter) == ExportKind::Html ? QStringLiteral("html")
                                                                          : QStringLiteral("csv"));
    });
    return dialog;
}

ExportKind ExportKindOf(const QString& filter) {
    for (const Filter& f : kFilters) {
        if (filter == QString::fromUtf16(f.name)) return f.kind;
    }
    return ExportKind::CsvUtf8Semicolon;
}

void ExportList(const std::string& path, ExportKind kind, const table::FilmTable& table,
                const std::vector<int>& rows, const QString& title,
                const table::ListDocument& list) {
    std::string content;
    if (kind == ExportKind::Html) {
        content = table::FormatHtml(table, rows, title.toStdString());
    } else {
        for (const Filter& f : kFilters) {
            if (f.kind == kind) content = table::FormatCsv(table, rows, f.csv);
        }
    }
    table::WriteExport(path, content, list);
}

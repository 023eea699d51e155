#include "query/FilmExport.h"

#include "save/FileReplace.h"
#include "text/Cp1251.h"

namespace table {

namespace {

void AppendCsvField(std::string& out, std::string_view field, const CsvOptions& options) {
    const bool quote =
        field.find_first_of(std::string{options.separator, '"'}) != std::string_view::npos ||
        (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    std::string text;
    if (options.utf8) {
        AppendUtf8(field, text);
    } else {
        text.assign(field);
    }
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// UTF-8 text with the signs HTML reads as markup escaped.
void AppendEscaped(std::string& out, std::string_view utf8) {
    for (const char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

void AppendHtmlText(std::string& out, std::string_view cp1251) {
    std::string utf8;
    AppendUtf8(cp1251, utf8);
    AppendEscaped(out, utf8);
}

}  // namespace

std::string FormatCsv(const FilmTable& table, const std::vector<int>& rows,
                      const CsvOptions& options) {
    std::string out;
    if (options.utf8) out += "\xEF\xBB\xBF";
    auto line = [&](auto field) {
        for (int c = 1; c < FilmTable::kColCount; ++c) {
            if (c > 1) out += options.separator;
            AppendCsvField(out, field(c), options);
        }
        out += "\r\n";
    };
    line([&](int c) { return FilmTable::HeaderText(c); });
    for (const int r : rows) line([&](int c) { return table.Cells(c, r); });
    return out;
}

std::string FormatHtml(const FilmTable& table, const std::vector<int>& rows,
                       const std::string& title) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    AppendEscaped(out, title);
    out += "</title>\n</head>\n<body>\n<table border=\"1\">\n<thead>\n<tr>";
    for (int c = 1; c < FilmTable::kColCount; ++c) {
        out += "<th>";
        AppendHtmlText(out, FilmTable::HeaderText(c));
        out += "</th>";
    }
    out += "</tr>\n</thead>\n<tbody>\n";
    for (const int r : rows) {
        out += "<tr>";
        for (int c = 1; c < FilmTable::kColCount; ++c) {
            out += "<td>";
            AppendHtmlText(out, table.Cells(c, r));
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    return out;
}

void WriteExport(const std::string& path, const std::string& content) {
    ReplaceFileContent(path, [&](const ContentSink& sink) { sink(content); });
}

void WriteExport(const std::string& path, const std::string& content, const ListDocument& list) {
    // By the file, not by the name: a second link to the list would be
    // written in place, the list's file with it.
    if (list.IsListFile(path)) throw ExportIsListError("the export's file is the list's own");
    WriteExport(path, content);
}

}  // namespace table

#include "query/CellBlock.h"

#include "text/Cp1251.h"

namespace table {
namespace {

// A plain loop: find_first_of searches its set once a byte.
bool NeedsQuotes(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\t' || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

bool IsLineEnd(char16_t ch) { return ch == u'\n' || ch == u'\r'; }

}  // namespace

std::string FormatCellBlock(int c0, int r0, int c1, int r1, const CellSource& cell) {
    std::string out;
    if (c1 < c0 || r1 < r0) return out;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            if (c > c0) out += '\t';
            const std::string_view bytes = cell(c, r);
            if (!NeedsQuotes(bytes)) {
                AppendUtf8(bytes, out);
                continue;
            }
            // A spreadsheet would otherwise split the field at its tab or
            // take its leading quote for the start of a quoted field.
            out += '"';
            std::size_t from = 0;
            for (std::size_t q = bytes.find('"'); q != std::string_view::npos;
                 q = bytes.find('"', from)) {
                AppendUtf8(bytes.substr(from, q + 1 - from), out);
                out += '"';
                from = q + 1;
            }
            AppendUtf8(bytes.substr(from), out);
            out += '"';
        }
        out += '\n';
    }
    return out;
}

std::string FormatCellBlock(const FilmTable& table, int c0, int r0, int c1, int r1) {
    return FormatCellBlock(c0, r0, c1, r1,
                           [&table](int col, int row) { return table.Cells(col, row); });
}

std::string FormatCellBlockHtml(int c0, int r0, int c1, int r1, const CellSource& cell) {
    std::string out;
    if (c1 < c0 || r1 < r0) return out;
    // Without the declared encoding a spreadsheet may read the bytes as
    // Latin-1; the http-equiv form is the one every HTML reader knows.
    out +=
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "</head><body><table>\n";
    for (int r = r0; r <= r1; ++r) {
        out += "<tr>";
        for (int c = c0; c <= c1; ++c) {
            out += "<td>";
            const std::string_view bytes = cell(c, r);
            std::size_t from = 0;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const char* entity = nullptr;
                switch (bytes[i]) {
                    case '&':
                        entity = "&amp;";
                        break;
                    case '<':
                        entity = "&lt;";
                        break;
                    case '>':
                        entity = "&gt;";
                        break;
                    case '"':
                        entity = "&quot;";
                        break;
                    default:
                        continue;
                }
                AppendUtf8(bytes.substr(from, i - from), out);
                out += entity;
                from = i + 1;
            }
            AppendUtf8(bytes.substr(from), out);
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table></body></html>\n";
    return out;
}

std::string FormatCellBlockHtml(const FilmTable& table, int c0, int r0, int c1, int r1) {
    return FormatCellBlockHtml(c0, r0, c1, r1,
                               [&table](int col, int row) { return table.Cells(col, row); });
}

bool CellBlockReader::Next(std::u16string_view& field, bool& endsRow) {
    if (emptyLast_) {
        emptyLast_ = false;
        field = {};
        endsRow = true;
        return true;
    }
    const std::size_t n = text_.size();
    if (i_ >= n) return false;
    bool quoted = false;
    if (text_[i_] == u'"') {
        // Only a closed quote makes a quoted field; text that merely starts
        // with a quote is kept as typed.
        unquoted_.clear();
        std::size_t j = i_ + 1;
        for (; j < n; ++j) {
            if (text_[j] != u'"') {
                unquoted_ += text_[j];
            } else if (j + 1 < n && text_[j + 1] == u'"') {
                unquoted_ += u'"';
                ++j;
            } else {
                break;
            }
        }
        if (j < n) {
            quoted = true;
            i_ = j + 1;
        }
    }
    const std::size_t start = i_;
    // Tab, LF and CR all lie below U+000E: one compare passes most letters.
    while (i_ < n && (text_[i_] > u'\r' || (text_[i_] != u'\t' && !IsLineEnd(text_[i_])))) ++i_;
    if (quoted) {
        unquoted_.append(text_.substr(start, i_ - start));
        field = unquoted_;
    } else {
        field = text_.substr(start, i_ - start);
    }
    if (i_ == n) {
        endsRow = true;
        return true;
    }
    if (text_[i_] == u'\t') {
        ++i_;
        // A tab at the very end still ends a field: the empty last one.
        emptyLast_ = i_ == n;
        endsRow = false;
        return true;
    }
    i_ += (text_[i_] == u'\r' && i_ + 1 < n && text_[i_ + 1] == u'\n') ? 2 : 1;
    endsRow = true;
    return true;
}

CellBlockRows ParseCellBlock(std::u16string_view text) {
    CellBlockRows rows;
    std::vector<std::u16string> row;
    CellBlockReader reader(text);
    std::u16string_view field;
    bool endsRow = false;
    while (reader.Next(field, endsRow)) {
        row.emplace_back(field);
        if (endsRow) {
            rows.push_back(std::move(row));
            row.clear();
        }
    }
    return rows;
}

}  // namespace table

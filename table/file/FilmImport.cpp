#include "file/FilmImport.h"

#include <array>
#include <vector>

#include "model/FilmTable.h"
#include "text/Cp1251.h"

namespace table {

namespace {

void AppendCodePoint(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}

// `bytes` as UTF-8, or false when they are not valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
bool DecodeUtf8(std::string_view bytes, std::u16string& out) {
    out.clear();
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += char16_t(b);
            ++i;
            continue;
        }
        int more;
        char32_t c;
        char32_t least;
        if ((b & 0xE0) == 0xC0) {
            more = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, c = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + std::size_t(more) >= bytes.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto n = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        AppendCodePoint(c, out);
        i += std::size_t(more) + 1;
    }
    return true;
}

std::u16string DecodeUtf16(std::string_view bytes, bool little) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        out += little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    }
    return out;
}

// Splits CSV text into fields, record by record.
class CsvReader {
  public:
    CsvReader(std::u16string_view text, char16_t separator) : text_(text), sep_(separator) {}

    // The next record's fields into `fields`; false at the end of the text.
    // The strings of `fields` are reused from record to record, so that a
    // long file is read without a string made for each field.
    bool Next(std::vector<std::u16string>& fields) {
        if (i_ >= text_.size()) return false;
        std::size_t n = 0;
        bool more = true;
        while (more) {
            if (n == fields.size()) fields.emplace_back();
            fields[n].clear();
            more = Field(fields[n]);
            ++n;
        }
        fields.resize(n);
        return true;
    }

  private:
    static bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }

    // Skips the line end at i_, if any.
    void EndLine() {
        if (i_ < text_.size() && text_[i_] == u'\r') ++i_;
        if (i_ < text_.size() && text_[i_] == u'\n') ++i_;
    }

    // Reads one field into `out`; true when another field of the same
    // record follows.
    bool Field(std::u16string& out) {
        if (i_ < text_.size() && text_[i_] == u'"') {
            std::size_t j = i_ + 1;
            bool closed = false;
            while (j < text_.size()) {
                // Runs without a quote go in at once.
                const std::size_t quote = text_.find(u'"', j);
                const std::size_t end = quote == std::u16string_view::npos ? text_.size() : quote;
                out.append(text_.substr(j, end - j));
                j = end;
                if (j == text_.size()) break;
                if (j + 1 < text_.size() && text_[j + 1] == u'"') {
                    out += u'"';
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            if (closed) {
                i_ = j;
            } else {
                out.clear();  // taken as it stands, up to the separator
            }
        }
        std::size_t end = i_;
        while (end < text_.size() && text_[end] != sep_ && !IsLineEnd(text_[end])) ++end;
        out.append(text_.substr(i_, end - i_));
        i_ = end;
        if (i_ < text_.size() && text_[i_] == sep_) {
            ++i_;
            return true;
        }
        EndLine();
        return false;
    }

    std::u16string_view text_;
    char16_t sep_;
    std::size_t i_ = 0;
};

// How well `separator` splits the first records of `text`: the records with
// as many fields as the first, when it has more than one; then how many.
std::pair<int, int> SeparatorScore(std::u16string_view text, char16_t separator) {
    CsvReader reader(text, separator);
    std::vector<std::u16string> fields;
    std::size_t first = 0;
    int same = 0;
    for (int n = 0; n < 50 && reader.Next(fields); ++n) {
        if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
        if (first == 0) first = fields.size();
        if (fields.size() == first) ++same;
    }
    if (first < 2) return {0, 0};
    return {same, int(first)};
}

// A heading compared as people type it: spaces at the ends, case and "ё"
// aside.
std::u16string HeadingKey(std::u16string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && text[a] == u' ') ++a;
    while (b > a && text[b - 1] == u' ') --b;
    std::u16string key;
    for (char16_t c : text.substr(a, b - a)) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 0x20);
        if (c >= u'\u0410' && c <= u'\u042F') c = char16_t(c + 0x20);
        if (c == u'\u0401' || c == u'\u0451') c = u'\u0435';
        key += c;
    }
    return key;
}

bool AreHeadings(const std::vector<std::u16string>& fields) {
    if (fields.size() != std::size_t(FilmTable::kFieldCount)) return false;
    for (int c = 1; c <= FilmTable::kFieldCount; ++c) {
        if (HeadingKey(fields[std::size_t(c - 1)]) !=
            HeadingKey(DecodeCp1251(FilmTable::HeaderText(c)))) {
            return false;
        }
    }
    return true;
}

// Appends `fields` as one line of tab-separated text.
void AppendBlockLine(const std::vector<std::u16string>& fields, std::u16string& out) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) out += u'\t';
        const std::u16string& f = fields[k];
        if (f.find_first_of(u"\t\"\r\n") == std::u16string::npos) {
            out += f;
            continue;
        }
        out += u'"';
        for (const char16_t c : f) {
            if (c == u'"') out += u'"';
            out += c;
        }
        out += u'"';
    }
    out += u'\n';
}

}  // namespace

std::u16string DecodeImportText(std::string_view bytes, ImportEncoding& encoding) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = ImportEncoding::Utf8Bom;
        std::u16string text;
        if (DecodeUtf8(bytes.substr(3), text)) return text;
        // A mark on bytes that are not UTF-8 after all: read them as the
        // code page, mark and all, rather than lose any.
        encoding = ImportEncoding::Cp1251;
        return DecodeCp1251(bytes);
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        encoding = ImportEncoding::Utf16Le;
        return DecodeUtf16(bytes.substr(2), true);
    }
    if (bytes.substr(0, 2) == "\xFE\xFF") {
        encoding = ImportEncoding::Utf16Be;
        return DecodeUtf16(bytes.substr(2), false);
    }
    std::u16string text;
    if (DecodeUtf8(bytes, text)) {
        encoding = ImportEncoding::Utf8;
        return text;
    }
    encoding = ImportEncoding::Cp1251;
    return DecodeCp1251(bytes);
}

CsvImport ReadCsv(std::string_view bytes) {
    CsvImport result;
    const std::u16string text = DecodeImportText(bytes, result.encoding);
    // Ties go to the first: a tab is what a spreadsheet's own text holds,
    // then what spreadsheets in Russian locales write.
    std::pair<int, int> best{-1, -1};
    for (const char16_t candidate : {u'\t', u';', u','}) {
        const std::pair<int, int> score = SeparatorScore(text, candidate);
        if (score > best) {
            best = score;
            result.separator = candidate;
        }
    }
    CsvReader reader(text, result.separator);
    std::vector<std::u16string> fields;
    bool first = true;
    while (reader.Next(fields)) {
        if (fields.size() == 1 && fields[0].empty()) continue;
        if (first && AreHeadings(fields)) {
            result.headingsLeftOut = true;
            first = false;
            continue;
        }
        first = false;
        AppendBlockLine(fields, result.block);
        ++result.rows;
    }
    return result;
}

}  // namespace table

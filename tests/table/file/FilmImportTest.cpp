// Reading a spreadsheet's CSV or TSV file: its encoding and separator found,
// quotes, line breaks inside them, ragged rows, and an exported list read
// back to the same fields.
#include <gtest/gtest.h>

#include <ostream>

#include "FilmListGenerator.h"
#include "file/FilmImport.h"
#include "query/CellBlock.h"
#include "query/FilmExport.h"
#include "text/Cp1251.h"

namespace {

using table::ImportEncoding;
using Rows = table::CellBlockRows;

// Turns the encoding into text so that a failed comparison prints a readable name. The switch has
// no default, which lets a compiler warn when an enumerator is added without a name here.
const char* Name(ImportEncoding e) {
    switch (e) {
        case ImportEncoding::Utf8:
            return "UTF-8";
        case ImportEncoding::Utf8Bom:
            return "UTF-8 with a mark";
        case ImportEncoding::Utf16Le:
            return "UTF-16LE";
        case ImportEncoding::Utf16Be:
            return "UTF-16BE";
        case ImportEncoding::Cp1251:
            return "Windows-1251";
    }
    return "?";
}

// UTF-16 text as the bytes of UTF-16LE with its mark.
std::string Utf16Le(std::u16string_view text) {
    // The low byte of each unit goes first: U+0410 becomes 10 04. A character outside the basic
    // plane, such as the emoji in the cases, is already two units in the view and gives four
    // bytes.
    std::string out = "\xFF\xFE";
    for (const char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

// value() throws when the text has no Windows-1251 form, so a mistyped case cannot slip through as
// wrong bytes.
std::string Cp(std::u16string_view text) { return table::EncodeCp1251(text).value(); }

// The raw bytes of a file, followed by what ReadCsv must find in them. rows holds the fields
// without the headings line, if that was left out.
struct ReadCase {
    const char* name;
    std::string bytes;
    char16_t separator;
    ImportEncoding encoding;
    bool headingsLeftOut;
    Rows rows;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name and not
// its bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }

// Defined above kReadCases, which uses it: objects of one source file are initialised in the order
// they stand.
const std::string kHeadings = "Название;Жанр;Год;Время;Режиссер;Оценка\r\n";

// Rules the cases pin down: bytes that are not valid UTF-8 are read as Windows-1251, even after a
// UTF-8 mark, whose three bytes then become text. With no separator in the file the answer is a
// tab. The first line is dropped as headings when it has all six names, with case, outer spaces
// and "ё" for "е" ignored. An empty line gives no row, but ";" gives one of two empty fields. The
// UTF-16BE bytes carry an explicit length of 10, because a plain literal would end at the first
// zero byte.
const ReadCase kReadCases[] = {
    {"UTF-8 with a mark, semicolons, the headings left out",
     "\xEF\xBB\xBF" + kHeadings + "Солярис;Фантастика;1972;166;Тарковский;5\r\n",
     u';',
     ImportEncoding::Utf8Bom,
     true,
     {{u"Солярис", u"Фантастика", u"1972", u"166", u"Тарковский", u"5"}}},
    {"UTF-8 without a mark, commas",
     "Сталкер,,1979,163,,№1\nЗеркало,Драма,1974,,,\n",
     u',',
     ImportEncoding::Utf8,
     false,
     {{u"Сталкер", u"", u"1979", u"163", u"", u"№1"},
      {u"Зеркало", u"Драма", u"1974", u"", u"", u""}}},
    {"Windows-1251, semicolons",
     Cp(u"Солярис;Фантастика;1972\r\nИваново детство;Драма;1962\r\n"),
     u';',
     ImportEncoding::Cp1251,
     false,
     {{u"Солярис", u"Фантастика", u"1972"}, {u"Иваново детство", u"Драма", u"1962"}}},
    {"Windows-1251 headings with commas",
     Cp(u"Название,Жанр,Год,Время,Режиссер,Оценка\r\nНостальгия,Драма,1983,125,Тарковский,4\r\n"),
     u',',
     ImportEncoding::Cp1251,
     true,
     {{u"Ностальгия", u"Драма", u"1983", u"125", u"Тарковский", u"4"}}},
    {"tabs, as a spreadsheet's text",
     "Солярис\tФантастика; космос\t1972\nСталкер\t\t1979\n",
     u'\t',
     ImportEncoding::Utf8,
     false,
     {{u"Солярис", u"Фантастика; космос", u"1972"}, {u"Сталкер", u"", u"1979"}}},
    {"UTF-16LE with its mark and tabs, as spreadsheets save Unicode text",
     Utf16Le(u"Амели\tКомедия\r\n😀 фильм\tДрама\r\n"),
     u'\t',
     ImportEncoding::Utf16Le,
     false,
     {{u"Амели", u"Комедия"}, {u"😀 фильм", u"Драма"}}},
    {"UTF-16BE with its mark",
     std::string("\xFE\xFF\x04\x10\x00;\x00\x62\x00\n", 10),
     u';',
     ImportEncoding::Utf16Be,
     false,
     {{u"А", u"b"}}},
    {"quotes: separators and doubled quotes inside, text after the closing one",
     "\"a;b\";\"say \"\"hi\"\"\";x\"y\r\n\"ab\"c;\"\";\"\"\"\"\r\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"a;b", u"say \"hi\"", u"x\"y"}, {u"abc", u"", u"\""}}},
    {"line breaks inside quotes, CR LF, LF and CR",
     "\"one\r\ntwo\";b\r\n\"three\nfour\";c\r\n\"five\rsix\";d\r\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"one\r\ntwo", u"b"}, {u"three\nfour", u"c"}, {u"five\rsix", u"d"}}},
    {"a tab and a quote inside a field go through the paste's quoting",
     "\"a\tb\";\"c\"\"\";d\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"a\tb", u"c\"", u"d"}}},
    {"a quote never closed is taken as it stands",
     "\"abc;d\r\ne;f\r\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"\"abc", u"d"}, {u"e", u"f"}}},
    {"lone CR line ends, no line end at the end",
     "a;b\rc;d",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"a", u"b"}, {u"c", u"d"}}},
    {"empty lines left out",
     "\r\na;b\r\n\r\n\r\nc;d\r\n\r\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"a", u"b"}, {u"c", u"d"}}},
    {"ragged rows keep their fields",
     "a;b;c\r\nd\r\ne;f;g;h;i;j;k;l\r\n;\r\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"a", u"b", u"c"}, {u"d"}, {u"e", u"f", u"g", u"h", u"i", u"j", u"k", u"l"}, {u"", u""}}},
    {"commas inside unquoted fields of a semicolon file",
     "Москва, слезам, не верит;Драма, мелодрама;1979\r\nЛюбовь, "
     "голуби;Комедия;1984\r\nЭкипаж;Катастрофа;1979\r\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"Москва, слезам, не верит", u"Драма, мелодрама", u"1979"},
      {u"Любовь, голуби", u"Комедия", u"1984"},
      {u"Экипаж", u"Катастрофа", u"1979"}}},
    {"headings typed otherwise: case, \"ё\", spaces",
     "НАЗВАНИЕ; жанр ;Год;время;Режиссёр;оценка\nБрат;Боевик;1997;96;Балабанов;5\n",
     u';',
     ImportEncoding::Utf8,
     true,
     {{u"Брат", u"Боевик", u"1997", u"96", u"Балабанов", u"5"}}},
    {"headings below the first line are a film",
     "Брат;Боевик;1997;96;Балабанов;5\n" + kHeadings,
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"Брат", u"Боевик", u"1997", u"96", u"Балабанов", u"5"},
      {u"Название", u"Жанр", u"Год", u"Время", u"Режиссер", u"Оценка"}}},
    {"five of the headings are a film",
     "Название;Жанр;Год;Время;Режиссер\n",
     u';',
     ImportEncoding::Utf8,
     false,
     {{u"Название", u"Жанр", u"Год", u"Время", u"Режиссер"}}},
    {"an overlong UTF-8 form is no UTF-8",
     "a\xC0\x80;b\n",
     u';',
     ImportEncoding::Cp1251,
     false,
     {{u"aАЂ", u"b"}}},
    {"a UTF-8 sequence cut at the end is no UTF-8",
     "a;\xD0",
     u';',
     ImportEncoding::Cp1251,
     false,
     {{u"a", u"Р"}}},
    {"a mark before bytes that are no UTF-8 is read as Windows-1251",
     "\xEF\xBB\xBF\xD1\xEE\xEB;b\n",
     u';',
     ImportEncoding::Cp1251,
     false,
     {{u"п»їСол", u"b"}}},
    {"an empty file", "", u'\t', ImportEncoding::Utf8, false, {}},
    {"a mark alone", "\xEF\xBB\xBF", u'\t', ImportEncoding::Utf8Bom, false, {}},
    {"line ends alone", "\r\n\n\r", u'\t', ImportEncoding::Utf8, false, {}},
    {"the headings alone", kHeadings, u';', ImportEncoding::Utf8, true, {}},
    {"one column",
     "Солярис\nСталкер\n",
     u'\t',
     ImportEncoding::Utf8,
     false,
     {{u"Солярис"}, {u"Сталкер"}}},
};

class ReadCsvTest : public ::testing::TestWithParam<ReadCase> {};

// The separators are compared as int so that a failure prints their codes. The fields are not read
// from the import directly: its block goes through ParseCellBlock, so the quoting of the block,
// needed for a field with a tab or a line break, is tested as well.
TEST_P(ReadCsvTest, FieldsSeparatorAndEncoding) {
    const ReadCase& c = GetParam();
    const table::CsvImport got = table::ReadCsv(c.bytes);
    EXPECT_EQ(int(got.separator), int(c.separator));
    EXPECT_STREQ(Name(got.encoding), Name(c.encoding));
    EXPECT_EQ(got.headingsLeftOut, c.headingsLeftOut);
    EXPECT_EQ(table::ParseCellBlock(got.block), c.rows);
    // The headings do not count: a file of headings alone has 0 rows.
    EXPECT_EQ(got.rows, int(c.rows.size()));
}

// No name generator here, since the case names hold spaces and commas, which GoogleTest does not
// take in a test name. The tests are numbered instead.
INSTANTIATE_TEST_SUITE_P(Files, ReadCsvTest, ::testing::ValuesIn(kReadCases));

// The film fields of `table`'s data rows, as UTF-16.
Rows FieldsOf(const table::FilmTable& table) {
    // Row 0 is the header and column 0 the row number, so both loops start at 1. The cells are
    // decoded from Windows-1251 because ParseCellBlock, whose result this is compared with, gives
    // UTF-16.
    Rows rows;
    for (int r = 1; r < table.RowCount(); ++r) {
        std::vector<std::u16string> fields;
        for (int c = 1; c < table::FilmTable::kColCount; ++c) {
            fields.push_back(table::DecodeCp1251(table.Cells(c, r)));
        }
        rows.push_back(fields);
    }
    return rows;
}

// Generated films, then the fields an export has to quote or could lose: a
// field of every byte a cell can hold, separators, quotes, spaces at the
// ends, empty fields, a film of empty fields.
table::FilmTable ExportedList() {
    table::FilmTable t;
    t.Initialise();
    std::vector<std::array<std::string, 6>> films;
    for (std::size_t i = 0; i < 300; ++i) films.push_back(testsupport::GeneratedFilm(i));
    std::string everyByte;
    // b is an int because a char could not count to 256. Zero is passed over by the start at 1,
    // and CR, LF and Ctrl+Z by the test below, since they end a line or its text in a film file.
    // That leaves 252 bytes.
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n' && b != 0x1A) everyByte += char(b);
    }
    // Beside both separators and quotes, this film has a space at the start of one field and at
    // the end of another, which a reader that trims would lose.
    films.push_back({everyByte, "a;b,c", "\"", "\"\"x\"", " lead", "trail "});
    // Written out, this film is a line of separators alone. It must come back as six empty fields
    // and not be dropped like an empty line.
    films.push_back({"", "", "", "", "", ""});
    films.push_back({Cp(u"«Зеркало» — 1974"), "\t", ";", ",", "  ", "№5"});
    for (std::size_t i = 0; i < films.size(); ++i) {
        // Initialise already gives one data row, so the first film adds none: 303 films take 302
        // calls of AddRow.
        if (i > 0) t.AddRow();
        for (int c = 0; c < 6; ++c) t.SetCells(c + 1, int(i) + 1, films[i][std::size_t(c)]);
    }
    return t;
}

class ExportRoundTripTest : public ::testing::TestWithParam<table::CsvOptions> {};

TEST_P(ExportRoundTripTest, ReadsBackTheSameFields) {
    const table::FilmTable t = ExportedList();
    std::vector<int> rows;
    // RowCount includes the header, so the data rows run from 1 to RowCount() - 1, and the export
    // gets them in table order.
    for (int r = 1; r < t.RowCount(); ++r) rows.push_back(r);
    // The exported bytes go straight into the reader, which is told neither the separator nor the
    // encoding and has to find both.
    const table::CsvImport got = table::ReadCsv(table::FormatCsv(t, rows, GetParam()));
    EXPECT_EQ(int(got.separator), int(GetParam().separator));
    // A UTF-8 export is expected to start with the mark. Without utf8, the field of many byte
    // values makes the file invalid as UTF-8, since 0x80 follows 0x7F there with no lead byte, so
    // Windows-1251 must be found.
    EXPECT_STREQ(Name(got.encoding),
                 Name(GetParam().utf8 ? ImportEncoding::Utf8Bom : ImportEncoding::Cp1251));
    // Also shows that the export wrote the headings; left in, they would be one film too many in
    // the comparison below.
    EXPECT_TRUE(got.headingsLeftOut);
    EXPECT_EQ(table::ParseCellBlock(got.block), FieldsOf(t));
}

// Both separators with both encodings. The exported list has commas and semicolons inside its
// fields, so each separator meets text it must quote.
INSTANTIATE_TEST_SUITE_P(Exports, ExportRoundTripTest,
                         ::testing::Values(table::CsvOptions{';', true},
                                           table::CsvOptions{',', true},
                                           table::CsvOptions{';', false},
                                           table::CsvOptions{',', false}),
                         [](const ::testing::TestParamInfo<table::CsvOptions>& info) {
                             // Joins the two options into a plain name: {';', true} becomes
                             // Utf8Semicolons and {',', false} becomes Cp1251Commas.
                             return std::string(info.param.utf8 ? "Utf8" : "Cp1251") +
                                    (info.param.separator == ';' ? "Semicolons" : "Commas");
                         });

}  // namespace

/*
 * Checks the text that table cells become when copied as a block, and the rows that pasted text is
 * read back into. A table or a callable supplies Windows-1251 cells; the formatters turn an
 * inclusive range of them into tab-separated or HTML text in UTF-8, while the parser takes UTF-16
 * and returns rows of fields. Exact strings pin down each direction alone. The round-trip tests
 * then join the two, converting UTF-8 to UTF-16 in between, and compare the result with the
 * table's own decoded cells.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "FilmListGenerator.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"
#include "query/CellBlock.h"
#include "text/Cp1251.h"

namespace {

using table::CellBlockRows;
using table::FilmTable;
using table::FormatCellBlock;
using table::FormatCellBlockHtml;
using table::ParseCellBlock;

// Throws when a character has no Windows-1251 byte, so a mistyped literal fails the test instead
// of putting other bytes into the table.
std::string Cp(std::u16string_view text) {
    const auto bytes = table::EncodeCp1251(text);
    if (!bytes) throw std::logic_error("test text outside Windows-1251");
    return *bytes;
}

// Bridges the formatter's UTF-8 output and the parser's UTF-16 input. Both steps pass the length
// explicitly, so the text isn't measured by a terminator.
std::u16string FromUtf8(const std::string& utf8) {
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

// A table whose first row holds what a spreadsheet must get quoted, and
// whose second row holds Cyrillic and the code page's other characters.
FilmTable AwkwardTable() {
    FilmTable t;
    // Row 0 holds the headings, so data starts at row 1 and the one added row gives row 2.
    t.Initialise();
    t.AddRow();
    const char* row1[] = {"a\tb", "say \"hi\"", "", "\"", "x", "9"};
    for (int c = 1; c <= 6; ++c) t.SetCells(c, 1, row1[c - 1]);
    t.SetCells(1, 2, Cp(u"Ирония судьбы"));
    t.SetCells(2, 2, Cp(u"«Ёлки» — №2"));
    t.SetCells(3, 2, "\x98");  // the code page's one gap, kept as U+0098
    return t;
}

// A cell is quoted only when it holds a tab or a quote, and its inner quotes are doubled: a lone
// quote becomes four, the opening one, two for the character and the closing one. An empty cell
// stays as nothing between two tabs, and the line ends in LF alone, even after the last row.
TEST(FormatCellBlockTest, QuotesTabsAndQuotesAndEndsEveryLine) {
    const FilmTable t = AwkwardTable();
    EXPECT_EQ(FormatCellBlock(t, 1, 1, 6, 1), "\"a\tb\"\t\"say \"\"hi\"\"\"\t\t\"\"\"\"\tx\t9\n");
}

TEST(FormatCellBlockTest, CyrillicAndPunctuationAsUtf8) {
    const FilmTable t = AwkwardTable();
    // "Ирония судьбы", "«Ёлки» — №2", U+0098, and three empty cells.
    EXPECT_EQ(FormatCellBlock(t, 1, 2, 6, 2),
              "\xD0\x98\xD1\x80\xD0\xBE\xD0\xBD\xD0\xB8\xD1\x8F \xD1\x81\xD1\x83\xD0\xB4\xD1\x8C"
              "\xD0\xB1\xD1\x8B\t"
              "\xC2\xAB\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB8\xC2\xBB \xE2\x80\x94 \xE2\x84\x96"
              "2\t"
              "\xC2\x98\t\t\t\n");
}

// The range is given as left column, top row, right column, bottom row, both ends included. Column
// 0 holds the row numbers.
TEST(FormatCellBlockTest, HeaderRowAndNumberColumnWhenCovered) {
    const FilmTable t = AwkwardTable();
    // "№", "Название", then the numbers and row 1's first field.
    EXPECT_EQ(FormatCellBlock(t, 0, 0, 1, 1),
              "\xE2\x84\x96\t\xD0\x9D\xD0\xB0\xD0\xB7\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5\n"
              "1\t\"a\tb\"\n");
    EXPECT_EQ(FormatCellBlock(t, 0, 1, 0, 2), "1\n2\n");
}

// The callable returns Windows-1251 bytes, so 0xC0 comes out as the two UTF-8 bytes D0 90.
// Recording the calls shows that each cell is asked for once, left to right and then down.
TEST(FormatCellBlockTest, CellsFromACallable) {
    std::vector<std::pair<int, int>> asked;
    const std::string block = FormatCellBlock(2, 5, 3, 6, [&asked](int col, int row) {
        asked.emplace_back(col, row);
        return col == 2 ? std::string_view("\xC0") : std::string_view("b\"");
    });
    EXPECT_EQ(block, "\xD0\x90\t\"b\"\"\"\n\xD0\x90\t\"b\"\"\"\n");
    const std::vector<std::pair<int, int>> order = {{2, 5}, {3, 5}, {2, 6}, {3, 6}};
    EXPECT_EQ(asked, order);
}

// A right column before the left, or a bottom row above the top, gives no text at all, not even a
// line end. Equal bounds still cover one cell.
TEST(FormatCellBlockTest, AnEmptyRangeGivesNothing) {
    const FilmTable t = AwkwardTable();
    EXPECT_EQ(FormatCellBlock(t, 3, 1, 2, 2), "");
    EXPECT_EQ(FormatCellBlock(t, 1, 2, 6, 1), "");
    EXPECT_EQ(FormatCellBlock(t, 4, 1, 4, 1), "\"\"\"\"\n");
}

const std::string kHtmlHead =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    "</head><body><table>\n";
const std::string kHtmlTail = "</table></body></html>\n";

// A tab needs no quoting here because the tags separate the cells. Text that already looks escaped
// is escaped again, "&amp;" to "&amp;amp;", so a reader shows the cell's literal characters.
TEST(FormatCellBlockHtmlTest, EscapesMarkupAndKeepsTabsInTheirCell) {
    FilmTable t = AwkwardTable();
    t.SetCells(5, 1, "<&>\"x\"&amp;");
    EXPECT_EQ(FormatCellBlockHtml(t, 1, 1, 6, 1),
              kHtmlHead +
                  "<tr><td>a\tb</td><td>say &quot;hi&quot;</td><td></td><td>&quot;</td>"
                  "<td>&lt;&amp;&gt;&quot;x&quot;&amp;amp;</td><td>9</td></tr>\n" +
                  kHtmlTail);
}

TEST(FormatCellBlockHtmlTest, CyrillicAsUtf8RowByRow) {
    const FilmTable t = AwkwardTable();
    // Row 1's "9" and the empty cell under it; then cells from a callable.
    EXPECT_EQ(FormatCellBlockHtml(t, 6, 1, 6, 2),
              kHtmlHead + "<tr><td>9</td></tr>\n<tr><td></td></tr>\n" + kHtmlTail);
    const std::string block = FormatCellBlockHtml(2, 1, 3, 1, [](int col, int) {
        return col == 2 ? std::string_view("\xAB\xC8\xBB") : std::string_view("\xB9");
    });
    // "«И»" and "№".
    EXPECT_EQ(block, kHtmlHead +
                         "<tr><td>\xC2\xAB\xD0\x98\xC2\xBB</td><td>\xE2\x84\x96</td></tr>\n" +
                         kHtmlTail);
}

// Nothing means no page head or tail either.
TEST(FormatCellBlockHtmlTest, AnEmptyRangeGivesNothing) {
    const FilmTable t = AwkwardTable();
    EXPECT_EQ(FormatCellBlockHtml(t, 3, 1, 2, 2), "");
    EXPECT_EQ(FormatCellBlockHtml(t, 1, 2, 6, 1), "");
}

// One input and the rows it must parse to. The name becomes part of the test's name, so it may
// hold only letters and digits.
struct ParseCase {
    const char* name;
    std::u16string text;
    CellBlockRows rows;
};

// GoogleTest finds this by argument type and prints the name instead of a dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseCellBlockTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCellBlockTest, Rows) { EXPECT_EQ(ParseCellBlock(GetParam().text), GetParam().rows); }

// A line end closes a row rather than opening another, so "a", CR LF, CR LF is two rows, the
// second with one empty field. A quote is special only at the start of a field; once closed,
// following text is appended, so "ab" in quotes and then cd reads abcd. With no closing quote, the
// opening one is plain text and the next tab still splits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCellBlockTest,
    ::testing::Values(
        // Line ends.
        ParseCase{"CrLf", u"a\tb\r\nc\td\r\n", {{u"a", u"b"}, {u"c", u"d"}}},
        ParseCase{"Lf", u"a\tb\nc\td\n", {{u"a", u"b"}, {u"c", u"d"}}},
        ParseCase{"NoLastLineEnd", u"a\tb\r\nc\td", {{u"a", u"b"}, {u"c", u"d"}}},
        ParseCase{"LoneCr", u"a\rb\r", {{u"a"}, {u"b"}}},
        ParseCase{"OnlyOneTrailingLineEndIgnored", u"a\r\n\r\n", {{u"a"}, {u""}}},
        ParseCase{"LoneEmptyLineInside", u"a\r\n\r\nb\r\n", {{u"a"}, {u""}, {u"b"}}},
        ParseCase{"EmptyText", u"", {}}, ParseCase{"OneEmptyLine", u"\r\n", {{u""}}},
        // Fields.
        ParseCase{"EmptyCell", u"a\t\tc\r\n", {{u"a", u"", u"c"}}},
        ParseCase{"EmptyLastCell", u"a\t\r\n", {{u"a", u""}}},
        ParseCase{"EmptyLastCellAtTheEnd", u"a\t", {{u"a", u""}}},
        ParseCase{"OverWideRowKeepsEveryField",
                  u"1\t2\t3\t4\t5\t6\t7\t8\r\n",
                  {{u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8"}}},
        ParseCase{"RowsOfOtherWidths", u"a\nb\tc\n\t\n", {{u"a"}, {u"b", u"c"}, {u"", u""}}},
        ParseCase{"Cyrillic", u"Ёлки\tкомедия\r\n", {{u"Ёлки", u"комедия"}}},
        ParseCase{"OutsideTheCodePageKept", u"\u2603\t\U0001F600\n", {{u"\u2603", u"\U0001F600"}}},
        // Quotes.
        ParseCase{"QuotedTab", u"\"a\tb\"\tc\r\n", {{u"a\tb", u"c"}}},
        ParseCase{
            "QuotedLineBreaks", u"\"a\r\nb\"\t\"c\nd\"\r\ne\r\n", {{u"a\r\nb", u"c\nd"}, {u"e"}}},
        ParseCase{"DoubledQuotes", u"\"say \"\"hi\"\"\"\tx\n", {{u"say \"hi\"", u"x"}}},
        ParseCase{"OnlyAQuote", u"\"\"\"\"\n", {{u"\""}}},
        ParseCase{"EmptyQuoted", u"\"\"\tx\n", {{u"", u"x"}}},
        ParseCase{"QuoteInsideAPlainField", u"a\"b\"\tc\n", {{u"a\"b\"", u"c"}}},
        ParseCase{"TextAfterTheClosingQuote", u"\"ab\"cd\te\n", {{u"abcd", u"e"}}},
        ParseCase{"UnclosedQuoteTakenAsTyped", u"\"abc\tdef\r\n", {{u"\"abc", u"def"}}},
        ParseCase{"UnclosedQuoteAtTheEnd", u"x\t\"", {{u"x", u"\""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every cell of `t` in columns 0 to 6 of rows 0 to RowCount() - 1, decoded.
CellBlockRows Decoded(const FilmTable& t) {
    CellBlockRows rows;
    // Starts at row 0 and column 0, so headings and row numbers are compared too; the formatted
    // range must cover the same cells.
    for (int r = 0; r < t.RowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < t.ColCount(); ++c)
            rows.back().push_back(table::DecodeCp1251(t.Cells(c, r)));
    }
    return rows;
}

TEST(CellBlockRoundTripTest, AwkwardCellsComeBackAsTheyWere) {
    FilmTable t = AwkwardTable();
    // One cell with every byte a cell can hold.
    std::string every;
    // Counting from 1 leaves out NUL. The cell includes a tab and a quote, so it has to travel
    // quoted.
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n' && b != 0x1A) every += static_cast<char>(b);
    }
    t.SetCells(4, 2, every);
    // A quote at either end is where a reader could mistake it for the field's own: this cell is
    // written as three quotes, lead, and one quote, and must come back with just its first.
    t.SetCells(5, 2, "\"lead");
    t.SetCells(6, 2, "trail\"");
    const CellBlockRows back = ParseCellBlock(FromUtf8(FormatCellBlock(t, 0, 0, 6, 2)));
    EXPECT_EQ(back, Decoded(t));
}

TEST(CellBlockRoundTripTest, GeneratedFilms) {
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(testsupport::GeneratedFilmList(500), t);
    // 500 films and the heading row. Stopping here on a wrong count keeps a failed load from being
    // compared with itself.
    ASSERT_EQ(t.RowCount(), 501);
    const CellBlockRows back =
        ParseCellBlock(FromUtf8(FormatCellBlock(t, 0, 0, 6, t.RowCount() - 1)));
    EXPECT_EQ(back, Decoded(t));
}

}  // namespace

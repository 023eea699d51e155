// Writing a list out for other programs: CSV and HTML byte for byte, and a
// failed export that leaves nothing behind.
#include <gtest/gtest.h>

#include "Cp1251.h"
#include "FileReplace.h"
#include "FilmExport.h"
#include "SaveTestSeams.h"
#include "TempDir.h"

namespace {

using tabletest::TempDirTest;

// Throws if a character has no Windows-1251 byte, so a wrong literal stops the test instead of
// changing the expected text.
std::string Cp(const std::u16string& text) { return table::EncodeCp1251(text).value(); }

// Row 1: Russian text with a quote, row 2: the separators and HTML's
// special signs, row 3: spaces at the ends and an empty field.
table::FilmTable Sample() {
    table::FilmTable t;
    t.Initialise();
    // Row 0 holds the headings and the initialised table already has one film row, so two more
    // make room for the three rows written below.
    t.AddRow();
    t.AddRow();
    const std::vector<std::vector<std::string>> rows = {
        {Cp(u"«Солярис»"), Cp(u"Фантастика"), "1972", "166", Cp(u"Тарковский"), "5"},
        {"a;b", "c,d", "<i>", "x & y", "\"q\"", "1"},
        {" lead", "trail ", "", "", "", ""}};
    for (int r = 0; r < 3; ++r) {
        // Table cells count from 1 while the vectors count from 0: rows[1][4], the quoted q, goes
        // to column 5 of row 2.
        for (int c = 0; c < 6; ++c) t.SetCells(c + 1, r + 1, rows[r][c]);
    }
    return t;
}

const std::string kHeadingsUtf8 = "Название;Жанр;Год;Время;Режиссер;Оценка\r\n";

TEST(FilmExportTest, CsvInUtf8WithSemicolons) {
    const std::string csv = table::FormatCsv(Sample(), {1, 2, 3}, {';', true});
    // A field is quoted when it holds the separator, a quote or a space at either end. So "a;b" is
    // quoted here and "c,d" is not, the quotes around q are doubled inside an outer pair, and the
    // four empty fields of row 3 leave nothing but their separators.
    EXPECT_EQ(csv, "\xEF\xBB\xBF" + kHeadingsUtf8 +
                       "«Солярис»;Фантастика;1972;166;Тарковский;5\r\n"
                       "\"a;b\";c,d;<i>;x & y;\"\"\"q\"\"\";1\r\n"
                       "\" lead\";\"trail \";;;;\r\n");
}

TEST(FilmExportTest, CsvInWindows1251WithCommasAndChosenRows) {
    const table::FilmTable t = Sample();
    // Rows come out in the order asked for, 2 before 1, and row 3 stays out. With a comma as
    // separator the quoting moves from "a;b" to "c,d", and no byte order mark comes first.
    const std::string csv = table::FormatCsv(t, {2, 1}, {',', false});
    EXPECT_EQ(csv, std::string(table::FilmTable::HeaderText(1)) + "," +
                       std::string(table::FilmTable::HeaderText(2)) + "," +
                       std::string(table::FilmTable::HeaderText(3)) + "," +
                       std::string(table::FilmTable::HeaderText(4)) + "," +
                       std::string(table::FilmTable::HeaderText(5)) + "," +
                       std::string(table::FilmTable::HeaderText(6)) + "\r\n" +
                       "a;b,\"c,d\",<i>,x & y,\"\"\"q\"\"\",1\r\n" + Cp(u"«Солярис»") + "," +
                       Cp(u"Фантастика") + ",1972,166," + Cp(u"Тарковский") + ",5\r\n");
}

TEST(FilmExportTest, HtmlPageEscapesEverything) {
    // The title is handed over as UTF-8 while the cells are Windows-1251; both must end up as
    // UTF-8 in one page.
    const std::string html = table::FormatHtml(Sample(), {2, 1}, "Фильмы <мои> & \"другие\".fff");
    EXPECT_EQ(html,
              "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<title>Фильмы &lt;мои&gt; &amp; &quot;другие&quot;.fff</title>\n</head>\n<body>\n"
              "<table border=\"1\">\n<thead>\n<tr><th>Название</th><th>Жанр</th><th>Год</th>"
              "<th>Время</th><th>Режиссер</th><th>Оценка</th></tr>\n</thead>\n<tbody>\n"
              "<tr><td>a;b</td><td>c,d</td><td>&lt;i&gt;</td><td>x &amp; y</td>"
              "<td>&quot;q&quot;</td><td>1</td></tr>\n"
              "<tr><td>«Солярис»</td><td>Фантастика</td><td>1972</td><td>166</td>"
              "<td>Тарковский</td><td>5</td></tr>\n"
              "</tbody>\n</table>\n</body>\n</html>\n");
}

class ExportFileTest : public TempDirTest {};

TEST_F(ExportFileTest, WritesANewFile) {
    const std::string path = PathOf("out.csv");
    table::WriteExport(path, "a;b\r\n");
    EXPECT_EQ(tabletest::ReadBytes(path), "a;b\r\n");
    EXPECT_EQ(tabletest::Entries(dir_), (std::set<std::string>{"out.csv"}));
}

TEST_F(ExportFileTest, AFailedExportLeavesNothing) {
    const std::string path = PathOf("out.csv");
    // The setting outlives this call, so it is put back to 0 afterwards. EXPECT_THROW does not
    // leave the test when it fails, so the reset runs either way.
    table::FailNthFileWriteForTest(1);
    EXPECT_THROW(table::WriteExport(path, std::string(100000, 'x')), std::runtime_error);
    table::FailNthFileWriteForTest(0);
    EXPECT_TRUE(tabletest::Entries(dir_).empty()) << "no partial file and no temporary";
}

TEST_F(ExportFileTest, AFailedExportOverAnOldFileKeepsIt) {
    const std::string path = PathOf("out.html");
    tabletest::WriteBytes(path, "old");
    table::FailNthFileWriteForTest(1);
    EXPECT_THROW(table::WriteExport(path, "new"), std::runtime_error);
    table::FailNthFileWriteForTest(0);
    // The old bytes must survive in full, and the listing below shows that no second file stayed
    // beside them.
    EXPECT_EQ(tabletest::ReadBytes(path), "old");
    EXPECT_EQ(tabletest::Entries(dir_), (std::set<std::string>{"out.html"}));
}

}  // namespace

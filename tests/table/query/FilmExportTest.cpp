// Writing a list out for other programs: CSV and HTML byte for byte, a
// failed export that leaves nothing behind, and the list's own file, which an
// export never writes by any of its names.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "file/ListDocument.h"
#include "query/FilmExport.h"
#include "save/FileReplace.h"
#include "save/SaveTestSeams.h"
#include "text/Cp1251.h"

namespace {

namespace fs = std::filesystem;
using tabletest::kOldBytes;
using tabletest::TempDirTest;

std::string Cp(const std::u16string& text) { return table::EncodeCp1251(text).value(); }

// Row 1: Russian text with a quote, row 2: the separators and HTML's
// special signs, row 3: spaces at the ends and an empty field.
table::FilmTable Sample() {
    table::FilmTable t;
    t.Initialise();
    t.AddRow();
    t.AddRow();
    const std::vector<std::vector<std::string>> rows = {
        {Cp(u"«Солярис»"), Cp(u"Фантастика"), "1972", "166", Cp(u"Тарковский"), "5"},
        {"a;b", "c,d", "<i>", "x & y", "\"q\"", "1"},
        {" lead", "trail ", "", "", "", ""}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 6; ++c) t.SetCells(c + 1, r + 1, rows[r][c]);
    }
    return t;
}

const std::string kHeadingsUtf8 = "Название;Жанр;Год;Время;Режиссер;Оценка\r\n";

TEST(FilmExportTest, CsvInUtf8WithSemicolons) {
    const std::string csv = table::FormatCsv(Sample(), {1, 2, 3}, {';', true});
    EXPECT_EQ(csv, "\xEF\xBB\xBF" + kHeadingsUtf8 +
                       "«Солярис»;Фантастика;1972;166;Тарковский;5\r\n"
                       "\"a;b\";c,d;<i>;x & y;\"\"\"q\"\"\";1\r\n"
                       "\" lead\";\"trail \";;;;\r\n");
}

TEST(FilmExportTest, CsvInWindows1251WithCommasAndChosenRows) {
    const table::FilmTable t = Sample();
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
    EXPECT_EQ(tabletest::ReadBytes(path), "old");
    EXPECT_EQ(tabletest::Entries(dir_), (std::set<std::string>{"out.html"}));
}

// Where an export goes, made in the folder of an open list "films.fff": the
// target's path, after whatever the case does to the folder first.
struct TargetCase {
    const char* name;
    std::function<std::string(const fs::path& dir)> target;
    // True when the target is the list's own file.
    bool isList;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class ExportTargetTest : public TempDirTest, public ::testing::WithParamInterface<TargetCase> {};

// Only the list's file is refused, by whichever name, and it is left as it
// was; every other file is written, whatever became of the list's name.
TEST_P(ExportTargetTest, RefusesExactlyTheListsFile) {
    const std::string list = PathOf("films.fff");
    tabletest::WriteBytes(list, kOldBytes);
    table::FilmTable t;
    t.Initialise();
    table::ListDocument doc;
    ASSERT_TRUE(doc.Load(list, t));
    std::string target;
    try {
        target = GetParam().target(dir_);
    } catch (const fs::filesystem_error& e) {
        GTEST_SKIP() << "the folder cannot hold this case: " << e.what();
    }
    if (GetParam().isList) {
        EXPECT_THROW(table::WriteExport(target, "a;b\r\n", doc), table::ExportIsListError);
        EXPECT_EQ(tabletest::ReadBytes(target), kOldBytes) << "the list's file must be untouched";
    } else {
        EXPECT_NO_THROW(table::WriteExport(target, "a;b\r\n", doc));
        EXPECT_EQ(tabletest::ReadBytes(target), "a;b\r\n");
    }
}

// `name` in the folder once another program renamed the list to "moved.fff".
std::function<std::string(const fs::path&)> AfterRenaming(const char* name) {
    return [name](const fs::path& d) {
        fs::rename(d / "films.fff", d / "moved.fff");
        return (d / name).string();
    };
}

// `name` in the folder once another program removed the list.
std::function<std::string(const fs::path&)> AfterRemoving(const char* name) {
    return [name](const fs::path& d) {
        fs::remove(d / "films.fff");
        return (d / name).string();
    };
}

const TargetCase kTargetCases[] = {
    {"another file", [](const fs::path& d) { return (d / "out.csv").string(); }, false},
    {"the list's own name", [](const fs::path& d) { return (d / "films.fff").string(); }, true},
    {"a hard link to the list",
     [](const fs::path& d) {
         fs::create_hard_link(d / "films.fff", d / "copy.csv");
         return (d / "copy.csv").string();
     },
     true},
    {"a symbolic link to the list",
     [](const fs::path& d) {
         fs::create_symlink("films.fff", d / "link.csv");
         return (d / "link.csv").string();
     },
     true},
    {"another spelling of the list's name",
     [](const fs::path& d) {
         fs::create_directory(d / "sub");
         return d.string() + "/sub/..//./films.fff";
     },
     true},
    {"the free name of a renamed list", AfterRenaming("films.fff"), false},
    {"a new name beside a renamed list", AfterRenaming("new.csv"), false},
    {"the new name of a renamed list", AfterRenaming("moved.fff"), true},
    {"the name of a removed list", AfterRemoving("films.fff"), false},
    {"a new name beside a removed list", AfterRemoving("new.csv"), false},
};

INSTANTIATE_TEST_SUITE_P(Targets, ExportTargetTest, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return n;
                         });

// A new list has no file: nothing is refused.
TEST_F(ExportFileTest, ANewListRefusesNothing) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, kOldBytes);
    table::ListDocument doc;
    doc.Name(path);
    table::WriteExport(path, "a;b\r\n", doc);
    EXPECT_EQ(tabletest::ReadBytes(path), "a;b\r\n");
}

}  // namespace

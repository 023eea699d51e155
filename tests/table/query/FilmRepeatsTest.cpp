// Films there twice: which titles and years are one film, the order of the
// groups and of their rows, and the groups a plain reading of the rows gives
// over generated lists.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "FilmListGenerator.h"
#include "TempDir.h"
#include "file/FilmFile.h"
#include "query/FilmRepeats.h"
#include "text/Cp1251.h"
#include "text/Cp1251Fold.h"

namespace {

std::string Cp(std::u16string_view text) { return table::EncodeCp1251(text).value(); }

// A table of films given as (title, year); the other fields hold something
// that differs from row to row, which must not matter.
table::FilmTable Films(const std::vector<std::pair<std::string, std::string>>& films) {
    table::FilmTable t;
    t.Initialise();
    t.SetRowCount(int(films.size()) + 1);
    for (std::size_t i = 0; i < films.size(); ++i) {
        const int r = int(i) + 1;
        t.SetCells(1, r, films[i].first);
        t.SetCells(2, r, "genre " + std::to_string(i));
        t.SetCells(3, r, films[i].second);
        t.SetCells(6, r, std::to_string(i % 10));
    }
    return t;
}

struct PairCase {
    const char* what;
    std::u16string title1, year1, title2, year2;
    bool repeats;
};

// Two films, and whether they are one film there twice.
TEST(FilmRepeatsTest, TellsWhichTitlesAndYearsAreOneFilm) {
    const std::u16string longTitle(300, u'ж');
    const std::u16string longTitleCaps(300, u'Ж');
    const PairCase cases[] = {
        {"the same", u"Солярис", u"1972", u"Солярис", u"1972", true},
        {"Cyrillic case", u"Солярис", u"1972", u"СОЛЯРИС", u"1972", true},
        {"Latin case", u"The Matrix", u"1999", u"the MATRIX", u"1999", true},
        {"ё as е", u"Ёлки", u"2010", u"елки", u"2010", true},
        {"Ё as е", u"ЁЛКИ", u"2010", u"Елки", u"2010", true},
        {"ё inside", u"Идёт война", u"1941", u"Идет ВОЙНА", u"1941", true},
        {"полёт, полет", u"Полёт над гнездом", u"1975", u"ПОЛЕТ над гнездом", u"1975", true},
        {"spaces at the ends", u"  Солярис ", u" 1972  ", u"Солярис", u"1972", true},
        {"tab and no-break space at the ends", u"\tСолярис\u00A0", u"1972\t", u"Солярис", u"1972",
         true},
        {"a run of spaces inside", u"Белое   солнце  пустыни", u"1970", u"Белое солнце пустыни",
         u"1970", true},
        {"tab and no-break space inside", u"Белое\tсолнце\u00A0 пустыни", u"1970",
         u"Белое солнце пустыни", u"1970", true},
        {"a space taken out is another title", u"Белоесолнце пустыни", u"1970",
         u"Белое солнце пустыни", u"1970", false},
        {"another year", u"Солярис", u"1972", u"Солярис", u"2002", false},
        {"another title", u"Солярис", u"1972", u"Сталкер", u"1972", false},
        {"a letter more", u"Солярис", u"1972", u"Солярисы", u"1972", false},
        {"the title's end is no part of the year", u"Солярис1", u"972", u"Солярис", u"1972", false},
        {"no year on either", u"Солярис", u"", u"солярис", u"", true},
        {"a year on one only", u"Солярис", u"", u"Солярис", u"1972", false},
        {"spaces for a year are no year", u"Солярис", u"   ", u"Солярис", u"", true},
        {"no title, the same year", u"", u"1972", u"", u"1972", false},
        {"no title and no year", u"", u"", u"", u"", false},
        {"a title of spaces is none", u"   ", u"1972", u"\t", u"1972", false},
        {"long titles, case", longTitle, u"2001", longTitleCaps, u"2001", true},
        {"long titles, one letter off", longTitle, u"2001", longTitle + u"ж", u"2001", false},
    };
    for (const PairCase& c : cases) {
        const table::FilmTable t =
            Films({{Cp(c.title1), Cp(c.year1)}, {Cp(c.title2), Cp(c.year2)}});
        const table::FilmRepeats found = table::FindRepeats(t);
        if (c.repeats) {
            EXPECT_EQ(found.rows, (std::vector<int>{1, 2})) << c.what;
            EXPECT_EQ(found.groupStarts, (std::vector<std::size_t>{0})) << c.what;
        } else {
            EXPECT_TRUE(found.rows.empty()) << c.what;
            EXPECT_TRUE(found.groupStarts.empty()) << c.what;
        }
    }
}

// Groups come in the order of their first rows, whatever the order of their
// later rows; inside a group the rows are ascending. Films there once and
// blank rows are left out.
TEST(FilmRepeatsTest, GroupsInTheOrderOfTheirFirstRows) {
    const std::string a = Cp(u"Солярис"), b = Cp(u"Сталкер"), c = Cp(u"Зеркало");
    const std::string one = Cp(u"Андрей Рублёв");
    const table::FilmTable t = Films({
        {a, "1972"},                // 1
        {b, "1979"},                // 2
        {one, "1966"},              // 3
        {"", ""},                   // 4
        {c, "1974"},                // 5
        {Cp(u"СТАЛКЕР"), "1979"},   // 6
        {"", ""},                   // 7
        {Cp(u"солярис "), "1972"},  // 8
        {a, "2002"},                // 9
        {c, "1974"},                // 10
        {b, " 1979"},               // 11
        {Cp(u" Солярис"), "1972"},  // 12
    });
    const table::FilmRepeats found = table::FindRepeats(t);
    EXPECT_EQ(found.rows, (std::vector<int>{1, 8, 12, 2, 6, 11, 5, 10}));
    EXPECT_EQ(found.groupStarts, (std::vector<std::size_t>{0, 3, 6}));
    EXPECT_EQ(found.Groups(), 3u);
    EXPECT_EQ(found.Films(), 8u);
}

// Keys whose hashes meet are compared byte for byte: with a hash that is the
// same for every key, or the same for keys of one length, the groups are
// still those of the titles and years.
TEST(FilmRepeatsTest, KeysWithTheSameHashAreToldApart) {
    const table::FilmTable t = Films({{"A", "1"},
                                      {"B", "1"},
                                      {"a", "1"},
                                      {"A", "2"},
                                      {"AB", "1"},
                                      {"b", " 1"},
                                      {"C", "3"},
                                      {"A ", "2"},
                                      {"ab", "1"}});
    const table::RepeatHash hashes[] = {
        [](std::string_view) -> std::uint64_t { return 42; },
        [](std::string_view key) -> std::uint64_t { return key.size(); },
    };
    for (const table::RepeatHash hash : hashes) {
        const table::FilmRepeats found = table::FindRepeats(t, hash);
        EXPECT_EQ(found.rows, (std::vector<int>{1, 3, 2, 6, 4, 8, 5, 9}));
        EXPECT_EQ(found.groupStarts, (std::vector<std::size_t>{0, 2, 4, 6}));
    }
}

// Two films under one hash whose rows differ in one field only, or whose
// titles and years hold the same bytes split otherwise, are two films: each
// is compared with its group's first film field by field, even where no other
// film of the list differs.
TEST(FilmRepeatsTest, FilmsUnderOneHashDifferingInOneFieldAreTwo) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> films;
    } cases[] = {
        {"the year alone differs", {{"A", "1"}, {"A", "2"}, {"A", "1"}}},
        {"the title alone differs", {{"A", "1"}, {"B", "1"}, {"A", "1"}}},
        {"the same bytes split otherwise", {{"AB", "1"}, {"A", "B1"}, {"AB", "1"}}},
        {"a longer year", {{"A", "1"}, {"A", "12"}, {"A", "1"}}},
    };
    for (const auto& c : cases) {
        const table::FilmRepeats found = table::FindRepeats(
            Films(c.films), [](std::string_view) -> std::uint64_t { return 42; });
        EXPECT_EQ(found.rows, (std::vector<int>{1, 3})) << c.what;
        EXPECT_EQ(found.groupStarts, (std::vector<std::size_t>{0})) << c.what;
    }
}

TEST(FilmRepeatsTest, NoneInAListOfOneFilmOrOfDifferentFilms) {
    table::FilmTable empty;
    empty.Initialise();
    EXPECT_TRUE(table::FindRepeats(empty).rows.empty());
    const table::FilmTable t = Films({{"A", "1"}, {"B", "1"}, {"A", "2"}, {"B", "2"}});
    EXPECT_TRUE(table::FindRepeats(t).rows.empty());
    EXPECT_TRUE(table::FindRepeats(t).groupStarts.empty());
}

// The plain way: each title and year folded, cut into words at any space,
// the words joined again; then every key's rows, the groups ordered by
// their first rows.
std::string PlainKey(const std::string& title, const std::string& year) {
    auto words = [](std::string s) {
        for (char& ch : s) {
            if (ch == '\t' || ch == '\xA0') ch = ' ';
        }
        std::istringstream in(table::FoldCp1251(s));
        std::string word, joined;
        while (in >> word) joined += (joined.empty() ? "" : " ") + word;
        return joined;
    };
    const std::string t = words(title);
    return t.empty() ? std::string() : t + "|" + words(year);
}

table::FilmRepeats PlainRepeats(const table::FilmTable& t) {
    std::map<std::string, std::vector<int>> byKey;
    for (int r = 1; r < t.RowCount(); ++r) {
        const std::string key = PlainKey(std::string(t.Cells(1, r)), std::string(t.Cells(3, r)));
        if (!key.empty()) byKey[key].push_back(r);
    }
    std::map<int, const std::vector<int>*> byFirst;
    for (const auto& [key, rows] : byKey) {
        if (rows.size() > 1) byFirst[rows.front()] = &rows;
    }
    table::FilmRepeats out;
    for (const auto& [first, rows] : byFirst) {
        out.groupStarts.push_back(out.rows.size());
        out.rows.insert(out.rows.end(), rows->begin(), rows->end());
    }
    return out;
}

class FilmRepeatsListTest : public tabletest::TempDirTest {};

// A generated list, loaded from its file (rows kept as their lines), with
// some of its films written again as a user would type them: other case,
// "е" for "ё", spaces around and inside, the year or the title cleared.
TEST_F(FilmRepeatsListTest, FindsTheGroupsAPlainReadingFinds) {
    constexpr std::size_t kFilms = 40000;
    testsupport::WriteBytes(dir_ / "films.fff", testsupport::GeneratedFilmList(kFilms));
    table::FilmTable t;
    t.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(PathOf("films.fff"), t));
    const auto& fold = table::Cp1251FoldTable();
    for (int r = 7; r < int(kFilms); r += 97) {
        const int from = (r * 31) % int(kFilms) + 1;
        std::string title(t.Cells(1, from));
        std::string year(t.Cells(3, from));
        switch (r % 6) {
            case 0:
                for (char& ch : title) ch = char(fold[static_cast<unsigned char>(ch)]);
                break;
            case 1:
                title = "  " + title + "\t";
                break;
            case 2:
                if (const auto space = title.find(' '); space != std::string::npos) {
                    title.insert(space, "  \xA0");
                }
                break;
            case 3:
                year.clear();
                break;
            case 4:
                title.clear();
                break;
            default:
                year = " " + year;
                break;
        }
        t.SetCells(1, r, title);
        t.SetCells(3, r, year);
    }
    const table::FilmRepeats plain = PlainRepeats(t);
    ASSERT_GT(plain.groupStarts.size(), 100u) << "the list should hold repeats to find";
    const table::FilmRepeats found = table::FindRepeats(t);
    EXPECT_EQ(found.rows, plain.rows);
    EXPECT_EQ(found.groupStarts, plain.groupStarts);
}

}  // namespace

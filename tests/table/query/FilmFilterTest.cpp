// Showing only matching rows: the rows a filter keeps are exactly those a
// plain search over their fields finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "FilmListGenerator.h"
#include "TempDir.h"
#include "file/FilmFile.h"
#include "query/FilmFilter.h"
#include "text/Cp1251.h"
#include "text/Cp1251Fold.h"

namespace {

table::FilmTable Generated(std::size_t films) {
    const std::string bytes = testsupport::GeneratedFilmList(films);
    table::FilmTable t;
    t.Initialise();
    t.SetRowCount(static_cast<int>(films) + 1);
    std::size_t at = 0;
    for (std::size_t r = 1; r <= films; ++r) {
        for (int c = 1; c <= 6; ++c) {
            const std::size_t end = bytes.find("\r\n", at);
            t.SetCells(c, static_cast<int>(r), std::string_view(bytes).substr(at, end - at));
            at = end + 2;
        }
    }
    return t;
}

// The plain way: fold both, look in every field.
std::vector<int> PlainSearch(const table::FilmTable& t, const std::string& query, bool exact) {
    std::vector<int> rows;
    const std::string q = exact ? query : table::FoldCp1251(query);
    for (int r = 1; r < t.RowCount(); ++r) {
        for (int c = 1; c <= 6; ++c) {
            const std::string field =
                exact ? std::string(t.Cells(c, r)) : table::FoldCp1251(t.Cells(c, r));
            if (field.find(q) != std::string::npos) {
                rows.push_back(r);
                break;
            }
        }
    }
    return rows;
}

// Rows typed or pasted field by field, and rows loaded from a file (each
// kept as its lines, searched whole), some of them edited since.
class FilmFilterLoadedTest : public tabletest::TempDirTest {};

TEST_F(FilmFilterLoadedTest, KeepsExactlyTheRowsAPlainSearchFinds) {
    const table::FilmTable typed = Generated(3000);
    testsupport::WriteBytes(dir_ / "films.fff", testsupport::GeneratedFilmList(3000));
    table::FilmTable loaded;
    loaded.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(PathOf("films.fff"), loaded));
    for (const int r : {1, 2, 1500, 3000}) loaded.SetCells(3, r, "ёжик драма");
    for (const table::FilmTable* t : {&typed, static_cast<const table::FilmTable*>(&loaded)}) {
        for (const std::u16string query :
             {u"а", u"ДРАМА", u"19", u"ёж", u"ов ", u"Тарк", u"zz", u"ик др", u"еж", u"темн",
              u"ЗВЕЗДН", u"полет", u"Ё", u"её"}) {
            for (const bool exact : {false, true}) {
                const table::FilmFind find(query, exact);
                const std::string bytes = table::EncodeCp1251(query).value();
                EXPECT_EQ(table::MatchingRows(*t, find), PlainSearch(*t, bytes, exact))
                    << (t == &typed ? "typed" : "loaded") << ", query of " << query.size()
                    << " characters, exact " << exact;
            }
        }
    }
}

// The rows of `among` (every data row without it), in its order, with a field
// that `find` matches: one thread, one row after another.
std::vector<int> OneRowAtATime(const table::FilmTable& t, const table::FilmFind& find,
                               const std::optional<std::vector<int>>& among) {
    std::vector<int> rows;
    std::vector<int> all;
    if (!among) {
        for (int r = 1; r < t.RowCount(); ++r) all.push_back(r);
    }
    table::FilmTable::Fields fields;
    for (const int r : among ? *among : all) {
        t.RowFields(r, fields);
        if (std::any_of(fields.begin(), fields.end(),
                        [&](std::string_view f) { return find.Matches(f); })) {
            rows.push_back(r);
        }
    }
    return rows;
}

// Searched in parts on several threads, in slices or at once, a filter keeps
// the rows one thread searching row after row keeps, in the same order: each
// part's rows whole, the parts joined as they come.
TEST_F(FilmFilterLoadedTest, PartsOnThreadsKeepTheRowsOfOneThread) {
    constexpr int kFilms = 5000;
    testsupport::WriteBytes(dir_ / "films.fff", testsupport::GeneratedFilmList(kFilms));
    table::FilmTable t;
    t.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(PathOf("films.fff"), t));
    // Latin text in rows edited since the load, searched field by field.
    for (int r = 3; r <= kFilms; r += 7) t.SetCells(r % 2 ? 2 : 5, r, "Film Noir STAR");
    std::vector<int> mixed;  // every row once, out of order, and a few twice
    for (int k = 0; k < kFilms; ++k) mixed.push_back(k * 2887 % kFilms + 1);
    mixed.insert(mixed.end(), {kFilms, 1, kFilms / 2, kFilms / 2});
    const std::vector<int> holdingOv = OneRowAtATime(t, table::FilmFind(u"ов", false), {});

    struct Case {
        const char* what;
        std::u16string query;
        bool exact;
        std::optional<std::vector<int>> among;
        // 0: some rows but not all kept; 1: none; 2: every row searched.
        int kept = 0;
    };
    const std::vector<Case> cases{
        {"Cyrillic, any case", u"ОВ", false, {}},
        {"Cyrillic, exact case", u"ов", true, {}},
        {"Cyrillic, е for ё", u"еж", false, {}},
        {"Latin, any case", u"star", false, {}},
        {"Latin, exact case", u"STAR", true, {}},
        {"Latin, exact case, among", u"Noir", true, mixed},
        {"Cyrillic among rows out of order", u"а", false, mixed},
        {"longer query among what the shorter kept", u"ов ю", false, holdingOv},
        {"every row kept", u"ов", false, holdingOv, 2},
        {"no row kept", u"zzq", false, {}, 1},
        {"no row kept among", u"star", true, mixed, 1},
        {"among none", u"а", false, std::vector<int>{}, 1},
    };
    for (const Case& c : cases) {
        const table::FilmFind find(c.query, c.exact);
        const std::vector<int> expected = OneRowAtATime(t, find, c.among);
        const std::size_t searched = c.among ? c.among->size() : std::size_t(kFilms);
        if (c.kept == 1) {
            ASSERT_TRUE(expected.empty()) << c.what;
        } else if (c.kept == 2) {
            ASSERT_EQ(expected.size(), searched) << c.what;
        } else {
            ASSERT_TRUE(!expected.empty() && expected.size() < searched) << c.what;
        }
        for (const int most : {1, 2, 8}) {
            for (const std::size_t rowsAPart :
                 {std::size_t(1), std::size_t(97), std::size_t(1500), table::kFilterRowsAPart}) {
                const std::string at = std::string(c.what) + ", up to " + std::to_string(most) +
                                       " threads, " + std::to_string(rowsAPart) + " rows a part";
                EXPECT_EQ(c.among ? table::MatchingRowsAmong(t, find, *c.among, most, rowsAPart)
                                  : table::MatchingRows(t, find, most, rowsAPart),
                          expected)
                    << at;
                for (const std::size_t slice :
                     {std::size_t(1), std::size_t(333), std::size_t(2049), std::size_t(32768)}) {
                    if (slice == 1 && rowsAPart != 1) continue;
                    std::optional<table::FilterScan> scan;
                    if (c.among) {
                        scan.emplace(t, find, *c.among, most, rowsAPart);
                    } else {
                        scan.emplace(t, find, most, rowsAPart);
                    }
                    std::vector<int> rows;
                    bool done = false;
                    while (!done) {
                        done = scan->Step(slice);
                        const std::vector<int> part = scan->Take();
                        rows.insert(rows.end(), part.begin(), part.end());
                    }
                    EXPECT_EQ(rows, expected) << at << ", slices of " << slice;
                }
            }
        }
    }
}

// A longer query searched among the rows a shorter one kept, and a scan in
// slices of any size (one row, a part of a chunk, more than a chunk), keep
// the rows a plain search keeps; a row given twice or out of order is kept
// as given.
TEST(FilmFilterTest, NarrowingAndSlicesKeepTheSameRows) {
    const table::FilmTable t = Generated(5000);
    const table::FilmFind shorter(u"ов", false), longer(u"ов ю", false);
    const std::vector<int> wide = table::MatchingRows(t, shorter);
    const std::vector<int> narrow = PlainSearch(t, table::EncodeCp1251(u"ов ю").value(), false);
    ASSERT_GT(wide.size(), narrow.size());
    ASSERT_FALSE(narrow.empty());
    EXPECT_EQ(table::MatchingRowsAmong(t, longer, wide), narrow);
    for (const std::size_t slice : {std::size_t(1), std::size_t(7), std::size_t(2047),
                                    std::size_t(2049), std::size_t(100000)}) {
        table::FilterScan scan(t, longer);
        std::vector<int> rows;
        std::size_t steps = 0;
        while (!scan.Step(slice)) {
            const std::vector<int> part = scan.Take();
            rows.insert(rows.end(), part.begin(), part.end());
            ++steps;
        }
        const std::vector<int> last = scan.Take();
        rows.insert(rows.end(), last.begin(), last.end());
        EXPECT_EQ(rows, narrow) << "slices of " << slice;
        EXPECT_EQ(steps, (5000 + slice - 1) / slice - 1) << "slices of " << slice;
    }
    const int a = narrow.front(), b = narrow.back();
    const std::vector<int> given{b, 1, a, a, 2};
    std::vector<int> expected;
    for (const int r : given) {
        if (std::binary_search(narrow.begin(), narrow.end(), r)) expected.push_back(r);
    }
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(table::MatchingRowsAmong(t, longer, given), expected);
}

TEST(FilmFilterTest, NothingForAQueryThatCannotMatch) {
    const table::FilmTable t = Generated(10);
    EXPECT_TRUE(table::MatchingRows(t, table::FilmFind(u"", false)).empty());
    EXPECT_TRUE(table::MatchingRows(t, table::FilmFind(u"😀", false)).empty());
    // A row is searched in one pass over its lines, but no field holds a
    // line end: a query with one, even one that runs from a field into the
    // next ("детектив", CR LF, "1943"), matches nothing.
    for (const std::u16string query : {u"\r\n", u"\n", u"детектив\r\n1943"}) {
        EXPECT_TRUE(table::MatchingRows(t, table::FilmFind(query, false)).empty())
            << query.size() << " characters";
    }
}

}  // namespace

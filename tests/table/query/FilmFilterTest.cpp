// Showing only matching rows: the rows a filter keeps are exactly those a
// plain search over their fields finds.
#include <gtest/gtest.h>

#include <algorithm>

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

// Showing only matching rows: the rows a filter keeps are exactly those a
// plain search over their fields finds.
#include <gtest/gtest.h>

#include "Cp1251.h"
#include "Cp1251Fold.h"
#include "FilmFilter.h"
#include "FilmListGenerator.h"

namespace {

// Cuts the list into cells without the loader, relying on six fields per film, each ended by CR
// LF.
table::FilmTable Generated(std::size_t films) {
    const std::string bytes = testsupport::GeneratedFilmList(films);
    table::FilmTable t;
    t.Initialise();
    // One row more than there are films, because row 0 is the header.
    t.SetRowCount(static_cast<int>(films) + 1);
    std::size_t at = 0;
    for (std::size_t r = 1; r <= films; ++r) {
        for (int c = 1; c <= 6; ++c) {
            const std::size_t end = bytes.find("\r\n", at);
            t.SetCells(c, static_cast<int>(r), std::string_view(bytes).substr(at, end - at));
            // Steps over CR and LF: a two-byte field at 0 ends at 2 and the next one starts at 4.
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
                // One hit is enough; going on would list a row once for each matching field.
                break;
            }
        }
    }
    return rows;
}

TEST(FilmFilterTest, KeepsExactlyTheRowsAPlainSearchFinds) {
    const table::FilmTable t = Generated(3000);
    for (const std::u16string query : {u"а", u"ДРАМА", u"19", u"ёж", u"ов ", u"Тарк", u"zz"}) {
        for (const bool exact : {false, true}) {
            const table::FilmFind find(query, exact);
            const std::string bytes = table::EncodeCp1251(query).value();
            EXPECT_EQ(table::MatchingRows(t, find), PlainSearch(t, bytes, exact))
                << "query of " << query.size() << " characters, exact " << exact;
        }
    }
}

TEST(FilmFilterTest, NothingForAQueryThatCannotMatch) {
    const table::FilmTable t = Generated(10);
    // PlainSearch cannot judge these two: an empty string is found in every field, so it would
    // list all rows, and the emoji has no Windows-1251 bytes to search for.
    EXPECT_TRUE(table::MatchingRows(t, table::FilmFind(u"", false)).empty());
    EXPECT_TRUE(table::MatchingRows(t, table::FilmFind(u"😀", false)).empty());
}

}  // namespace

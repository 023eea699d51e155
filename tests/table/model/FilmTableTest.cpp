/*
 * Exercises the film table through its public calls, where row 0 holds the headings, column 0 the
 * row numbers and columns 1 to 6 the film fields. Most tests call Initialise, change the table by
 * typing, loading, adding rows, resizing or resetting, and read the result back with Cells.
 * RowCount includes the heading row, so five films give 6. The refill tests run over both typed
 * and loaded rows, since text from either source must not reappear in reused rows. The last group
 * lowers the row limit to reach it with a few rows.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"

namespace {

using table::FilmTable;

// Header texts in Windows-1251, written out byte by byte so that the test
// does not share the table's own constants.
const std::vector<std::string> kHeaderBytes = {
    "\xB9",                              // №
    "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5",  // Название
    "\xC6\xE0\xED\xF0",                  // Жанр
    "\xC3\xEE\xE4",                      // Год
    "\xC2\xF0\xE5\xEC\xFF",              // Время
    "\xD0\xE5\xE6\xE8\xF1\xF1\xE5\xF0",  // Режиссер
    "\xCE\xF6\xE5\xED\xEA\xE0",          // Оценка
};

// Starts at column 1 because column 0 holds the number. Cells also returns an empty text for a row
// that does not exist, so the row's presence has to be established by another check, such as
// RowCount or its number.
void ExpectFieldsEmpty(const FilmTable& t, int row) {
    for (int c = 1; c < FilmTable::kColCount; ++c) {
        EXPECT_EQ(t.Cells(c, row), "") << "col " << c << " row " << row;
    }
}

void ExpectHeaders(const FilmTable& t) {
    for (int c = 0; c < FilmTable::kColCount; ++c) {
        EXPECT_EQ(t.Cells(c, 0), kHeaderBytes[static_cast<std::size_t>(c)]) << "col " << c;
    }
}

// Describes the table both after Initialise and after Reset: the heading row plus one empty data
// row numbered 1. The headings themselves are left to ExpectHeaders.
void ExpectInitialState(const FilmTable& t) {
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.ColCount(), 7);
    EXPECT_EQ(t.Cells(0, 1), "1");
    ExpectFieldsEmpty(t, 1);
}

// Five rows, each field a distinct text, the way the user would type them in.
void FillFiveRowsByHand(FilmTable& t) {
    t.Initialise();
    // Initialise already leaves row 1, so four more make five data rows and a RowCount of 6.
    for (int i = 0; i < 4; ++i) t.AddRow();
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c < FilmTable::kColCount; ++c) {
            t.SetCells(c, r, "film" + std::to_string(r) + "-" + std::to_string(c));
        }
    }
}

// Five rows loaded from a file, with one field edited afterwards.
void FillFiveRowsByLoad(FilmTable& t) {
    t.Initialise();
    std::string bytes;
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c < FilmTable::kColCount; ++c) {
            // A record is six lines, one per field, so this builds 30 lines. The number column is
            // not part of the file.
            bytes += "loaded" + std::to_string(r) + "-" + std::to_string(c) + "\r\n";
        }
    }
    table::LoadFilmBytes(bytes, t);
    // Leaves row 4 holding both loaded and edited text, so the tests that use this filler meet the
    // two kinds side by side.
    t.SetCells(3, 4, "edited");
}

// Without Initialise the two rows exist, but even the headings and the first number are blank.
TEST(FilmTableTest, FreshTableHasTwoEmptyRows) {
    const FilmTable t;
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.ColCount(), 7);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 7; ++c) EXPECT_EQ(t.Cells(c, r), "") << c << "," << r;
    }
}

TEST(FilmTableTest, InitialiseWritesHeadersAndFirstNumber) {
    FilmTable t;
    t.Initialise();
    ExpectHeaders(t);
    for (int c = 0; c < FilmTable::kColCount; ++c) {
        EXPECT_EQ(FilmTable::HeaderText(c), kHeaderBytes[static_cast<std::size_t>(c)]);
    }
    ExpectInitialState(t);
}

TEST(FilmTableTest, AddRowNumbersNewRowsWithEmptyFields) {
    FilmTable t;
    t.Initialise();
    for (int i = 0; i < 3; ++i) t.AddRow();
    ASSERT_EQ(t.RowCount(), 5);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(t.Cells(0, r), std::to_string(r));
        ExpectFieldsEmpty(t, r);
    }
}

TEST(FilmTableTest, AddRowKeepsNumberingPastAThousandRows) {
    // Numbers are made in blocks; the block edges are where a slip would show.
    FilmTable t;
    t.Initialise();
    for (int i = 0; i < 2100; ++i) t.AddRow();
    // Row 1 plus 2100 added rows ends at 2101. The chosen rows lie on both sides of a change in
    // digit count (9 and 10, 99 and 100) and around 1024 and 2048.
    for (int r : {1, 9, 10, 99, 100, 1023, 1024, 1025, 2047, 2048, 2101}) {
        EXPECT_EQ(t.Cells(0, r), std::to_string(r));
    }
}

// With a single data row there is nothing to drop, so Reset has to empty the fields in place.
TEST(FilmTableTest, ResetOfOnlyRowEmptiesItAndKeepsNumber) {
    FilmTable t;
    t.Initialise();
    for (int c = 1; c < 7; ++c) t.SetCells(c, 1, "x");
    t.Reset();
    ExpectInitialState(t);
    ExpectHeaders(t);
}

// How a table got its five rows before it is reset or cut down.
using Filler = void (*)(FilmTable&);

// The pair is the test's name suffix and the filler. The filler calls Initialise itself, so each
// test can start from a bare table.
class FilmTableRefillTest : public ::testing::TestWithParam<std::pair<const char*, Filler>> {};

TEST_P(FilmTableRefillTest, ResetGivesInitialStateAndNoOldTextReappears) {
    FilmTable t;
    GetParam().second(t);
    ASSERT_EQ(t.RowCount(), 6);
    t.Reset();
    ExpectInitialState(t);
    ExpectHeaders(t);
    // These rows take the indexes 2 to 5 that held text before the reset, which is where old text
    // would show up.
    for (int i = 0; i < 4; ++i) t.AddRow();
    ASSERT_EQ(t.RowCount(), 6);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(t.Cells(0, r), std::to_string(r));
        ExpectFieldsEmpty(t, r);
    }
}

TEST_P(FilmTableRefillTest, ShrinkThenGrowGivesEmptyRows) {
    FilmTable t;
    GetParam().second(t);
    // Copied into a string because Cells returns a view, and the comparison must not depend on
    // that view lasting through the resizing.
    const std::string keptTitle(t.Cells(1, 1));
    t.SetRowCount(2);
    t.SetRowCount(6);
    ASSERT_EQ(t.RowCount(), 6);
    EXPECT_EQ(t.Cells(1, 1), keptTitle);
    for (int r = 2; r <= 5; ++r) {
        EXPECT_EQ(t.Cells(0, r), "") << "a grown row has no number yet";
        ExpectFieldsEmpty(t, r);
    }
    // AddRow numbers a row by its index, not by counting on from the row above: rows 2 to 5 have
    // no number here, yet the new row gets "6".
    t.AddRow();
    EXPECT_EQ(t.Cells(0, 6), "6");
    ExpectFieldsEmpty(t, 6);
}

TEST_P(FilmTableRefillTest, ShrinkThenAddRowGivesEmptyRow) {
    FilmTable t;
    GetParam().second(t);
    // Keeps the heading and rows 1 and 2. The next AddRow therefore reuses index 3, which held
    // text until now.
    t.SetRowCount(3);
    t.AddRow();
    ASSERT_EQ(t.RowCount(), 4);
    EXPECT_EQ(t.Cells(0, 3), "3");
    ExpectFieldsEmpty(t, 3);
    EXPECT_NE(t.Cells(1, 2), "") << "row 2 was kept";
}

TEST_P(FilmTableRefillTest, ResetThenLoadShowsOnlyNewText) {
    FilmTable t;
    GetParam().second(t);
    t.Reset();
    // Two lines instead of six still make a record; its four remaining fields read as empty.
    table::LoadFilmBytes("a\r\nb\r\n", t);
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Cells(1, 1), "a");
    EXPECT_EQ(t.Cells(2, 1), "b");
    for (int c = 3; c < 7; ++c) EXPECT_EQ(t.Cells(c, 1), "");
    t.AddRow();
    ExpectFieldsEmpty(t, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fillers, FilmTableRefillTest,
    ::testing::Values(std::pair<const char*, Filler>{"ByHand", FillFiveRowsByHand},
                      std::pair<const char*, Filler>{"ByLoad", FillFiveRowsByLoad}),
    [](const auto& info) { return std::string(info.param.first); });

TEST(FilmTableTest, EditingALoadedFieldLeavesItsNeighboursAlone) {
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes("t\r\ng\r\ny\r\nm\r\nd\r\nr\r\n", t);
    // The new text is longer than the one loaded byte, so writing it over the loaded bytes would
    // run into the next fields.
    t.SetCells(3, 1, "1999-longer-than-before");
    // An emptied field must read as empty and not fall back to the loaded "d".
    t.SetCells(5, 1, "");
    EXPECT_EQ(t.Cells(1, 1), "t");
    EXPECT_EQ(t.Cells(2, 1), "g");
    EXPECT_EQ(t.Cells(3, 1), "1999-longer-than-before");
    EXPECT_EQ(t.Cells(4, 1), "m");
    EXPECT_EQ(t.Cells(5, 1), "");
    EXPECT_EQ(t.Cells(6, 1), "r");
    // Writing back the loaded text must give the loaded text, not a stale edit.
    t.SetCells(3, 1, "y");
    EXPECT_EQ(t.Cells(3, 1), "y");
}

// A long cell's editor works on the cell's bytes where they lie; writing
// other cells and adding rows must leave them in place and unchanged. A long
// field is not even copied when its row changes.
TEST(FilmTableTest, FilmFieldViewOutlivesEditsOfOtherCellsAndAddedRows) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited cell" : "loaded cell");
        FilmTable t;
        FillFiveRowsByLoad(t);
        if (edited) t.SetCells(2, 3, std::string(10000, 'e'));
        const std::string_view view = t.Cells(2, 3);
        // A separate copy is needed, since comparing the view with itself would pass even if its
        // bytes had changed.
        const std::string before(view);
        for (int r = 1; r <= 5; ++r) {
            for (int c = 0; c < FilmTable::kColCount; ++c) {
                if (c != 2 || r != 3) t.SetCells(c, r, "other" + std::to_string(c * 10 + r));
            }
        }
        t.SetCells(1, 0, "heading");
        // Growth one row at a time, then by 100000 at once, gives row storage ample cause to move
        // while the view is held.
        for (int i = 0; i < 5000; ++i) t.AddRow();
        t.SetRowCount(t.RowCount() + 100000);
        t.SetCells(4, 4000, "far away");
        // The address is compared for the 10000-byte field alone. For the short loaded field the
        // test asks just that the old view stays readable and the text stays equal.
        if (edited) {
            EXPECT_EQ(t.Cells(2, 3).data(), view.data());
        }
        EXPECT_EQ(t.Cells(2, 3), before);
        EXPECT_EQ(std::string(view), before);
    }
}

TEST(FilmTableTest, NumberCellCanBeRewrittenAndRestored) {
    FilmTable t;
    t.Initialise();
    t.AddRow();
    t.SetCells(0, 2, "x");
    EXPECT_EQ(t.Cells(0, 2), "x");
    // An emptied number cell must stay empty rather than show its row index again.
    t.SetCells(0, 2, "");
    EXPECT_EQ(t.Cells(0, 2), "");
    t.SetCells(0, 2, "2");
    EXPECT_EQ(t.Cells(0, 2), "2");
}

struct CleanCase {
    const char* name;
    std::string in;
    std::string out;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of its raw
// bytes.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class SetCellsCleanTest : public ::testing::TestWithParam<CleanCase> {};

// SetCells removes the forbidden bytes and keeps the rest, so "a\rb" is stored as "ab".
// CellEditStep differs: it refuses such a text whole.
TEST_P(SetCellsCleanTest, DropsLineBreaksAndCtrlZ) {
    FilmTable t;
    t.Initialise();
    // A header cell, a number cell and a film field all take the same rule.
    for (const auto& [col, row] : {std::pair{2, 0}, std::pair{0, 1}, std::pair{4, 1}}) {
        t.SetCells(col, row, GetParam().in);
        EXPECT_EQ(t.Cells(col, row), GetParam().out) << "cell " << col << "," << row;
    }
}

// The NUL case passes its length of 3, because a string built from the bare literal would end at
// the NUL. Bytes 0x19 and 0x1B sit on either side of Ctrl+Z and must survive.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetCellsCleanTest,
    ::testing::Values(CleanCase{"Plain", "Matrix", "Matrix"}, CleanCase{"Cr", "a\rb", "ab"},
                      CleanCase{"Lf", "a\nb", "ab"}, CleanCase{"CrLfAtEnd", "title\r\n", "title"},
                      CleanCase{"CtrlZ", "x\x1Ay", "xy"},
                      CleanCase{"OnlyForbidden", "\r\n\x1A\r\x1A\n", ""},
                      CleanCase{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)},
                      CleanCase{"HighBytesKept", "\xC0\xFF\x98\x1B\x19", "\xC0\xFF\x98\x1B\x19"}),
    [](const auto& info) { return std::string(info.param.name); });

class OutOfRangeTest : public ::testing::TestWithParam<std::pair<int, int>> {};

// Writing outside the table throws while reading there gives an empty text, and the failed write
// must not add rows.
TEST_P(OutOfRangeTest, SetCellsThrowsAndCellsReadsEmpty) {
    FilmTable t;
    t.Initialise();
    t.AddRow();  // rows 0..2
    const auto [col, row] = GetParam();
    EXPECT_THROW(t.SetCells(col, row, "x"), std::out_of_range);
    EXPECT_EQ(t.Cells(col, row), "");
    EXPECT_EQ(t.RowCount(), 3);
}

// Each pair is column, then row. Row 3 is the first past the end, and the INT_MIN and INT_MAX
// pairs would expose a bounds check that overflows.
INSTANTIATE_TEST_SUITE_P(Cells, OutOfRangeTest,
                         ::testing::Values(std::pair{-1, 1}, std::pair{7, 1}, std::pair{0, -1},
                                           std::pair{1, 3}, std::pair{6, 3}, std::pair{0, 1000},
                                           std::pair{INT_MAX, 0}, std::pair{INT_MIN, 0},
                                           std::pair{1, INT_MAX}, std::pair{1, INT_MIN}));

TEST(FilmTableTest, EdgesOfTheTableAreInRange) {
    FilmTable t;
    // AddRow works without Initialise too: the fresh table's two rows become three, making column
    // 6, row 2 the last valid cell.
    t.AddRow();
    EXPECT_NO_THROW(t.SetCells(6, 2, "last"));
    EXPECT_NO_THROW(t.SetCells(0, 0, "first"));
    EXPECT_EQ(t.Cells(6, 2), "last");
    EXPECT_EQ(t.Cells(0, 0), "first");
}

class SetRowCountLowTest : public ::testing::TestWithParam<int> {};

// A count below 2 is raised, not refused, so the heading and row 1 survive with their text while
// row 2 goes.
TEST_P(SetRowCountLowTest, IsRaisedToTwo) {
    FilmTable t;
    t.Initialise();
    t.AddRow();
    t.AddRow();
    t.SetCells(1, 1, "kept");
    t.SetCells(1, 2, "dropped");
    t.SetRowCount(GetParam());
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Cells(0, 1), "1");
    EXPECT_EQ(t.Cells(1, 1), "kept");
    EXPECT_EQ(t.Cells(1, 2), "");
}

INSTANTIATE_TEST_SUITE_P(Values, SetRowCountLowTest, ::testing::Values(1, 0, -1, -100, INT_MIN));

TEST(FilmTableTest, EditedCellsOfDroppedRowsDoNotComeBack) {
    FilmTable t;
    t.Initialise();
    t.AddRow();
    t.AddRow();
    // Overwrites the number as well as a field, so the row made again at index 3 must get a fresh
    // "3" and not the old "x".
    t.SetCells(0, 3, "x");
    t.SetCells(2, 3, "gone");
    t.SetRowCount(3);
    t.AddRow();
    EXPECT_EQ(t.Cells(0, 3), "3");
    EXPECT_EQ(t.Cells(2, 3), "");
}

}  // namespace

namespace {

// The grid draws each data row this many pixels high (the table window's
// layout) and adds the heights up in an int.
constexpr long long kGridRowPixels = 24;

TEST(FilmTableRowLimitTest, RealLimitFitsTheGridsPixelCount) {
    // The extra 24 pixels are the heading row. The long long factor keeps the product from
    // overflowing; the largest limit that passes is 89478484, giving 2147483640 pixels.
    EXPECT_LE(FilmTable::kMaxDataRows * kGridRowPixels + kGridRowPixels, INT_MAX);
    // A limit far below the overflow would refuse lists the grid can show.
    EXPECT_GE(FilmTable::kMaxDataRows, 10'000'000);
    EXPECT_EQ(FilmTable().MaxDataRows(), FilmTable::kMaxDataRows);
}

TEST(FilmTableRowLimitTest, AddRowAndSetRowCountStopAtTheLimit) {
    FilmTable t;
    t.Initialise();
    // The limit counts data rows without the heading, so 3 allows a RowCount of 4. At the limit
    // AddRow returns false, whereas SetRowCount throws for a larger count.
    t.LowerRowLimit(3);
    EXPECT_TRUE(t.AddRow());
    EXPECT_TRUE(t.AddRow());
    EXPECT_EQ(t.RowCount(), 4);
    EXPECT_FALSE(t.AddRow()) << "a row beyond the limit was added";
    EXPECT_EQ(t.RowCount(), 4);
    EXPECT_EQ(t.Cells(0, 3), "3");
    EXPECT_THROW(t.SetRowCount(5), std::length_error);
    EXPECT_EQ(t.RowCount(), 4);
    t.SetRowCount(4);
    EXPECT_EQ(t.RowCount(), 4);
    // Reset keeps the limit.
    t.Reset();
    t.AddRow();
    t.AddRow();
    EXPECT_FALSE(t.AddRow());
}

TEST(FilmTableRowLimitTest, LoadingStopsAtTheLimitKeepingTheRowsBefore) {
    FilmTable t;
    t.Initialise();
    t.LowerRowLimit(2);
    // Lines a to f fill record 1, and g with five blank lines fills record 2. The h would open a
    // third record, so the load throws there and keeps the first two.
    EXPECT_THROW(table::LoadFilmBytes("a\nb\nc\nd\ne\nf\ng\n\n\n\n\n\nh\n", t), std::length_error);
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.Cells(1, 1), "a");
    EXPECT_EQ(t.Cells(1, 2), "g");
    EXPECT_EQ(t.Cells(0, 2), "2");
    // Exactly as many records as the limit load completely.
    FilmTable full;
    full.Initialise();
    full.LowerRowLimit(2);
    // Seven lines make one full record and a second holding just g, which reaches the limit of 2
    // without passing it.
    table::LoadFilmBytes("a\nb\nc\nd\ne\nf\ng\n", full);
    EXPECT_EQ(full.RowCount(), 3);
}

}  // namespace

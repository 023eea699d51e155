// How the table keeps its rows: the loaded bytes as they stand, the rows it
// cannot describe compactly, written rows in the arena, and the states the
// history puts back. Each case checks what a reader sees, and the bytes a
// save writes, against what the rows should hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"
#include "query/FilmFind.h"

namespace {

using table::FilmTable;

std::string Lines(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) out += f + "\r\n";
    return out;
}

std::vector<std::string> Row(const FilmTable& t, int row) {
    std::vector<std::string> out;
    for (int c = 1; c < FilmTable::kColCount; ++c) out.emplace_back(t.Cells(c, row));
    return out;
}

FilmTable Loaded(const std::string& bytes) {
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    return t;
}

const std::vector<std::string> kFilm = {
    "\xD1\xEE\xEB\xFF\xF0\xE8\xF1", "drama", "1972", "169", "Tarkovsky", "5"};

struct RowCase {
    const char* name;
    std::string bytes;             // one row as the file holds it
    std::vector<std::string> row;  // what its six cells hold
    bool asLines;                  // whether RowLines hands the bytes on as they stand
};

class LoadedRowTest : public ::testing::TestWithParam<RowCase> {};

// Whatever way a row was kept, the cells and the saved bytes are the same;
// only rows already in the file's own form are handed on as they stand.
TEST_P(LoadedRowTest, CellsAndSavedBytes) {
    const RowCase& c = GetParam();
    // A plain row before and after, so that the odd row sits among others.
    const FilmTable t = Loaded(Lines(kFilm) + c.bytes + Lines(kFilm));
    ASSERT_EQ(t.RowCount(), 4);
    EXPECT_EQ(Row(t, 2), c.row);
    EXPECT_EQ(Row(t, 1), kFilm);
    EXPECT_EQ(Row(t, 3), kFilm);
    EXPECT_EQ(t.RowLines(1), Lines(kFilm));
    EXPECT_EQ(t.RowLines(2).data() != nullptr, c.asLines);
    if (c.asLines) {
        EXPECT_EQ(t.RowLines(2), c.bytes);
    }
    EXPECT_EQ(table::FilmFileBytes(t), Lines(kFilm) + Lines(c.row) + Lines(kFilm));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadedRowTest,
    ::testing::Values(
        RowCase{"Plain", Lines({"a", "", "c", "d", "e", "f"}), {"a", "", "c", "d", "e", "f"}, true},
        RowCase{"LfOnly", "a\nb\nc\nd\ne\nf\n", {"a", "b", "c", "d", "e", "f"}, false},
        RowCase{"LfOnlyLongField",
                "a\n" + std::string(300, 'b') + "\nc\nd\ne\nf\n",
                {"a", std::string(300, 'b'), "c", "d", "e", "f"},
                false},
        RowCase{"LfOnlyEmptyFields", "\n\n\n\n\nf\n", {"", "", "", "", "", "f"}, false},
        RowCase{"MixedEnds", "a\r\nb\nc\r\nd\ne\r\nf\n", {"a", "b", "c", "d", "e", "f"}, false},
        RowCase{"LoneCrDropped",
                "a\rb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n",
                {"ab", "c", "d", "e", "f", "g"},
                false},
        RowCase{"CtrlZCutsItsLine",
                "a\x1Ajunk\r\nb\r\nc\r\nd\r\ne\r\nf\r\n",
                {"a", "b", "c", "d", "e", "f"},
                false},
        RowCase{"Field254",
                Lines({std::string(254, 'x'), "b", "c", "d", "e", "f"}),
                {std::string(254, 'x'), "b", "c", "d", "e", "f"},
                true},
        RowCase{"Field255",
                Lines({"a", std::string(255, 'y'), "c", "d", "e", "f"}),
                {"a", std::string(255, 'y'), "c", "d", "e", "f"},
                false},
        RowCase{"Field100k",
                Lines({"a", "b", "c", "d", "e", std::string(100000, 'z')}),
                {"a", "b", "c", "d", "e", std::string(100000, 'z')},
                false}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows whose lines end with LF alone, a whole list of them as a Linux
// editor may leave it: written fields, a sort and a find work on them as
// on any, and a save gives the film file's CR LF.
TEST(FilmTableStorageTest, RowsEndedByLfAlone) {
    FilmTable t = Loaded("a1\nb1\nc1\nd1\ne1\nf1\na2\nb2\nc2\nd2\ne2\nf2\n");
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(Row(t, 2), (std::vector<std::string>{"a2", "b2", "c2", "d2", "e2", "f2"}));
    const auto found = table::FilmFind(u"e2", false).Next(t, 0, 1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->col, 5);
    EXPECT_EQ(found->row, 2);
    EXPECT_FALSE(table::FilmFind(u"e1f", false).Next(t, 0, 1).has_value())
        << "a match across a line end";
    const std::string_view kept = t.Cells(6, 1);
    t.SetCells(3, 1, "written");
    EXPECT_EQ(Row(t, 1), (std::vector<std::string>{"a1", "b1", "written", "d1", "e1", "f1"}));
    EXPECT_EQ(kept, "f1");
    t.SetCells(5, 2, std::string(400, 'L'));
    EXPECT_EQ(t.Cells(6, 2), "f2");
    t.ReorderRows({2, 1});
    EXPECT_EQ(table::FilmFileBytes(t),
              Lines({"a2", "b2", "c2", "d2", std::string(400, 'L'), "f2"}) +
                  Lines({"a1", "b1", "written", "d1", "e1", "f1"}));
}

// The file's last row may stop early: at the end of the bytes, with or
// without its last line end.
TEST(FilmTableStorageTest, LastRowCutShort) {
    for (const std::string& tail : {std::string("x\r\ny"), std::string("x\r\ny\r\n")}) {
        const FilmTable t = Loaded(Lines(kFilm) + tail);
        ASSERT_EQ(t.RowCount(), 3);
        EXPECT_EQ(Row(t, 2), (std::vector<std::string>{"x", "y", "", "", "", ""}));
        EXPECT_EQ(table::FilmFileBytes(t), Lines(kFilm) + Lines({"x", "y", "", "", "", ""}));
    }
}

// A written row is kept in the file's own form too, and a save hands it on
// as it stands; rows of a long field stay where they are when a short one
// beside it is written.
TEST(FilmTableStorageTest, WrittenRows) {
    FilmTable t = Loaded(Lines(kFilm) + Lines({"a", std::string(300, 'L'), "", "", "", ""}));
    t.SetCells(3, 1, "1975");
    EXPECT_EQ(t.RowLines(1), Lines({kFilm[0], kFilm[1], "1975", kFilm[3], kFilm[4], kFilm[5]}));
    const std::string_view longField = t.Cells(2, 2);
    t.SetCells(1, 2, "b");
    EXPECT_EQ(t.Cells(2, 2).data(), longField.data()) << "the long field was copied";
    EXPECT_EQ(t.RowLines(2).data(), nullptr);
    // The long field made short again: the row goes back to the file's form.
    t.SetCells(2, 2, "short");
    EXPECT_EQ(t.RowLines(2), Lines({"b", "short", "", "", "", ""}));
    // CR, LF and Ctrl+Z never reach a cell, however the row is kept.
    t.SetCells(4, 2, "1\r\n2\x1A");
    EXPECT_EQ(t.Cells(4, 2), "12");
    EXPECT_EQ(table::FilmFileBytes(t),
              Lines({kFilm[0], kFilm[1], "1975", kFilm[3], kFilm[4], kFilm[5]}) +
                  Lines({"b", "short", "", "12", "", ""}));
}

// Thousands of written rows fill many arena blocks; every row keeps its own
// bytes, and views of cells written first stay good.
TEST(FilmTableStorageTest, ManyWrittenRowsAcrossArenaBlocks) {
    FilmTable t;
    t.Initialise();
    constexpr int kRows = 20000;
    t.SetRowCount(kRows + 1);
    t.SetCells(1, 1, "first");
    const std::string_view first = t.Cells(1, 1);
    for (int r = 2; r <= kRows; ++r) {
        t.SetCells(1 + r % 6, r, "row " + std::to_string(r) + std::string(r % 200, '.'));
    }
    EXPECT_EQ(first, "first");
    for (int r = 2; r <= kRows; r += 997) {
        EXPECT_EQ(t.Cells(1 + r % 6, r), "row " + std::to_string(r) + std::string(r % 200, '.'));
    }
    std::string expected = Lines({"first", "", "", "", "", ""});
    for (int r = 2; r <= kRows; ++r) {
        std::vector<std::string> row(6);
        row[std::size_t(r % 6)] = "row " + std::to_string(r) + std::string(r % 200, '.');
        expected += Lines(row);
    }
    EXPECT_EQ(table::FilmFileBytes(t), expected);
}

// What the history keeps: a row's state put back gives its old fields, and
// leaves the number column as the place has it.
TEST(FilmTableStorageTest, StatesPutBack) {
    FilmTable t = Loaded(Lines(kFilm) + Lines({"a", std::string(300, 'L'), "", "", "", ""}) +
                         Lines({"c", "", "", "", "", ""}));
    t.SetCells(0, 3, "");  // an empty number cell belongs to its place
    const std::vector<FilmTable::RowState> before = t.RowStates(1, 3);
    const std::string_view fields[] = {"x", "y"};
    std::vector<FilmTable::RowState> staged;
    for (int r = 1; r <= 3; ++r) staged.push_back(t.StageRow(r, 5, fields, 2));
    EXPECT_EQ(Row(t, 1), kFilm) << "a staged row shows before it is put";
    t.PutRows(1, staged);
    EXPECT_EQ(Row(t, 1),
              (std::vector<std::string>{kFilm[0], kFilm[1], kFilm[2], kFilm[3], "x", "y"}));
    EXPECT_EQ(Row(t, 2), (std::vector<std::string>{"a", std::string(300, 'L'), "", "", "x", "y"}));
    const std::vector<FilmTable::RowState> after = t.RowStates(1, 3);
    t.PutRows(1, before);
    EXPECT_EQ(table::FilmFileBytes(t), Lines(kFilm) +
                                           Lines({"a", std::string(300, 'L'), "", "", "", ""}) +
                                           Lines({"c", "", "", "", "", ""}));
    EXPECT_EQ(t.Cells(0, 3), "");
    EXPECT_EQ(t.Cells(0, 2), "2");
    t.PutRows(1, after);
    EXPECT_EQ(Row(t, 3), (std::vector<std::string>{"c", "", "", "", "x", "y"}));
    EXPECT_EQ(t.Cells(0, 3), "");
}

TEST(FilmTableStorageTest, StatesOutsideTheTableAreRefused) {
    FilmTable t = Loaded(Lines(kFilm) + Lines(kFilm));
    const std::vector<FilmTable::RowState> two = t.RowStates(1, 2);
    EXPECT_THROW(t.RowStates(2, 2), std::out_of_range);
    EXPECT_THROW(t.RowStates(0, 1), std::out_of_range);
    EXPECT_THROW(t.PutRows(2, two), std::out_of_range);
    const std::string_view field = "x";
    // A row past the last is staged empty, and put once it is there.
    const std::vector<FilmTable::RowState> third = {t.StageRow(3, 2, &field, 1)};
    EXPECT_THROW(t.PutRows(3, third), std::out_of_range);
    EXPECT_THROW(t.StageRow(0, 1, &field, 1), std::out_of_range);
    EXPECT_THROW(t.StageRow(1, 0, &field, 1), std::out_of_range);
    std::string_view seven[7] = {};
    EXPECT_THROW(t.StageRow(1, 1, seven, 7), std::out_of_range);
    EXPECT_EQ(table::FilmFileBytes(t), Lines(kFilm) + Lines(kFilm));
    t.AddRow();
    t.PutRows(3, third);
    EXPECT_EQ(Row(t, 3), (std::vector<std::string>{"", "x", "", "", "", ""}));
}

// A row handed over as a file's lines is taken only when it is exactly six
// lines of the lengths given: a stray line end or Ctrl+Z would shift every
// row after it in the saved file.
TEST(FilmTableStorageTest, RowLinesTakenOnlyWhenExact) {
    FilmTable t = Loaded(Lines(kFilm));
    const FilmTable::FieldLengths ok = {1, 2, 0, 0, 0, 3};
    const std::string good = Lines({"a", "bc", "", "", "", "def"});
    const std::vector<FilmTable::RowState> staged = {t.StageRowLines(good, ok)};
    const struct {
        const char* why;
        std::string lines;
        FilmTable::FieldLengths lengths;
    } bad[] = {
        {"CR inside a field", Lines({"a", "b\r", "", "", "", "def"}), ok},
        {"LF inside a field", Lines({"a", "b\n", "", "", "", "def"}), ok},
        {"Ctrl+Z inside a field", Lines({"a", "b\x1A", "", "", "", "def"}), ok},
        {"a seventh line", good + "\r\n", ok},
        {"lengths off by one", good, {1, 1, 0, 0, 0, 3}},
        {"a line ended by LF alone", "a\nbc\r\n\r\n\r\n\r\ndef\r\n", ok},
        {"a field too long for the record",
         Lines({"a", std::string(255, 'x'), "", "", "", ""}),
         {1, 255, 0, 0, 0, 0}},
        // Long enough that the line ends are counted a block at a time.
        {"a CR in the second block",
         Lines({std::string(70, 'x') + "\r", "", "", "", "", ""}),
         {71, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : bad) {
        EXPECT_THROW(t.StageRowLines(c.lines, c.lengths), std::invalid_argument) << c.why;
    }
    EXPECT_EQ(Row(t, 1), kFilm);
    t.PutRows(1, staged);
    EXPECT_EQ(t.RowLines(1), good);
    EXPECT_EQ(table::FilmFileBytes(t), good);
}

// A row's record holds 38 bits of its place: a row that would reach past
// them is refused, not kept with its place cut to the low bits.
TEST(FilmTableStorageTest, PlacesPastTheirBitsAreRefused) {
    FilmTable t;
    t.Initialise();
    char* text = static_cast<char*>(std::malloc(12));
    ASSERT_NE(text, nullptr);
    std::memcpy(text, "\r\n\r\n\r\n\r\n\r\n\r\n", 12);
    t.StartLoad(text, 12);
    const FilmTable::FieldLengths empty{};
    constexpr std::uint64_t kLimit = FilmTable::kPlaceLimit;
    // Six empty lines end exactly at the limit; one byte later they do not.
    EXPECT_NO_THROW(t.AppendLoadedRow(kLimit - 12, empty));
    EXPECT_THROW(t.AppendLoadedRow(kLimit - 11, empty), std::length_error);
    EXPECT_THROW(t.AppendLoadedRow(kLimit, empty), std::length_error);
    EXPECT_NO_THROW(t.AppendLoadedRow(kLimit - 6, empty, true));
    EXPECT_THROW(t.AppendLoadedRow(kLimit - 5, empty, true), std::length_error);
    // The place that wraps to 0 is the first row's: without the check the
    // refused rows would show the loaded text's first bytes.
    EXPECT_NO_THROW(t.AppendLoadedRow(0, empty));
    t.FinishLoad(12);
    EXPECT_EQ(t.RowCount(), 4) << "only the rows that fit are in the table";
}

}  // namespace

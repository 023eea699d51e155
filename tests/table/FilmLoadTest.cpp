/*
 * Feeds byte strings to the film loader and compares the resulting table with the rows expected,
 * cell by cell. A LoadCase runs twice, once from memory through LoadFilmBytes and once from a file
 * in the test's own folder through LoadFilmFile, so both ways in must follow the same rules.
 * ExpectRows does the comparing for both, and a table is initialised before it is loaded. Two
 * further tests build longer inputs to check that LF and CR LF files load alike and that records
 * keep their order and numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilmFile.h"
#include "FilmFileBytes.h"
#include "FilmTable.h"
#include "TempDir.h"

namespace {

using table::FilmTable;
using tabletest::TempDirTest;

// A data row as expected after loading; fields not given are empty.
using Row = std::vector<std::string>;

// The name also becomes the test's suffix in googletest, so it must be unique in the list and hold
// only letters, digits and underscores.
struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<Row> rows;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Six CR LF lines.
std::string Record(const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d, const std::string& e, const std::string& f) {
    return a + "\r\n" + b + "\r\n" + c + "\r\n" + d + "\r\n" + e + "\r\n" + f + "\r\n";
}

// The constants below are built from this one at start-up. Within one source file that happens in
// order of definition, so it must stay above kLoadCases.
const std::string kRec1 = Record("Title", "Genre", "1999", "136", "Director", "10");
const Row kRow1 = {"Title", "Genre", "1999", "136", "Director", "10"};
const Row kEmpty = {};

void ExpectRows(const FilmTable& t, const std::vector<Row>& rows) {
    // The extra one is the header, row 0. This check is fatal because a longer table would make
    // the loop index past the end of `rows`.
    ASSERT_EQ(t.RowCount(), static_cast<int>(rows.size()) + 1);
    for (int r = 1; r < t.RowCount(); ++r) {
        EXPECT_EQ(t.Cells(0, r), std::to_string(r)) << "number of row " << r;
        const Row& want = rows[static_cast<std::size_t>(r - 1)];
        for (int c = 1; c < FilmTable::kColCount; ++c) {
            const std::size_t i = static_cast<std::size_t>(c - 1);
            // A short expected row still checks the remaining columns: {"Seventh"} wants that text
            // in column 1 and an empty string in all later ones.
            const std::string expected = i < want.size() ? want[i] : std::string();
            EXPECT_EQ(t.Cells(c, r), expected) << "col " << c << " row " << r;
        }
    }
    EXPECT_EQ(t.Cells(1, 0), FilmTable::HeaderText(1)) << "loading must keep the header";
}

class LoadRulesTest : public TempDirTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadRulesTest, FromBytes) {
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(GetParam().bytes, t);
    ExpectRows(t, GetParam().rows);
}

TEST_P(LoadRulesTest, FromFile) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, GetParam().bytes);
    FilmTable t;
    t.Initialise();
    EXPECT_TRUE(table::LoadFilmFile(path, t));
    ExpectRows(t, GetParam().rows);
}

std::string Lf(std::string crlf) {
    std::string out;
    for (char c : crlf) {
        // Drops every CR, not only those before an LF, so it suits only input whose fields hold no
        // CR of their own.
        if (c != '\r') out += c;
    }
    return out;
}

const std::string kLong1000(1000, 'L');
// Several megabytes in one line, well past any read or copy block size.
const std::string kLongMb = [] {
    std::string s(5 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 26 bytes, which divides no power of two, so losing or doubling a
    // block of such a size would shift the letters and show up.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}();

// Six lines fill a row, and a seventh, even an empty one, starts the next. LF ends a line and CR
// is dropped wherever it stands. Ctrl+Z (0x1A) cuts its line short and the rest of that line is
// skipped, but right after a complete record it ends the loading. Some literals are split after
// \x1A because a following a, b or c would be read as part of the hex escape. The NUL case passes
// its length, 10, since a plain literal would stop at the NUL.
const std::vector<LoadCase> kLoadCases = {
    {"EmptyFile", "", {kEmpty}},
    {"OneRecordCrLf", kRec1, {kRow1}},
    {"OneRecordLf", Lf(kRec1), {kRow1}},
    {"TwoRecordsLf",
     Lf(kRec1 + Record("a", "b", "c", "d", "e", "f")),
     {kRow1, {"a", "b", "c", "d", "e", "f"}}},
    {"MixedLineEnds", "Title\nGenre\r\n1999\n136\r\nDirector\n10", {kRow1}},
    {"LastLineEndMissing", kRec1.substr(0, kRec1.size() - 2), {kRow1}},
    {"LastLineEndMissingLf", Lf(kRec1).substr(0, Lf(kRec1).size() - 1), {kRow1}},
    {"OneExtraEmptyLine", kRec1 + "\r\n", {kRow1, kEmpty}},
    {"TwoExtraEmptyLines", kRec1 + "\r\n\r\n", {kRow1, kEmpty}},
    {"SevenLines", kRec1 + "Seventh\r\n", {kRow1, {"Seventh"}}},
    {"SevenLinesNoEnd", kRec1 + "Seventh", {kRow1, {"Seventh"}}},
    {"EightLines", kRec1 + "g\r\nh\r\n", {kRow1, {"g", "h"}}},
    {"ShortFirstRecord", "a\r\nb\r\n", {{"a", "b"}}},
    {"SevenEmptyLfLines", "\n\n\n\n\n\n\n", {kEmpty, kEmpty}},
    {"SingleLf", "\n", {kEmpty}},
    {"StrayCrInLine", "Ti\rtle\r\nGen\r\r\rre\r\n1999\r\r\n136\r\nDirector\r\n\r10\r\n", {kRow1}},
    {"CrOnlyLineEndsAreNotLineEnds", "a\rb\rc\r", {{"abc"}}},
    {"OnlyCrs", std::string(100, '\r'), {kEmpty}},
    {"CtrlZAfterLastLineEnd", kRec1 + "\x1A", {kRow1}},
    {"CtrlZAfterLastLineEndThenText", kRec1 + "\x1Amore\r\nlines\r\n", {kRow1}},
    {"CtrlZAfterLastLineEndLf", Lf(kRec1) + "\x1A", {kRow1}},
    {"CtrlZAfterMissingLineEnd", kRec1.substr(0, kRec1.size() - 2) + "\x1A", {kRow1}},
    {"CtrlZInsideLine",
     "Tit\x1Alost\r\nGenre\r\n1999\r\n136\r\nDirector\r\n10\r\n",
     {{"Tit", "Genre", "1999", "136", "Director", "10"}}},
    {"CtrlZInsideLineLf", "Tit\x1Alost\nGenre\n", {{"Tit", "Genre"}}},
    {"CtrlZInsideLastLineThenNextRecord",
     Record("a", "b", "c", "d", "e", "f\x1Ax") + "g\r\n",
     {{"a", "b", "c", "d", "e", "f"}, {"g"}}},
    // The skip after a Ctrl+Z stops before a second one, which then ends the
    // next line at once.
    {"TwoCtrlZInOneLine",
     "ab\x1A"
     "cd\x1A"
     "ef\r\nX\r\n",
     {{"ab", "", "X"}}},
    {"CtrlZAtLineStartInsideRecord", "a\r\n\x1A\r\nc\r\n", {{"a", "", "c"}}},
    {"CtrlZAsFirstByte",
     "\x1A"
     "abc\r\nX\r\n",
     {{"", "X"}}},
    {"CtrlZAtEndOfDataInsideRecord",
     "ab\x1A"
     "cd",
     {{"ab"}}},
    {"OnlyCtrlZ", std::string(10, '\x1A'), {kEmpty}},
    {"SingleCtrlZ", "\x1A", {kEmpty}},
    {"CtrlZThenCrLf", "\x1A\r\n", {kEmpty}},
    {"LongLine1000", kLong1000 + "\r\n" + "g\r\n", {{kLong1000, "g"}}},
    {"LongLineMegabytes", "t\r\n" + kLongMb + "\r\ny\r\n", {{"t", kLongMb, "y"}}},
    {"NulAndHighBytesKept",
     std::string("a\0b\r\n\xE0\xFF\x98\r\n", 10),
     {{std::string("a\0b", 3), "\xE0\xFF\x98"}}},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadRulesTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadTest, LfOnlyLoadsLikeCrLf) {
    std::string crlf;
    for (int r = 0; r < 40; ++r) {
        // The fourth field grows from 0 to 39 characters, so line ends fall at shifting offsets,
        // and the empty last field puts two line ends in a row.
        crlf += Record("t" + std::to_string(r), "", "g", std::string(r, 'x'), "d", "");
    }
    FilmTable a;
    FilmTable b;
    a.Initialise();
    b.Initialise();
    table::LoadFilmBytes(crlf, a);
    table::LoadFilmBytes(Lf(crlf), b);
    ASSERT_EQ(a.RowCount(), 41);
    ASSERT_EQ(b.RowCount(), a.RowCount());
    for (int r = 0; r < a.RowCount(); ++r) {
        for (int c = 0; c < 7; ++c) EXPECT_EQ(a.Cells(c, r), b.Cells(c, r)) << c << "," << r;
    }
}

TEST(LoadTest, ManyRecordsAreNumberedInOrder) {
    std::string bytes;
    const int n = 3000;
    for (int r = 1; r <= n; ++r) {
        const std::string s = std::to_string(r);
        // Each column has its own letter and each record its own number, so a swapped field or a
        // shifted record cannot pass: row 1024 must hold t1024 to r1024.
        bytes += Record("t" + s, "g" + s, "y" + s, "m" + s, "d" + s, "r" + s);
    }
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    ASSERT_EQ(t.RowCount(), n + 1);
    for (int r : {1, 2, 1023, 1024, 1025, 2999, 3000}) {
        const std::string s = std::to_string(r);
        EXPECT_EQ(t.Cells(0, r), s);
        EXPECT_EQ(t.Cells(1, r), "t" + s);
        EXPECT_EQ(t.Cells(6, r), "r" + s);
    }
}

}  // namespace

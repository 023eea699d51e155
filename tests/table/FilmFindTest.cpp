#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "Cp1251Fold.h"
#include "FilmFileBytes.h"
#include "FilmFind.h"
#include "FilmTable.h"

namespace table {
// Has to stand in the namespace of FoundCell, where GoogleTest finds it by argument-dependent
// lookup. A failed comparison then shows a cell as "(2, 1, wrapped)".
void PrintTo(const FoundCell& c, std::ostream* os) {
    *os << "(" << c.col << ", " << c.row << (c.wrapped ? ", wrapped)" : ")");
}
}  // namespace table

namespace {

using table::FilmFind;
using table::FilmTable;
using table::FoundCell;

using Row = std::array<std::u16string, FilmTable::kFieldCount>;

std::string Cp(std::u16string_view text) {
    const auto bytes = table::EncodeCp1251(text);
    // Stops the test at once: an expected text that cannot be encoded would make the comparison
    // meaningless.
    if (!bytes) throw std::logic_error("test text outside Windows-1251");
    return *bytes;
}

// A table loaded from these rows. With `edited`, every field is written
// again afterwards, so that the rows are read from the edits rather than
// from the loaded text, where the fields lie back to back.
FilmTable MakeTable(const std::vector<Row>& rows, bool edited) {
    std::string bytes;
    for (const Row& row : rows) {
        // Each field gets a line end of its own, so a row takes six lines and an empty field is a
        // bare CR LF.
        for (const auto& field : row) bytes += Cp(field) + "\r\n";
    }
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    if (edited) {
        for (int r = 1; r < t.RowCount(); ++r) {
            for (int c = 1; c <= FilmTable::kFieldCount; ++c) {
                // Copied out first, so that the second write does not depend on storage the first
                // one may have replaced. Passing through "x" means that the second write changes
                // the cell, unless its text is "x" already.
                const std::string text(t.Cells(c, r));
                t.SetCells(c, r, "x");
                t.SetCells(c, r, text);
            }
        }
    }
    return t;
}

// The cases below lean on what repeats here: "комедия" stands in rows 1 and 3, "мин" in column 4
// of every row, and "я" in columns 1, 2 and 5 of row 1. A changed field can shift the expected
// cell of several cases.
const std::vector<Row> kFilms = {
    Row{u"Ирония судьбы", u"комедия", u"1975", u"184 мин", u"Рязанов", u"9"},
    Row{u"Сталкер", u"драма", u"1979", u"163 мин", u"Тарковский", u"8"},
    Row{u"Ёлки", u"комедия", u"2010", u"90 мин", u"Бекмамбетов", u"6.5"},
};

enum class Way { kNext, kPrevious };

struct FindCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::u16string query;
    bool caseSensitive;
    Way way;
    int col, row;  // the current cell
    // Empty when nothing may be found. The wrapped flag is part of the comparison, so the right
    // cell reached the wrong way still fails.
    std::optional<FoundCell> want;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

std::optional<FoundCell> RunFind(const FilmFind& find, const FilmTable& t, const FindCase& c) {
    return c.way == Way::kNext ? find.Next(t, c.col, c.row) : find.Previous(t, c.col, c.row);
}

// The bool is passed to MakeTable as `edited`, so each case runs on freshly loaded rows and on
// rewritten ones, with the same answer expected.
class FindTest : public ::testing::TestWithParam<std::tuple<FindCase, bool>> {};

TEST_P(FindTest, StopsAtTheExpectedCell) {
    const auto& [c, edited] = GetParam();
    const FilmTable t = MakeTable(kFilms, edited);
    const FilmFind find(c.query, c.caseSensitive);
    EXPECT_EQ(RunFind(find, t, c), c.want);
}

constexpr Way kNext = Way::kNext;
constexpr Way kPrev = Way::kPrevious;

// Cells are visited row by row and the current cell comes last, counted as wrapped even if it is
// the only match. From (5, 1), "мин" in (4, 1) already lies behind, so Next gives (4, 2). From (1,
// 2), Previous looking for "я" enters row 1 from its right end and stops at "Рязанов" in column 5.
// Column 0 counts as just before column 1 of its row, and the header as before the first film:
// going back for "9" from (0, 1) wraps, passes "6.5" and "Бекмамбетов", and stops at "90 мин".
const FindCase kFindCases[] = {
    // Order and wrapping.
    {"NextInTheSameRow", u"комедия", false, kNext, 1, 1, FoundCell{2, 1, false}},
    {"NextInALaterRow", u"комедия", false, kNext, 2, 1, FoundCell{2, 3, false}},
    {"NextWrapsToTheTop", u"комедия", false, kNext, 2, 3, FoundCell{2, 1, true}},
    {"NextRowMajor", u"мин", false, kNext, 5, 1, FoundCell{4, 2, false}},
    {"PreviousInAnEarlierRow", u"комедия", false, kPrev, 2, 3, FoundCell{2, 1, false}},
    {"PreviousWrapsToTheBottom", u"комедия", false, kPrev, 2, 1, FoundCell{2, 3, true}},
    {"PreviousRowMajor", u"мин", false, kPrev, 3, 2, FoundCell{4, 1, false}},
    {"PreviousTakesTheRowsLastMatch", u"я", false, kPrev, 1, 2, FoundCell{5, 1, false}},
    {"NextTakesTheRowsFirstMatch", u"я", false, kNext, 0, 1, FoundCell{1, 1, false}},
    {"OnlyTheCurrentCellNext", u"Сталкер", false, kNext, 1, 2, FoundCell{1, 2, true}},
    {"OnlyTheCurrentCellPrevious", u"Сталкер", false, kPrev, 1, 2, FoundCell{1, 2, true}},
    // Start positions at the ends.
    {"NextFromTheLastCell", u"мин", false, kNext, 6, 3, FoundCell{4, 1, true}},
    {"PreviousFromTheFirstCell", u"мин", false, kPrev, 1, 1, FoundCell{4, 3, true}},
    {"NextFromTheFirstCellFindsItLast", u"Ирония", false, kNext, 1, 1, FoundCell{1, 1, true}},
    {"PreviousFromTheLastCellFindsItLast", u"6.5", false, kPrev, 6, 3, FoundCell{6, 3, true}},
    {"NextFromANumberCell", u"Сталкер", false, kNext, 0, 2, FoundCell{1, 2, false}},
    {"PreviousFromANumberCell", u"Ирония", false, kPrev, 0, 2, FoundCell{1, 1, false}},
    {"PreviousFromTheFirstNumberCellWraps", u"9", false, kPrev, 0, 1, FoundCell{4, 3, true}},
    {"NextFromTheHeader", u"Ирония", false, kNext, 3, 0, FoundCell{1, 1, false}},
    {"PreviousFromTheHeaderWraps", u"Ирония", false, kPrev, 3, 0, FoundCell{1, 1, true}},
    {"NextFromPastTheLastRowWraps", u"Сталкер", false, kNext, 1, 9, FoundCell{1, 2, true}},
    {"PreviousFromPastTheLastRow", u"Сталкер", false, kPrev, 1, 9, FoundCell{1, 2, false}},
    // What a cell must hold.
    {"AWholeCell", u"Тарковский", false, kNext, 1, 1, FoundCell{5, 2, false}},
    {"AMatchAtACellsEnd", u"мбетов", false, kNext, 1, 1, FoundCell{5, 3, false}},
    {"AMatchAtACellsStart", u"Бекм", false, kNext, 1, 1, FoundCell{5, 3, false}},
    {"NoMatchAcrossTwoCells", u"Бекмамбетов6.5", false, kNext, 1, 1, std::nullopt},
    {"NoMatchAcrossTwoRows", u"9Сталкер", false, kNext, 1, 1, std::nullopt},
    {"LongerThanTheCell", u"Ёлки-палки", false, kPrev, 1, 1, std::nullopt},
    {"NotFoundNext", u"Солярис", false, kNext, 1, 1, std::nullopt},
    {"NotFoundPrevious", u"Солярис", false, kPrev, 4, 2, std::nullopt},
    {"EmptyQuery", u"", false, kNext, 1, 1, std::nullopt},
    {"OutsideTheCodePage", u"Ирония\u2603", false, kNext, 1, 1, std::nullopt},
    // Case.
    {"CapitalsFindSmall", u"КОМЕДИЯ", false, kNext, 1, 1, FoundCell{2, 1, false}},
    {"SmallFindCapitals", u"ирония СУДЬБЫ", false, kNext, 1, 2, FoundCell{1, 1, true}},
    {"SmallYoFindsCapitalYo", u"ёлки", false, kNext, 1, 1, FoundCell{1, 3, false}},
    {"YeIsNotYo", u"елки", false, kNext, 1, 1, std::nullopt},
    {"CaseSensitiveSkipsOtherCase", u"КОМЕДИЯ", true, kNext, 1, 1, std::nullopt},
    {"CaseSensitiveYo", u"ёлки", true, kNext, 1, 1, std::nullopt},
    {"CaseSensitiveSameCase", u"Ёлки", true, kPrev, 1, 1, FoundCell{1, 3, true}},
    {"CaseSensitiveMidCell", u"бетов", true, kNext, 1, 1, FoundCell{5, 3, false}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindTest,
                         ::testing::Combine(::testing::ValuesIn(kFindCases), ::testing::Bool()),
                         [](const auto& info) {
                             // The suffix keeps the two runs of one case apart; GoogleTest refuses
                             // duplicate names.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Edited" : "_Loaded");
                         });

// A plain TEST can share the name FindTest with the fixture above, because the parameterized cases
// are registered under Cases/FindTest.
TEST(FindTest, NumberColumnAndHeaderAreNeverSearched) {
    const FilmTable t =
        MakeTable({Row{u"a", u"b", u"c", u"d", u"e", u"f"}, Row{u"g", u"h", u"i", u"j", u"k", u"l"},
                   Row{u"m", u"n", u"o", u"p", u"q", u"r"}},
                  false);
    // Makes sure that column 0 really shows a number. The fields hold only the letters a to r, so
    // a digit could be found nowhere else, and without numbers the loops below would prove
    // nothing.
    ASSERT_EQ(t.Cells(0, 2), "2");
    for (const std::u16string_view query : {u"1", u"2", u"3", u"Название", u"№"}) {
        const FilmFind find(query, false);
        // Starting cells include the header row and the number column, since a search that begins
        // there must not look at its own start either.
        for (int row = 0; row <= 3; ++row) {
            for (int col = 0; col <= 6; ++col) {
                EXPECT_EQ(find.Next(t, col, row), std::nullopt) << col << ", " << row;
                EXPECT_EQ(find.Previous(t, col, row), std::nullopt) << col << ", " << row;
            }
        }
    }
}

TEST(FindTest, CanMatchOnlyWithACodePageQuery) {
    EXPECT_TRUE(FilmFind(u"Ёлки", false).CanMatch());
    // A tab and a quote are ordinary bytes of the code page; a query need not hold letters.
    EXPECT_TRUE(FilmFind(u"\t\"", true).CanMatch());
    EXPECT_FALSE(FilmFind(u"", false).CanMatch());
    // The "t" could be encoded, but one character outside the code page rules out the whole query.
    EXPECT_FALSE(FilmFind(u"\u00E9t\u00E9", false).CanMatch());  // "été"
}

TEST(FindTest, EveryFieldOfABigTableInOrder) {
    // Each field holds a word of its own, so each find has one answer; going
    // round both ways visits every field once.
    std::vector<Row> rows;
    for (int r = 1; r <= 40; ++r) {
        Row row;
        for (int c = 1; c <= 6; ++c) {
            // The word for column 2, row 1 is "<жж|Ю>". The brackets and the bar fix the length of
            // both runs of letters; without them a short run would also be found inside every
            // longer one.
            row[static_cast<std::size_t>(c - 1)] =
                u"<" + std::u16string(static_cast<std::size_t>(c), u'ж') + u"|" +
                std::u16string(static_cast<std::size_t>(r), u'Ю') + u">";
        }
        rows.push_back(row);
    }
    const FilmTable t = MakeTable(rows, false);
    for (int r = 1; r <= 40; ++r) {
        for (int c = 1; c <= 6; ++c) {
            const std::u16string& word = rows[static_cast<std::size_t>(r - 1)][c - 1];
            const FilmFind find(word, false);
            // The start is the last field, so every answer lies at or before it and counts as
            // wrapped, the start itself included.
            EXPECT_EQ(find.Next(t, 6, 40), (FoundCell{c, r, true})) << word.size();
            // Column 0 of row 1 lies before all the fields: going back from it wraps at once,
            // while going forward meets every field without wrapping.
            EXPECT_EQ(find.Previous(t, 0, 1), (FoundCell{c, r, true}));
            EXPECT_EQ(find.Next(t, 0, 1), (FoundCell{c, r, false}));
        }
    }
}

TEST(FindTest, AMatchAnywhereInALongCell) {
    // Long cells go through the scan sixteen bytes at a time, the last block
    // overlapping; every start position and length is tried, with a near
    // miss (the last byte wrong) beside each hit.
    for (const std::u16string_view needle : {u"Ж", u"жю", u"жюЯ", u"Ёлки-палки"}) {
        const std::string bytes = Cp(needle);
        std::string miss = bytes;
        // Replaces the final byte only, so a multi-byte near miss agrees with the needle up to its
        // end. The full stop occurs in none of the needles.
        miss.back() = '.';
        const FilmFind find(needle, false);
        const FilmFind exact(needle, true);
        // Starts at the needle's own length, where the needle is the whole cell, and goes up to 48
        // bytes, three blocks of sixteen.
        for (std::size_t len = bytes.size(); len <= 48; ++len) {
            // The bound lets the last start put the needle flush with the cell's end and keeps
            // both replacements inside the cell, whose length stays the same.
            for (std::size_t at = 0; at + bytes.size() <= len; ++at) {
                std::string cell(len, 'x');
                cell.replace(at, bytes.size(), bytes);
                EXPECT_TRUE(find.Matches(cell)) << bytes.size() << " at " << at << " of " << len;
                EXPECT_TRUE(exact.Matches(cell)) << bytes.size() << " at " << at << " of " << len;
                cell.replace(at, bytes.size(), miss);
                EXPECT_FALSE(find.Matches(cell)) << bytes.size() << " at " << at << " of " << len;
            }
        }
    }
}

TEST(FindTest, NoMatchAcrossFieldsAtAnyOffset) {
    // The loaded fields of a row lie back to back; a match must not run from
    // one into the next, wherever the boundary falls.
    for (std::size_t pad = 0; pad <= 40; ++pad) {
        // Each step of `pad` moves the boundaries between the fields by some bytes, so that they
        // fall at many places within a sixteen-byte block.
        const std::u16string x(pad, u'x');
        const FilmTable t =
            MakeTable({Row{x + u"Юж", u"ик" + x, x + u"Ю", u"жик", u"", u"Южик" + x}}, false);
        const FilmFind whole(u"южик", false);
        // Read without boundaries, the row spells the word over fields 1 and 2, again over 3 and
        // 4, and once whole in field 6. Only the last may count.
        EXPECT_EQ(whole.Next(t, 1, 1), (FoundCell{6, 1, false})) << pad;
        // Field 6 is both the start and the only match, so the search goes all the way round and
        // comes back to it wrapped.
        EXPECT_EQ(whole.Previous(t, 6, 1), (FoundCell{6, 1, true})) << pad;
        // Field 6 holds "жи" as well, but it is the current cell and would come last. Field 5 is
        // empty, so "жик" in field 4 is met first.
        EXPECT_EQ(FilmFind(u"жи", false).Previous(t, 6, 1), (FoundCell{4, 1, false})) << pad;
        EXPECT_EQ(FilmFind(u"юж", false).Next(t, 0, 1), (FoundCell{1, 1, false})) << pad;
    }
}

// The plain search the finder must agree with: every film field in order,
// folded in full and searched with std::string::find.
std::optional<FoundCell> PlainNext(const FilmTable& t, std::u16string_view query, int col, int row,
                                   bool forward) {
    const std::string q = table::FoldCp1251(Cp(query));
    const int rows = t.RowCount() - 1;
    const int total = rows * 6;
    const int current = (row - 1) * 6 + (col - 1);
    for (int step = 1; step <= total; ++step) {
        const int i = ((forward ? current + step : current - step) % total + total) % total;
        const int c = i % 6 + 1, r = i / 6 + 1;
        if (table::FoldCp1251(t.Cells(c, r)).find(q) != std::string::npos) {
            const bool wrapped = forward ? i <= current : i >= current;
            return FoundCell{c, r, wrapped};
        }
    }
    return std::nullopt;
}

TEST(FindTest, NoMatchAcrossFieldsInTheLastBlockOfARow) {
    // The row's last sixteen bytes are scanned again, overlapping the block
    // before; a start turned down there for running into the next field
    // must stay turned down after a later field's start was seen.
    const FilmTable t =
        MakeTable({Row{u"xxxxxxxxxЮж", u"ик", u"юж", u"xxxxxxxxxx", u"", u""}}, false);
    // The row has 25 bytes, so its last sixteen start at byte 9, exactly where "Юж" begins, and
    // that start is seen by the first block too. The "юж" of field 3 at byte 13 is a later start
    // within the same block. Neither is followed by "ик" in its own field.
    EXPECT_EQ(FilmFind(u"южик", false).Next(t, 0, 1), std::nullopt);
    EXPECT_EQ(FilmFind(u"Южик", true).Previous(t, 0, 1), std::nullopt);
}

TEST(FindTest, AgreesWithAPlainSearch) {
    // Rows of few letters, so that starts, near misses and matches that run
    // across fields are common, in fields long and short.
    const std::u16string letters = u"юЮжик";
    std::uint64_t seed = 12345;
    const auto next = [&seed](std::uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((seed >> 33) % n);
    };
    std::vector<Row> rows;
    for (int r = 0; r < 30; ++r) {
        Row row;
        for (auto& field : row) {
            const std::size_t len = next(4) == 0 ? next(40) : next(6);
            for (std::size_t k = 0; k < len; ++k) field += letters[next(letters.size())];
        }
        rows.push_back(row);
    }
    for (const bool edited : {false, true}) {
        const FilmTable t = MakeTable(rows, edited);
        for (const std::u16string_view query :
             {u"ю", u"юж", u"жи", u"южик", u"ЮЖИК", u"ккк", u"юю", u"ижк", u"жжжжж"}) {
            const FilmFind find(query, false);
            for (int row = 1; row <= 30; ++row) {
                for (int col = 1; col <= 6; ++col) {
                    EXPECT_EQ(find.Next(t, col, row), PlainNext(t, query, col, row, true))
                        << col << ", " << row;
                    EXPECT_EQ(find.Previous(t, col, row), PlainNext(t, query, col, row, false))
                        << col << ", " << row;
                }
            }
        }
    }
}

struct CasePair {
    const char* name;
    std::u16string capital;
    std::u16string small;
};

void PrintTo(const CasePair& c, std::ostream* os) { *os << c.name; }

class CaseFoldTest : public ::testing::TestWithParam<CasePair> {};

TEST_P(CaseFoldTest, EitherCaseFindsTheOtherUnlessCaseSensitive) {
    const CasePair& p = GetParam();
    // The letters around the pair put it inside the cell, so a match at the very start is not
    // enough.
    const std::string capitalCell = Cp(u"x" + p.capital + u"y");
    const std::string smallCell = Cp(u"x" + p.small + u"y");
    // Runs both ways round: the capital looked for in the small cell, then the small letter in the
    // capital one.
    for (const auto& [query, own, other] : {std::tuple{p.capital, capitalCell, smallCell},
                                            std::tuple{p.small, smallCell, capitalCell}}) {
        EXPECT_TRUE(FilmFind(query, false).Matches(other));
        // With "x" in front, the letter under test is the second byte of the query, so folding has
        // to work beyond the first one.
        EXPECT_TRUE(FilmFind(u"x" + query, false).Matches(other)) << "not the first byte";
        EXPECT_TRUE(FilmFind(query, true).Matches(own));
        EXPECT_FALSE(FilmFind(query, true).Matches(other));
        // The "x" agrees, so only the second byte can turn the match down.
        EXPECT_FALSE(FilmFind(u"x" + query, true).Matches(other));
    }
}

// The two forms are not a fixed distance apart in Windows-1251: "А" and "а" are 0x20 apart, "Ё"
// and "ё" 0x10, "І" and "і" just 1. One added constant could not fold them all.
INSTANTIATE_TEST_SUITE_P(
    Pairs, CaseFoldTest,
    ::testing::Values(CasePair{"A", u"A", u"a"}, CasePair{"Z", u"Z", u"z"},
                      CasePair{"Q", u"Q", u"q"}, CasePair{"Cyr_A", u"А", u"а"},
                      CasePair{"Cyr_Ya", u"Я", u"я"}, CasePair{"Cyr_Sha", u"Ш", u"ш"},
                      CasePair{"Cyr_Yo", u"Ё", u"ё"}, CasePair{"Cyr_Yi", u"Ї", u"ї"},
                      CasePair{"Cyr_Dje", u"Ђ", u"ђ"}, CasePair{"Cyr_ShortU", u"Ў", u"ў"},
                      CasePair{"Cyr_Gje", u"Ѓ", u"ѓ"}, CasePair{"Cyr_Ye", u"Є", u"є"},
                      CasePair{"Cyr_Je", u"Ј", u"ј"}, CasePair{"Cyr_Lje", u"Љ", u"љ"},
                      CasePair{"Cyr_Nje", u"Њ", u"њ"}, CasePair{"Cyr_Tshe", u"Ћ", u"ћ"},
                      CasePair{"Cyr_Kje", u"Ќ", u"ќ"}, CasePair{"Cyr_Dzhe", u"Џ", u"џ"},
                      CasePair{"Cyr_I", u"І", u"і"}, CasePair{"Cyr_Ghe", u"Ґ", u"ґ"},
                      CasePair{"Cyr_Dze", u"Ѕ", u"ѕ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseFoldTest, NonLettersMatchOnlyThemselves) {
    // Pairs a careless fold might join: е and ё, І and Latin I, the
    // apostrophes and quotes, № and N.
    const std::pair<std::u16string_view, std::u16string_view> distinct[] = {
        {u"е", u"ё"},      {u"І", u"I"}, {u"і", u"i"}, {u"№", u"N"}, {u"«", u"\""},
        {u"\u2019", u"'"}, {u"1", u"!"}, {u"@", u"`"}, {u"[", u"{"}, {u"\u00B5", u"\u039C"}};
    for (const auto& [a, b] : distinct) {
        const auto cell = table::EncodeCp1251(b);
        // This drops the pair of the micro sign and the Greek capital Mu, which has no place in
        // the code page.
        if (!cell) continue;  // no byte for it: nothing a cell could hold
        EXPECT_FALSE(FilmFind(a, false).Matches(*cell));
    }
    // The counterpart to the refusals above: "№" is still found as itself, in the middle of a
    // cell.
    EXPECT_TRUE(FilmFind(u"№1", false).Matches(Cp(u"Фильм №1")));
}

}  // namespace

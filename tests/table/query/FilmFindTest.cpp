#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"
#include "query/FilmFind.h"
#include "text/Cp1251.h"
#include "text/Cp1251Fold.h"

namespace table {
void PrintTo(const FoundCell& c, std::ostream* os) {
    *os << "(" << c.col << ", " << c.row << (c.wrapped ? ", wrapped)" : ")");
}
}  // namespace table

namespace {

// The same pseudo-random numbers on every run, below `n` each.
struct Lcg {
    std::uint64_t seed;
    std::size_t operator()(std::uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((seed >> 33) % n);
    }
};

using table::FilmFind;
using table::FilmTable;
using table::FoundCell;

using Row = std::array<std::u16string, FilmTable::kFieldCount>;

std::string Cp(std::u16string_view text) {
    const auto bytes = table::EncodeCp1251(text);
    if (!bytes) throw std::logic_error("test text outside Windows-1251");
    return *bytes;
}

// A table loaded from these rows. With `edited`, every field is written
// again afterwards, so that the rows are read from the edits rather than
// from the loaded text, where the fields lie back to back.
FilmTable MakeTable(const std::vector<Row>& rows, bool edited) {
    std::string bytes;
    for (const Row& row : rows) {
        for (const auto& field : row) bytes += Cp(field) + "\r\n";
    }
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    if (edited) {
        for (int r = 1; r < t.RowCount(); ++r) {
            for (int c = 1; c <= FilmTable::kFieldCount; ++c) {
                const std::string text(t.Cells(c, r));
                t.SetCells(c, r, "x");
                t.SetCells(c, r, text);
            }
        }
    }
    return t;
}

const std::vector<Row> kFilms = {
    Row{u"Ирония судьбы", u"комедия", u"1975", u"184 мин", u"Рязанов", u"9"},
    Row{u"Сталкер", u"драма", u"1979", u"163 мин", u"Тарковский", u"8"},
    Row{u"Ёлки", u"комедия", u"2010", u"90 мин", u"Бекмамбетов", u"6.5"},
};

enum class Way { kNext, kPrevious };

struct FindCase {
    const char* name;
    std::u16string query;
    bool caseSensitive;
    Way way;
    int col, row;  // the current cell
    std::optional<FoundCell> want;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

std::optional<FoundCell> RunFind(const FilmFind& find, const FilmTable& t, const FindCase& c) {
    return c.way == Way::kNext ? find.Next(t, c.col, c.row) : find.Previous(t, c.col, c.row);
}

class FindTest : public ::testing::TestWithParam<std::tuple<FindCase, bool>> {};

TEST_P(FindTest, StopsAtTheExpectedCell) {
    const auto& [c, edited] = GetParam();
    const FilmTable t = MakeTable(kFilms, edited);
    const FilmFind find(c.query, c.caseSensitive);
    EXPECT_EQ(RunFind(find, t, c), c.want);
}

constexpr Way kNext = Way::kNext;
constexpr Way kPrev = Way::kPrevious;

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
    {"YeFindsYo", u"елки", false, kNext, 1, 1, FoundCell{1, 3, false}},
    {"CaseSensitiveYeIsNotYo", u"Елки", true, kNext, 1, 1, std::nullopt},
    {"CaseSensitiveSkipsOtherCase", u"КОМЕДИЯ", true, kNext, 1, 1, std::nullopt},
    {"CaseSensitiveYo", u"ёлки", true, kNext, 1, 1, std::nullopt},
    {"CaseSensitiveSameCase", u"Ёлки", true, kPrev, 1, 1, FoundCell{1, 3, true}},
    {"CaseSensitiveMidCell", u"бетов", true, kNext, 1, 1, FoundCell{5, 3, false}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindTest,
                         ::testing::Combine(::testing::ValuesIn(kFindCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Edited" : "_Loaded");
                         });

TEST(FindTest, NumberColumnAndHeaderAreNeverSearched) {
    const FilmTable t =
        MakeTable({Row{u"a", u"b", u"c", u"d", u"e", u"f"}, Row{u"g", u"h", u"i", u"j", u"k", u"l"},
                   Row{u"m", u"n", u"o", u"p", u"q", u"r"}},
                  false);
    ASSERT_EQ(t.Cells(0, 2), "2");
    for (const std::u16string_view query : {u"1", u"2", u"3", u"Название", u"№"}) {
        const FilmFind find(query, false);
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
    EXPECT_TRUE(FilmFind(u"\t\"", true).CanMatch());
    EXPECT_FALSE(FilmFind(u"", false).CanMatch());
    EXPECT_FALSE(FilmFind(u"\u00E9t\u00E9", false).CanMatch());  // "été"
}

TEST(FindTest, EveryFieldOfABigTableInOrder) {
    // Each field holds a word of its own, so each find has one answer; going
    // round both ways visits every field once.
    std::vector<Row> rows;
    for (int r = 1; r <= 40; ++r) {
        Row row;
        for (int c = 1; c <= 6; ++c) {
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
            EXPECT_EQ(find.Next(t, 6, 40), (FoundCell{c, r, true})) << word.size();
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
        miss.back() = '.';
        const FilmFind find(needle, false);
        const FilmFind exact(needle, true);
        for (std::size_t len = bytes.size(); len <= 48; ++len) {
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
        const std::u16string x(pad, u'x');
        const FilmTable t =
            MakeTable({Row{x + u"Юж", u"ик" + x, x + u"Ю", u"жик", u"", u"Южик" + x}}, false);
        const FilmFind whole(u"южик", false);
        EXPECT_EQ(whole.Next(t, 1, 1), (FoundCell{6, 1, false})) << pad;
        EXPECT_EQ(whole.Previous(t, 6, 1), (FoundCell{6, 1, true})) << pad;
        EXPECT_EQ(FilmFind(u"жи", false).Previous(t, 6, 1), (FoundCell{4, 1, false})) << pad;
        EXPECT_EQ(FilmFind(u"юж", false).Next(t, 0, 1), (FoundCell{1, 1, false})) << pad;
    }
}

// The plain search the finder must agree with: every film field in order,
// folded in full and searched with std::string::find.
std::optional<FoundCell> PlainNext(const FilmTable& t, std::u16string_view query, int col, int row,
                                   bool forward, bool caseSensitive = false) {
    const auto fold = [caseSensitive](std::string_view bytes) {
        return caseSensitive ? std::string(bytes) : table::FoldCp1251(bytes);
    };
    const std::string q = fold(Cp(query));
    const int rows = t.RowCount() - 1;
    const int total = rows * 6;
    const int current = (row - 1) * 6 + (col - 1);
    for (int step = 1; step <= total; ++step) {
        const int i = ((forward ? current + step : current - step) % total + total) % total;
        const int c = i % 6 + 1, r = i / 6 + 1;
        if (fold(t.Cells(c, r)).find(q) != std::string::npos) {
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
    EXPECT_EQ(FilmFind(u"южик", false).Next(t, 0, 1), std::nullopt);
    EXPECT_EQ(FilmFind(u"Южик", true).Previous(t, 0, 1), std::nullopt);
}

TEST(FindTest, AgreesWithAPlainSearch) {
    // Rows of few letters, so that starts, near misses and matches that run
    // across fields are common, in fields long and short.
    const std::u16string letters = u"юЮжик";
    Lcg next{12345};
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

TEST(FindTest, AgreesWithAPlainSearchOverLongRunsOfRows) {
    // More rows than one pass takes, some of them written again (their
    // cells then lie elsewhere and break the run); letters in both cases,
    // ё and Ё, and other bytes of 0x80 to 0xBF. The queries are cut from
    // the rows' own text with the fields joined, so that many run across a
    // field's end, and some are flipped in case; of lengths 1, 2, 3, 16, 17
    // and longer than any field.
    const std::u16string letters = u"аааАбБёЁеЕ\u0402\u0452\u2116\u00A0x ";
    Lcg next{2718};
    constexpr int kRows = 150;
    std::vector<Row> rows;
    std::vector<std::u16string> joined;
    for (int r = 0; r < kRows; ++r) {
        Row row;
        std::u16string all;
        for (auto& field : row) {
            const std::size_t len = next(6) == 0 ? next(40) : next(8);
            for (std::size_t k = 0; k < len; ++k) field += letters[next(letters.size())];
            all += field;
        }
        rows.push_back(row);
        joined.push_back(all);
    }
    std::vector<std::u16string> queries = {
        u"ааааб", u"ААААБ", u"ё", u"Ё", u"ёЁ", u"\u2116", u"x\u00A0", std::u16string(41, u'а')};
    const auto flip = [](char16_t c) -> char16_t {
        if (c >= u'а' && c <= u'я') return static_cast<char16_t>(c - 0x20);
        if (c >= u'А' && c <= u'Я') return static_cast<char16_t>(c + 0x20);
        if (c == u'ё') return u'Ё';
        if (c == u'Ё') return u'ё';
        return c;
    };
    for (const std::size_t len : {1u, 2u, 3u, 16u, 17u, 45u}) {
        for (int n = 0; n < 6;) {
            const std::u16string& text = joined[next(joined.size())];
            if (text.size() < len) continue;
            std::u16string q = text.substr(next(text.size() - len + 1), len);
            if (n % 2 == 1) {
                for (auto& c : q) c = flip(c);
            }
            queries.push_back(q);
            ++n;
        }
    }
    FilmTable t = MakeTable(rows, false);
    for (int r = 1; r <= kRows; r += 7) {
        for (int c = 1; c <= FilmTable::kFieldCount; ++c) {
            const std::string text(t.Cells(c, r));
            t.SetCells(c, r, "x");
            t.SetCells(c, r, text);
        }
    }
    // One cell of a row written anew, the others left where they were
    // loaded: the row's fields no longer follow one another.
    for (int r = 3; r <= kRows; r += 5) {
        const int c = r % FilmTable::kFieldCount + 1;
        t.SetCells(c, r, std::string(t.Cells(c, r)) + Cp(u"ааааб"));
    }
    for (const std::u16string& query : queries) {
        for (const bool caseSensitive : {false, true}) {
            const FilmFind find(query, caseSensitive);
            for (int row = 1; row <= kRows; row += 3) {
                for (int col = 0; col <= 6; col += 2) {
                    EXPECT_EQ(find.Next(t, col, row),
                              PlainNext(t, query, col, row, true, caseSensitive))
                        << query.size() << " " << caseSensitive << " " << col << ", " << row;
                    EXPECT_EQ(find.Previous(t, col, row),
                              PlainNext(t, query, std::max(col, 1), row, false, caseSensitive))
                        << query.size() << " " << caseSensitive << " " << col << ", " << row;
                }
            }
        }
    }
}

// Rows of views cut from one text, as a loaded list's fields lie: each
// field's bytes followed by `separator`, row after row; or, `apart`, each
// field in a string of its own, as written cells are.
struct CutRows {
    std::string text;
    std::vector<std::string> own;
    std::vector<FilmTable::Fields> rows;

    CutRows(const std::vector<Row>& fields, std::string_view separator, bool apart = false) {
        std::vector<std::size_t> starts;
        for (const Row& row : fields) {
            for (const auto& field : row) {
                starts.push_back(text.size());
                text += Cp(field);
                text += separator;
                own.push_back(Cp(field));
            }
        }
        std::size_t k = 0;
        for (std::size_t r = 0; r < fields.size(); ++r) {
            FilmTable::Fields views;
            for (auto& view : views) {
                view = apart ? std::string_view(own[k])
                             : std::string_view(text.data() + starts[k], own[k].size());
                ++k;
            }
            rows.push_back(views);
        }
    }
};

// The first (or last) field of `rows` holding `query`, each searched alone.
std::int64_t PlainIn(const std::vector<FilmTable::Fields>& rows, std::u16string_view query,
                     bool last) {
    const std::string q = table::FoldCp1251(Cp(query));
    std::int64_t found = -1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (table::FoldCp1251(rows[r][c]).find(q) == std::string::npos) continue;
            found = static_cast<std::int64_t>(r * rows[r].size() + c);
            if (!last) return found;
        }
    }
    return found;
}

struct GapCase {
    const char* name;
    std::vector<Row> rows;
    std::u16string query;
    std::int64_t first, last;  // field indices, row * 6 + column - 1
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class FindAcrossLineEndsTest
    : public ::testing::TestWithParam<std::tuple<GapCase, std::string_view>> {};

TEST_P(FindAcrossLineEndsTest, AMatchStaysInItsField) {
    const auto& [c, separator] = GetParam();
    const FilmFind find(c.query, false);
    const CutRows cut(c.rows, separator);
    EXPECT_EQ(find.FirstIn(cut.rows), c.first);
    EXPECT_EQ(find.LastIn(cut.rows), c.last);
    // The same fields each in a string of its own give the same answers.
    const CutRows apart(c.rows, separator, true);
    EXPECT_EQ(find.FirstIn(apart.rows), c.first) << "apart";
    EXPECT_EQ(find.LastIn(apart.rows), c.last) << "apart";
    // Where an empty field's view points is never looked at.
    std::vector<FilmTable::Fields> nowhere = cut.rows;
    for (auto& row : nowhere) {
        for (auto& field : row) {
            if (field.empty()) field = std::string_view();
        }
    }
    EXPECT_EQ(find.FirstIn(nowhere), c.first) << "empty views nowhere";
    EXPECT_EQ(find.LastIn(nowhere), c.last) << "empty views nowhere";
}

const std::u16string kPad(20, u'x');

const GapCase kGapCases[] = {
    {"NotAcrossTheLineEnd", {Row{u"аб", u"вг"}}, u"бв", -1, -1},
    {"NotAcrossTheRowsEnd", {Row{u"", u"", u"", u"", u"", u"аб"}, Row{u"вг"}}, u"бв", -1, -1},
    {"TheSecondField", {Row{u"аб", u"вг"}}, u"ВГ", 1, 1},
    {"AWholeField", {Row{u"аб", u"вг"}}, u"аб", 0, 0},
    {"TheLastByteOfTheList", {Row{u"аб", u"вг"}, Row{u"", u"", u"", u"", u"", u"д"}}, u"Д", 11, 11},
    {"TheFirstByte", {Row{u"аб", u"вг", u"", u"", u"", u"а"}}, u"А", 0, 5},
    {"NotOverAnEmptyField", {Row{kPad + u"Ё", u"", u"ё"}}, u"ёё", -1, -1},
    {"PastEmptyFields", {Row{u"", u"", u"бё" + kPad, u"", u"ёё", u"Ёё"}}, u"ЁЁ", 4, 5},
    {"LongerThanEachField",
     {Row{u"ааааааааааааааааа", u"ааааааааааааааааа"}},
     u"аааааааааааааааааа",
     -1,
     -1},
    {"RepeatedLettersAtAFieldsEnd",
     {Row{u"ааааааааааааааааааа", u"ааааабxx", u"ааааа", u"б"}},
     u"ааааб",
     1,
     1},
    {"SixteenAndSeventeen",
     {Row{kPad, u"бвбвбвбвбвбвбвбв", kPad, u"бвбвбвбвбвбвбвбвб"}},
     u"бвбвбвбвбвбвбвбвб",
     3,
     3},
    {"NoRows", {}, u"а", -1, -1},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, FindAcrossLineEndsTest,
    ::testing::Combine(::testing::ValuesIn(kGapCases),
                       ::testing::Values(std::string_view("\r\n"), std::string_view("\n"),
                                         std::string_view("\r"), std::string_view(""))),
    [](const auto& info) {
        const std::string_view sep = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + (sep == "\r\n" ? "_CrLf"
                                                            : sep == "\n" ? "_Lf"
                                                            : sep == "\r" ? "_Cr"
                                                                          : "_BackToBack");
    });

TEST(FindAcrossLineEndsTest, AgreesWithAPlainSearch) {
    // More rows than one pass takes, with line ends between the fields,
    // some rows' fields in strings of their own; one-, two-, three- and
    // longer queries over a few letters, against each field searched alone.
    const std::u16string letters = u"бБвВё";
    Lcg next{31};
    for (const std::string_view separator : {"\r\n", "\n", ""}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<Row> rows(1 + next(150));
            for (auto& row : rows) {
                for (auto& field : row) {
                    const std::size_t len = next(5) == 0 ? next(35) : next(5);
                    for (std::size_t k = 0; k < len; ++k) field += letters[next(letters.size())];
                }
            }
            const CutRows cut(rows, separator);
            const CutRows apart(rows, separator, true);
            std::vector<FilmTable::Fields> mixed = cut.rows;  // some rows apart
            for (std::size_t r = next(9); r < mixed.size(); r += 1 + next(9)) {
                mixed[r] = apart.rows[r];
            }
            // Runs of rows each cut from a text of its own, as rows added
            // from elsewhere lie.
            std::vector<CutRows> pieces;
            pieces.reserve(rows.size());
            for (std::size_t r = 0; r < rows.size();) {
                const std::size_t n = std::min(rows.size() - r, 1 + next(20));
                pieces.emplace_back(std::vector<Row>(rows.begin() + std::ptrdiff_t(r),
                                                     rows.begin() + std::ptrdiff_t(r + n)),
                                    separator);
                r += n;
            }
            std::vector<FilmTable::Fields> segments;
            for (const CutRows& piece : pieces) {
                segments.insert(segments.end(), piece.rows.begin(), piece.rows.end());
            }
            for (const std::u16string_view query :
                 {u"б", u"бв", u"вб", u"ббб", u"бВб", u"ёё", u"бббббббббббббббб", u"ввввб"}) {
                const FilmFind find(query, false);
                const std::array<const std::vector<FilmTable::Fields>*, 3> layouts = {
                    &cut.rows, &mixed, &segments};
                for (const std::vector<FilmTable::Fields>* r : layouts) {
                    const char* what = r == &mixed ? "mixed" : r == &segments ? "pieces" : "cut";
                    EXPECT_EQ(find.FirstIn(*r), PlainIn(*r, query, false))
                        << what << " round " << round << ", " << query.size() << " letters";
                    EXPECT_EQ(find.LastIn(*r), PlainIn(*r, query, true))
                        << what << " round " << round << ", " << query.size() << " letters";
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
    const std::string capitalCell = Cp(u"x" + p.capital + u"y");
    const std::string smallCell = Cp(u"x" + p.small + u"y");
    for (const auto& [query, own, other] : {std::tuple{p.capital, capitalCell, smallCell},
                                            std::tuple{p.small, smallCell, capitalCell}}) {
        EXPECT_TRUE(FilmFind(query, false).Matches(other));
        EXPECT_TRUE(FilmFind(u"x" + query, false).Matches(other)) << "not the first byte";
        EXPECT_TRUE(FilmFind(query, true).Matches(own));
        EXPECT_FALSE(FilmFind(query, true).Matches(other));
        EXPECT_FALSE(FilmFind(u"x" + query, true).Matches(other));
    }
}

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

// "е" and "ё" in either case find each other when case is ignored, at the
// start, inside and at the end of a query and of a cell, and in a query of
// those letters alone; with case, only the same letter.
TEST(CaseFoldTest, YeAndYoFindEachOther) {
    const std::u16string spellings[] = {u"е", u"Е", u"ё", u"Ё"};
    const std::u16string_view shapes[] = {u"%",    u"%ж",  u"ж%",   u"л%гкое",
                                          u"лег%", u"%%%", u"к%%к", u"ночное небо%"};
    const auto put = [](std::u16string_view shape, const std::u16string& letter) {
        std::u16string out;
        for (const char16_t c : shape) out += c == u'%' ? letter : std::u16string(1, c);
        return out;
    };
    for (const std::u16string_view shape : shapes) {
        for (const auto& q : spellings) {
            for (const auto& c : spellings) {
                const std::u16string query = put(shape, q);
                // Long enough for the scan of sixteen bytes at a time.
                const std::string cell =
                    Cp(u"Фильм «" + put(shape, c) + u"» по рассказу Бунина, 1989");
                EXPECT_TRUE(FilmFind(query, false).Matches(cell)) << Cp(query) << " in " << cell;
                EXPECT_EQ(FilmFind(query, true).Matches(cell), q == c)
                    << Cp(query) << " in " << cell;
            }
        }
    }
    EXPECT_TRUE(FilmFind(u"легк", false).Matches(Cp(u"Лёгкое дыхание")));
    EXPECT_TRUE(FilmFind(u"ЛЁГКОЕ", false).Matches(Cp(u"легкое дыхание")));
    EXPECT_FALSE(FilmFind(u"легк", true).Matches(Cp(u"лёгкое дыхание")));
    EXPECT_FALSE(FilmFind(u"елка", false).Matches(Cp(u"ёжик")));
}

TEST(CaseFoldTest, NonLettersMatchOnlyThemselves) {
    // Pairs a careless fold might join: е and є or э, и and й, І and Latin
    // I, the apostrophes and quotes, № and N.
    const std::pair<std::u16string_view, std::u16string_view> distinct[] = {
        {u"е", u"є"}, {u"е", u"э"}, {u"и", u"й"},  {u"І", u"I"},
        {u"і", u"i"}, {u"№", u"N"}, {u"«", u"\""}, {u"\u2019", u"'"},
        {u"1", u"!"}, {u"@", u"`"}, {u"[", u"{"},  {u"\u00B5", u"\u039C"}};
    for (const auto& [a, b] : distinct) {
        const auto cell = table::EncodeCp1251(b);
        if (!cell) continue;  // no byte for it: nothing a cell could hold
        EXPECT_FALSE(FilmFind(a, false).Matches(*cell));
    }
    EXPECT_TRUE(FilmFind(u"№1", false).Matches(Cp(u"Фильм №1")));
}

}  // namespace

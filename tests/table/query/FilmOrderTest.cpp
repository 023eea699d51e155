// Sorting a list by a column: the order of two fields, the row order of a
// whole column, and the rows moved in the table.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OnFewCpus.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"
#include "query/FilmOrder.h"
#include "text/Collation.h"
#include "text/Cp1251.h"

namespace {

std::string Cp(const std::u16string& text) { return table::EncodeCp1251(text).value(); }

struct OrderCase {
    const char* name;
    std::u16string first;   // comes first, ascending
    std::u16string second;  // comes after it
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FieldOrderTest : public ::testing::TestWithParam<OrderCase> {};

table::FilmTable TableOf(const std::vector<std::u16string>& values, int col = 1);

TEST_P(FieldOrderTest, FirstComesBeforeSecond) {
    const OrderCase& c = GetParam();
    const std::string a = Cp(c.first), b = Cp(c.second);
    EXPECT_LT(table::CompareFilmFields(a, b), 0);
    EXPECT_GT(table::CompareFilmFields(b, a), 0);
    EXPECT_EQ(table::CompareFilmFields(a, a), 0);
    // A sort of the two, which goes by keys made of the fields, puts them so
    // too, and the other way round descending (an empty field last both
    // ways).
    const table::FilmTable t = TableOf({c.second, c.first});
    EXPECT_EQ(table::SortedRowOrder(t, 1, false), (std::vector<int>{2, 1}));
    EXPECT_EQ(table::SortedRowOrder(t, 1, true),
              c.second.empty() ? (std::vector<int>{2, 1}) : (std::vector<int>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(
    Collation, FieldOrderTest,
    ::testing::Values(
        // Bytes А–Я and а–я are in order, but capitals would all come first.
        OrderCase{"CaseIgnored", u"агент", u"Бег"}, OrderCase{"CaseThenBytes", u"Агент", u"агент"},
        // ё is byte 0xB8, below every small Russian letter.
        OrderCase{"YoWithYe", u"ежи", u"ёлка"}, OrderCase{"YoBeforeZh", u"ёлка", u"жук"},
        OrderCase{"YeAndYoTieByBytes", u"Ёж", u"ёж"},
        OrderCase{"UkrainianGheAfterGhe", u"гора", u"ґанок"},
        OrderCase{"UkrainianIAfterI", u"иней", u"ірис"},
        OrderCase{"YiBeforeShortI", u"їжак", u"йод"}, OrderCase{"ShortUAfterU", u"ус", u"ўход"},
        // Bytes 0x80–0xBF hold letters and signs: signs sort before letters.
        OrderCase{"GuillemetBeforeLetters", u"«Солярис»", u"Солярис"},
        OrderCase{"NumeroSignBeforeDigits", u"№1", u"1"},
        OrderCase{"DigitsBeforeLatin", u"9 рота", u"Alien"},
        OrderCase{"LatinBeforeCyrillic", u"Zardoz", u"Андрей"},
        OrderCase{"LatinCaseIgnored", u"alien", u"Brazil"},
        OrderCase{"PrefixFirst", u"Сталкер", u"Сталкер 2"},
        OrderCase{"LongSharedStart", u"Приключения Шерлока", u"Приключения Электроника"},
        // A run of digits is one number, wherever it stands.
        OrderCase{"NumbersAsNumbers", u"9", u"10"},
        OrderCase{"NumberAtTheStart", u"95 мин", u"163 мин"},
        OrderCase{"NumberAtTheEnd", u"Брат 2", u"Брат 10"},
        OrderCase{"NumberInTheMiddle", u"Часть 9 из 12", u"Часть 10 из 12"},
        OrderCase{"NumberThenText", u"1999 г.", u"2000"},
        OrderCase{"NumberPrefixFirst", u"2000", u"2000 г."},
        OrderCase{"SameNumberThenText", u"7 самураев", u"7 стариков"},
        OrderCase{"NumberBeforeLetter", u"Ива1", u"Иван"},
        OrderCase{"SignBeforeNumber", u"Ива-", u"Ива1"}, OrderCase{"LeadingZeros", u"7", u"08"},
        OrderCase{"LeadingZerosInText", u"Серия 009", u"Серия 10"},
        OrderCase{"EqualNumbersByBytes", u"007", u"7"}, OrderCase{"ZeroAndZeros", u"0", u"00"},
        OrderCase{"LongNumbers", u"99999999999999999999", u"100000000000000000000"},
        // Above 2^62, 2^63 - 1 with a leading zero against 2^63: nineteen
        // digits, past what an integer of a key holds, each counted.
        OrderCase{"NineteenDigitNumbers", u"Серия 09223372036854775807",
                  u"Серия 9223372036854775808"},
        OrderCase{"LongNumbersOfOneLength", u"x12345678901234567890123",
                  u"x12345678901234567890124"},
        OrderCase{"EmptyLast", u"я", u""}, OrderCase{"EmptyLastAfterNumbers", u"5", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain statement of the order, to check the sort against: each field a
// list of tokens (a sign by its byte, a number by its digits without leading
// zeros, a letter by its place in its alphabet), compared in turn, then the
// bytes; empty fields last.
struct RefToken {
    int kind;           // 0 sign, 1 number, 2 Latin letter, 3 Cyrillic letter
    std::string value;  // the byte, the digits, or the place as one char

    bool operator<(const RefToken& o) const {
        if (kind != o.kind) return kind < o.kind;
        if (kind == 1 && value.size() != o.value.size()) return value.size() < o.value.size();
        return value < o.value;
    }
};

std::vector<RefToken> RefTokens(const std::u16string& field) {
    const std::u16string cyrillic = u"абвгдежзийклмнопрстуфхцчшщъыьэюя";
    const std::u16string capitals = u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    std::vector<RefToken> out;
    for (std::size_t i = 0; i < field.size();) {
        char16_t c = field[i];
        if (c >= u'0' && c <= u'9') {
            std::string digits;
            for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i) {
                if (!digits.empty() || field[i] != u'0') digits += char(field[i]);
            }
            out.push_back({1, digits});
            continue;
        }
        ++i;
        if (c == u'ё' || c == u'Ё') c = u'е';
        if (const auto at = capitals.find(c); at != std::u16string::npos) c = cyrillic[at];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c >= u'a' && c <= u'z') {
            out.push_back({2, std::string(1, char(c))});
        } else if (const auto at = cyrillic.find(c); at != std::u16string::npos) {
            out.push_back({3, std::string(1, char(at))});
        } else {
            out.push_back({0, Cp(std::u16string(1, c))});
        }
    }
    return out;
}

// Negative, zero or positive, as CompareFilmFields.
int RefCompare(const std::u16string& a, const std::u16string& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    const std::vector<RefToken> ta = RefTokens(a), tb = RefTokens(b);
    if (ta < tb) return -1;
    if (tb < ta) return 1;
    const std::string ba = Cp(a), bb = Cp(b);
    return ba < bb ? -1 : ba > bb ? 1 : 0;
}

int Sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Fields made to lie close to each other in the order: shared beginnings
// shorter, as long as and longer than a key or two, numbers with leading
// zeros and of more than 19 digits (one of hundreds), digits at the start,
// in the middle and at the end, Latin and Cyrillic of either case, "ё" and
// "е", signs.
std::vector<std::u16string> GeneratedFields(std::size_t count, std::uint32_t seed) {
    std::uint64_t s = seed;
    const auto below = [&s](std::size_t n) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return std::size_t((s >> 33) % n);
    };
    const std::u16string stems[] = {u"",
                                    u"Брат ",
                                    u"брат",
                                    u"Серия 0",
                                    u"Приключения Элек",      // 16 letters
                                    u"Приключения Эле",       // 15
                                    u"Приключения Электрон",  // 20
                                    u"Приключения Электроника в стране",
                                    u"Ёлки ",
                                    u"елки ",
                                    u"Alien ",
                                    u"alien",
                                    u"Star Wars Episode ",
                                    u"1 2 3 4 5 6 7 8 9 10 11 12 "};
    const std::u16string pieces[] = {u"0",
                                     u"00",
                                     u"007",
                                     u"1",
                                     u"2",
                                     u"9",
                                     u"10",
                                     u"95",
                                     u" ",
                                     u"-",
                                     u".",
                                     u"№",
                                     u"а",
                                     u"А",
                                     u"е",
                                     u"ё",
                                     u"Ё",
                                     u"z",
                                     u"Z",
                                     u"мин",
                                     u" мин",
                                     u"ж",
                                     u"я",
                                     u"1999",
                                     u"12345678901234567890",
                                     u"12345678901234567891",
                                     u"00000000000000000000001",
                                     u"9" + std::u16string(43, u'0')};
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string f = stems[below(std::size(stems))];
        const std::size_t n = below(6);
        for (std::size_t k = 0; k < n; ++k) f += pieces[below(std::size(pieces))];
        if (below(300) == 0) f.append(1, u'1').append(250 + below(60), u'7');  // past any count
        out.push_back(f);
    }
    return out;
}

TEST(FieldOrderTest, AgreesWithAPlainStatementOfTheOrder) {
    const std::vector<std::u16string> fields = GeneratedFields(700, 1);
    std::vector<std::string> bytes;
    for (const auto& f : fields) bytes.push_back(Cp(f));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (std::size_t j = 0; j < fields.size(); ++j) {
            ASSERT_EQ(Sign(table::CompareFilmFields(bytes[i], bytes[j])),
                      RefCompare(fields[i], fields[j]))
                << bytes[i] << " against " << bytes[j];
        }
    }
}

// A table of one column's values (the title column unless `col` says else).
table::FilmTable TableOf(const std::vector<std::u16string>& values, int col) {
    table::FilmTable t;
    t.Initialise();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) t.AddRow();
        t.SetCells(col, static_cast<int>(i + 1), Cp(values[i]));
        t.SetCells(2, static_cast<int>(i + 1), std::to_string(i + 1));  // where it came from
    }
    return t;
}

std::vector<std::string> Column(const table::FilmTable& t, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < t.RowCount(); ++r) out.emplace_back(t.Cells(col, r));
    return out;
}

TEST(SortedRowOrderTest, AscendingDescendingAndStable) {
    const table::FilmTable t =
        TableOf({u"Сталкер", u"", u"зеркало", u"Солярис", u"Зеркало", u"", u"зеркало"});
    EXPECT_EQ(table::SortedRowOrder(t, 1, false), (std::vector<int>{5, 3, 7, 4, 1, 2, 6}));
    // Reversed, but equal fields keep their order and empty ones stay last.
    EXPECT_EQ(table::SortedRowOrder(t, 1, true), (std::vector<int>{1, 4, 3, 7, 5, 2, 6}));
}

TEST(SortedRowOrderTest, NumbersInEveryColumn) {
    for (const int col : {1, 3, 4}) {
        SCOPED_TRACE(col);
        const table::FilmTable years =
            TableOf({u"1979", u"около 1970", u"", u"972", u"1972", u"1979"}, col);
        EXPECT_EQ(table::SortedRowOrder(years, col, false), (std::vector<int>{4, 5, 1, 6, 2, 3}));
        const table::FilmTable times = TableOf({u"163 мин", u"95 мин", u"120 мин"}, col);
        EXPECT_EQ(table::SortedRowOrder(times, col, false), (std::vector<int>{2, 3, 1}));
        EXPECT_EQ(table::SortedRowOrder(times, col, true), (std::vector<int>{1, 3, 2}));
    }
}

// The sort of generated fields, both ways, is the stable sort of the plain
// statement of the order: at a few hundred rows (one thread, runs of equal
// keys refined by the fields) and at a quarter of a million (keyed and
// refined in parts at once).
TEST(SortedRowOrderTest, AgreesWithAPlainStatementOfTheOrder) {
    for (const std::size_t rows : {std::size_t(600), std::size_t(250000)}) {
        const std::vector<std::u16string> fields = GeneratedFields(rows, 7);
        table::FilmTable t = TableOf(fields);
        std::vector<std::vector<RefToken>> tokens;
        for (const auto& f : fields) tokens.push_back(RefTokens(f));
        // RefCompare, with each field's tokens made once.
        const auto less = [&](int x, int y, bool descending) {
            const auto& a = fields[std::size_t(x - 1)];
            const auto& b = fields[std::size_t(y - 1)];
            if (a.empty() || b.empty()) return !a.empty() && b.empty();
            const auto& ta = tokens[std::size_t(x - 1)];
            const auto& tb = tokens[std::size_t(y - 1)];
            int c = ta < tb ? -1 : tb < ta ? 1 : Cp(a).compare(Cp(b));
            if (descending) c = -c;
            return c < 0;
        };
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::to_string(rows) + (descending ? " descending" : " ascending"));
            std::vector<int> expected(rows);
            for (std::size_t i = 0; i < rows; ++i) expected[i] = int(i + 1);
            std::stable_sort(expected.begin(), expected.end(),
                             [&](int x, int y) { return less(x, y, descending); });
            const std::vector<int> order = table::SortedRowOrder(t, 1, descending);
            ASSERT_EQ(order.size(), rows);
            for (std::size_t i = 0; i < rows; ++i) {
                ASSERT_EQ(order[i], expected[i])
                    << "place " << i + 1 << ": " << t.Cells(1, order[i]) << " where "
                    << t.Cells(1, expected[i]) << " belongs";
            }
        }
    }
}

TEST(SortedRowOrderTest, ManyRowsAgreeWithTheFieldOrder) {
    // Keys that hold a field's first units only must never decide against
    // the full order.
    std::vector<std::u16string> values;
    const std::u16string stems[] = {
        u"Приключения ", u"приключения", u"Прик", u"ПРИКЛЮЧЕНИЯ ", u"Ё", u"е", u"12", u"0012"};
    for (int i = 0; i < 400; ++i) {
        values.push_back(stems[i % 8] + std::u16string(1, char16_t(u'а' + (i * 7) % 32)));
    }
    for (const char16_t* number : {u"12", u"0012", u"5", u"1000000000000000000000", u"12"}) {
        values.push_back(number);
    }
    for (int col : {1, 3}) {
        const table::FilmTable t = TableOf(values, col);
        const std::vector<int> order = table::SortedRowOrder(t, col, false);
        for (std::size_t i = 1; i < order.size(); ++i) {
            const int c =
                table::CompareFilmFields(t.Cells(col, order[i - 1]), t.Cells(col, order[i]));
            ASSERT_TRUE(c < 0 || (c == 0 && order[i - 1] < order[i])) << "at " << i;
        }
    }
}

// A list long enough to be keyed and refined in parts at once: titles that
// share long beginnings (past one key and past two), differ in case and in
// "ё", repeat by the hundred, and years among texts; both ways, the order
// must agree with the field order and keep equal fields in row order.
TEST(SortedRowOrderTest, LongListSortedInPartsAgreesWithTheFieldOrder) {
    // Three beginnings longer than a key, each a run of a hundred thousand
    // equal keys over differing fields, which the parts must not cut.
    const std::string stems[] = {
        "\xCF\xF0\xE8\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF "
        "\xE1\xEE\xEB\xFC\xF8\xEE\xE9 \xE7\xE2\xE5\xE7\xE4\xFB ",
        "\xEF\xF0\xE8\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF "
        "\xB8\xEB\xEA\xE8 ",
        "\xEF\xF0\xE8\xEA\xEB\xFE\xF7\xE5\xED\xE8\xFF "
        "\xE5\xEB\xEA\xE8 ",
        "1972",
        "0972",
        ""};
    std::string bytes;
    constexpr int kRows = 300000;
    for (int i = 0; i < kRows; ++i) {
        const std::string title = stems[i % 20 < 18 ? i % 3 : 3 + i % 3] +
                                  std::to_string((std::int64_t{i} * 7919) % 1000);
        const std::string year =
            (i % 11 == 0) ? "" : std::to_string(1900 + (std::int64_t{i} * 31) % 120);
        bytes += title + "\r\n\r\n" + year + "\r\n\r\n\r\n\r\n";
    }
    table::FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    ASSERT_EQ(t.RowCount(), kRows + 1);
    for (const int col : {1, 3}) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::to_string(col) + (descending ? " descending" : " ascending"));
            const std::vector<int> order = table::SortedRowOrder(t, col, descending);
            ASSERT_EQ(order.size(), std::size_t(kRows));
            std::vector<bool> seen(kRows + 1, false);
            for (const int r : order) {
                ASSERT_FALSE(seen[std::size_t(r)]) << "row " << r << " twice";
                seen[std::size_t(r)] = true;
            }
            for (std::size_t i = 1; i < order.size(); ++i) {
                const std::string_view a = t.Cells(col, order[i - 1]);
                const std::string_view b = t.Cells(col, order[i]);
                int c = table::CompareFilmFields(a, b);
                if (descending && !a.empty() && !b.empty()) c = -c;
                ASSERT_TRUE(c < 0 || (c == 0 && order[i - 1] < order[i])) << "at " << i;
            }
        }
    }
}

// Each part of a long list holds one title over and over, the two titles
// agreeing in more than a key's units: that each part's rows are all alike
// says nothing of the run they make together, which the second words order.
TEST(SortedRowOrderTest, OneTitleInEachPartIsNotOneTitleInAll) {
    constexpr int kHalf = 40000;
    const std::string night = Cp(u"Северная ночь"), star = Cp(u"Северная звезда");
    std::string bytes;
    for (int i = 0; i < 2 * kHalf; ++i)
        bytes += (i < kHalf ? night : star) + "\r\n\r\n\r\n\r\n\r\n\r\n";
    table::FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    ASSERT_EQ(t.RowCount(), 2 * kHalf + 1);
    std::vector<int> nights(kHalf), stars(kHalf);
    for (int i = 0; i < kHalf; ++i) {
        nights[std::size_t(i)] = i + 1;
        stars[std::size_t(i)] = kHalf + i + 1;
    }
    std::vector<int> ascending = stars, descending = nights;
    ascending.insert(ascending.end(), nights.begin(), nights.end());
    descending.insert(descending.end(), stars.begin(), stars.end());
    EXPECT_TRUE(table::SortedRowOrder(t, 1, false) == ascending) << "\"звезда\" before \"ночь\"";
    EXPECT_TRUE(table::SortedRowOrder(t, 1, true) == descending) << "\"ночь\" before \"звезда\"";
}

#if defined(__linux__)
// A sort starts no more threads than the CPUs the process may run on: on
// one CPU (as under taskset -c 0) it works alone, on two with two.
TEST(SortedRowOrderTest, ThreadsFromTheCpusThisProcessMayUse) {
    const auto seen =
        testsupport::CountsOnOneAndTwoCpus([] { return table::SortThreads(10'000'000); });
    if (seen.empty()) GTEST_SKIP() << "this process may use only one CPU";
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(table::SortThreads(1000), 1) << "a short list is sorted by one thread";
    EXPECT_GE(table::SortThreads(10'000'000), 2);
}
#endif

TEST(SortedRowOrderTest, InvertedOrderPutsRowsBack) {
    table::FilmTable t = TableOf({u"в", u"а", u"б", u"г"});
    const std::vector<int> order = table::SortedRowOrder(t, 1, false);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(table::InvertedOrder(order), (std::vector<int>{3, 1, 2, 4}));
    t.ReorderRows(order);
    t.ReorderRows(table::InvertedOrder(order));
    EXPECT_EQ(Column(t, 1), (std::vector<std::string>{Cp(u"в"), Cp(u"а"), Cp(u"б"), Cp(u"г")}));
    EXPECT_THROW(table::InvertedOrder({1, 3}), std::out_of_range);
}

TEST(ReorderRowsTest, FieldsMoveNumbersStay) {
    table::FilmTable t = TableOf({u"в", u"а", u"б"});
    t.SetCells(6, 2, "5");  // a written field moves with its row
    const std::string_view written = t.Cells(6, 2);
    t.ReorderRows(table::SortedRowOrder(t, 1, false));
    EXPECT_EQ(Column(t, 1), (std::vector<std::string>{Cp(u"а"), Cp(u"б"), Cp(u"в")}));
    EXPECT_EQ(Column(t, 2), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_EQ(Column(t, 6), (std::vector<std::string>{"5", "", ""}));
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(t.Cells(6, 1).data(), written.data()) << "a view of a written cell stays valid";
    // The inverse order gives the old table back.
    t.ReorderRows({3, 1, 2});
    EXPECT_EQ(Column(t, 1), (std::vector<std::string>{Cp(u"в"), Cp(u"а"), Cp(u"б")}));
    EXPECT_EQ(Column(t, 6), (std::vector<std::string>{"", "5", ""}));
}

TEST(ReorderRowsTest, LoadedRowsMove) {
    table::FilmTable t;
    t.Initialise();
    // Two rows as a film file has them, and one ended by LF alone, which
    // the table keeps another way.
    table::LoadFilmBytes(
        "bb\r\n11\r\n\r\n\r\n\r\n\r\naa\r\n22\r\n\r\n\r\n\r\n\r\n"
        "cc\n33\n\n\n\n\n",
        t);
    t.ReorderRows({3, 2, 1});
    EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"cc", "aa", "bb"}));
    EXPECT_EQ(Column(t, 2), (std::vector<std::string>{"33", "22", "11"}));
    EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(table::FilmFileBytes(t),
              "cc\r\n33\r\n\r\n\r\n\r\n\r\naa\r\n22\r\n\r\n\r\n\r\n\r\n"
              "bb\r\n11\r\n\r\n\r\n\r\n\r\n");
    t.ReorderRows({3, 2, 1});
    EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"bb", "aa", "cc"}));
}

TEST(ReorderRowsTest, BadOrdersAreRefusedAndChangeNothing) {
    table::FilmTable t = TableOf({u"a", u"b", u"c"});
    const std::vector<std::vector<int>> bad = {{1, 2}, {1, 2, 2}, {0, 1, 2}, {1, 2, 4}};
    for (const auto& order : bad) {
        EXPECT_THROW(t.ReorderRows(order), std::invalid_argument);
        EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"a", "b", "c"}));
    }
}

}  // namespace

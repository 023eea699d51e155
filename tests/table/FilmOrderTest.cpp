// Sorting a list by a column: the order of two fields, the row order of a
// whole column, and the rows moved in the table.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "FilmFileBytes.h"
#include "FilmOrder.h"
#include "FilmTable.h"

namespace {

std::string Cp(const std::u16string& text) { return table::EncodeCp1251(text).value(); }

struct OrderCase {
    const char* name;
    std::u16string first;   // comes first, ascending
    std::u16string second;  // comes after it
    bool numeric;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FieldOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FieldOrderTest, FirstComesBeforeSecond) {
    const OrderCase& c = GetParam();
    const std::string a = Cp(c.first), b = Cp(c.second);
    EXPECT_LT(table::CompareFilmFields(a, b, c.numeric), 0);
    EXPECT_GT(table::CompareFilmFields(b, a, c.numeric), 0);
    EXPECT_EQ(table::CompareFilmFields(a, a, c.numeric), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Collation, FieldOrderTest,
    ::testing::Values(
        // Bytes А–Я and а–я are in order, but capitals would all come first.
        OrderCase{"CaseIgnored", u"агент", u"Бег", false},
        OrderCase{"CaseThenBytes", u"Агент", u"агент", false},
        // ё is byte 0xB8, below every small Russian letter.
        OrderCase{"YoWithYe", u"ежи", u"ёлка", false},
        OrderCase{"YoBeforeZh", u"ёлка", u"жук", false},
        OrderCase{"YeAndYoTieByBytes", u"Ёж", u"ёж", false},
        OrderCase{"UkrainianGheAfterGhe", u"гора", u"ґанок", false},
        OrderCase{"UkrainianIAfterI", u"иней", u"ірис", false},
        OrderCase{"YiBeforeShortI", u"їжак", u"йод", false},
        OrderCase{"ShortUAfterU", u"ус", u"ўход", false},
        // Bytes 0x80–0xBF hold letters and signs: signs sort before letters.
        OrderCase{"GuillemetBeforeLetters", u"«Солярис»", u"Солярис", false},
        OrderCase{"NumeroSignBeforeDigits", u"№1", u"1", false},
        OrderCase{"DigitsBeforeLatin", u"9 рота", u"Alien", false},
        OrderCase{"LatinBeforeCyrillic", u"Zardoz", u"Андрей", false},
        OrderCase{"LatinCaseIgnored", u"alien", u"Brazil", false},
        OrderCase{"PrefixFirst", u"Сталкер", u"Сталкер 2", false},
        OrderCase{"LongSharedStart", u"Приключения Шерлока", u"Приключения Электроника", false},
        // Text order, digit by digit.
        OrderCase{"TextNumbersAsText", u"10", u"9", false},
        OrderCase{"NumbersAsNumbers", u"9", u"10", true},
        OrderCase{"NumbersBeforeText", u"2000", u"1999 г.", true},
        OrderCase{"LeadingZeros", u"7", u"08", true},
        OrderCase{"EqualNumbersByBytes", u"007", u"7", true},
        OrderCase{"LongNumbers", u"99999999999999999999", u"100000000000000000000", true},
        OrderCase{"EmptyLast", u"я", u"", false},
        OrderCase{"EmptyLastAfterNumbers", u"5", u"", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A table of one column's values (the title column unless `col` says else).
table::FilmTable TableOf(const std::vector<std::u16string>& values, int col = 1) {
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

TEST(SortedRowOrderTest, YearsAsNumbersFirst) {
    const table::FilmTable t = TableOf({u"1979", u"около 1970", u"", u"972", u"1972", u"1979"}, 3);
    EXPECT_EQ(table::SortedRowOrder(t, 3, false), (std::vector<int>{4, 5, 1, 6, 2, 3}));
    // The title column takes the same texts as text.
    const table::FilmTable titles = TableOf({u"1979", u"972", u"1972"}, 1);
    EXPECT_EQ(table::SortedRowOrder(titles, 1, false), (std::vector<int>{3, 1, 2}));
}

TEST(SortedRowOrderTest, ManyRowsAgreeWithTheFieldOrder) {
    // Keys cut at five letters must never decide against the full order.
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
            const int c = table::CompareFilmFields(
                t.Cells(col, order[i - 1]), t.Cells(col, order[i]), table::IsNumericColumn(col));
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
                int c = table::CompareFilmFields(a, b, table::IsNumericColumn(col));
                if (descending && !a.empty() && !b.empty()) c = -c;
                ASSERT_TRUE(c < 0 || (c == 0 && order[i - 1] < order[i])) << "at " << i;
            }
        }
    }
}

#if defined(__linux__)
// A sort starts no more threads than the CPUs the process may run on: on
// one CPU (as under taskset -c 0) it works alone, on two with two.
TEST(SortedRowOrderTest, ThreadsFromTheCpusThisProcessMayUse) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "this process may use only one CPU";
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
        if (CPU_ISSET(c, &before)) cpus.push_back(c);
    }
    std::vector<std::pair<int, int>> seen;  // CPUs allowed, threads
    for (const std::size_t allowed : {std::size_t(1), std::size_t(2)}) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        seen.emplace_back(int(allowed), table::SortThreads(10'000'000));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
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

// The statistics of a list: what counts as a year, a running time and a
// rating, how fields are grouped, and the whole count against a plain one
// over generated films.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FilmListGenerator.h"
#include "TempDir.h"
#include "file/FilmFile.h"
#include "query/FilmStats.h"
#include "text/Cp1251.h"

namespace {

using Kind = table::StatsBar::Kind;

// value() throws when the encoder gives no result, so a literal it cannot turn into bytes ends the
// test instead of feeding it wrong input.
std::string Cp(std::u16string_view s) { return table::EncodeCp1251(s).value(); }

// Strips plain spaces alone, from both ends; a tab would stay. The reference count uses it on
// ratings.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Once the loop above has run, a string that is not empty has a character other than a space,
    // so npos can only mean an empty string, and then nothing is erased. For "  8,5" the first
    // such character is at 2 and "8,5" remains.
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    return s;
}

// Films of which only one field is set: the others stay empty.
table::FilmStatsSnapshot FilmsWith(int field, const std::vector<std::u16string>& values) {
    table::FilmStatsSnapshot films;
    std::vector<std::string> bytes;
    // All values are encoded before the first film is added, so the vector no longer grows while
    // the second loop refers to its strings.
    for (const std::u16string& v : values) bytes.push_back(Cp(v));
    for (const std::string& b : bytes) {
        table::FilmTable::Fields f{};
        // Fields are indexed from 0 here, so the callers pass 1 for the genre and 4 for the
        // director. Cells(), used further down, counts its columns from 1.
        f[std::size_t(field)] = b;
        films.Add(f);
    }
    return films;
}

// A chart as "label=films" pieces, the kinds named in brackets.
std::vector<std::string> Shown(const std::vector<table::StatsBar>& bars) {
    std::vector<std::string> out;
    for (const table::StatsBar& b : bars) {
        std::string name;
        // The bars stay in the order the count gave them, so a comparison with the result checks
        // the order as well as the numbers.
        switch (b.kind) {
            case Kind::kValue:
                table::AppendUtf8(b.label, name);
                break;
            case Kind::kOthers:
                // The number in the brackets is how many groups were merged, the one after "=" how
                // many films they have together: "[others 3]=12" is three groups with twelve
                // films.
                name = "[others " + std::to_string(b.groups) + "]";
                break;
            case Kind::kNotNumber:
                name = "[not a number]";
                break;
            case Kind::kEmpty:
                name = "[empty]";
                break;
        }
        out.push_back(name + "=" + std::to_string(b.films));
    }
    return out;
}

struct NumberCase {
    const char16_t* field;
    // All three are optional doubles so that one table serves the three readers; nullopt means
    // that the field must be refused as that kind of number. "12345", for instance, is no year but
    // passes as minutes and as a rating.
    std::optional<double> year, minutes, rating;
};

// One field read as each of the three numbers.
const NumberCase kNumbers[] = {
    {u"1979", 1979, 1979, 1979},
    {u"  1979\t", 1979, 1979, 1979},
    {u"1979 г.", 1979, std::nullopt, std::nullopt},
    {u"1979г", 1979, std::nullopt, std::nullopt},
    {u"1979 Г", 1979, std::nullopt, std::nullopt},
    {u"1979 гг", std::nullopt, std::nullopt, std::nullopt},
    {u"12345", std::nullopt, 12345, 12345},
    {u"0", std::nullopt, std::nullopt, 0},
    {u"0095", 95, 95, 95},
    {u"95 мин", std::nullopt, 95, std::nullopt},
    {u"95мин.", std::nullopt, 95, std::nullopt},
    {u"95 МИН", std::nullopt, 95, std::nullopt},
    {u"95 минут", std::nullopt, std::nullopt, std::nullopt},
    {u"1 ч 35 мин", std::nullopt, std::nullopt, std::nullopt},
    {u"1234567", std::nullopt, std::nullopt, 1234567},
    {u"8.5", std::nullopt, std::nullopt, 8.5},
    {u"8,5", std::nullopt, std::nullopt, 8.5},
    {u" 7,25 ", std::nullopt, std::nullopt, 7.25},
    {u"8.", std::nullopt, std::nullopt, std::nullopt},
    {u".5", std::nullopt, std::nullopt, std::nullopt},
    {u"8/10", std::nullopt, std::nullopt, std::nullopt},
    {u"-1", std::nullopt, std::nullopt, std::nullopt},
    {u"8.5.1", std::nullopt, std::nullopt, std::nullopt},
    {u"1234567890", std::nullopt, std::nullopt, std::nullopt},
    {u"восемь", std::nullopt, std::nullopt, std::nullopt},
    {u"", std::nullopt, std::nullopt, std::nullopt},
    {u"   ", std::nullopt, std::nullopt, std::nullopt},
};

TEST(FilmStatsNumbersTest, YearsRunningTimesAndRatings) {
    for (const NumberCase& c : kNumbers) {
        const std::string field = Cp(c.field);
        SCOPED_TRACE(table::DecodeCp1251(field).size());
        std::string shown;
        // The field is in the Windows code page, so a UTF-8 copy is made for the failure messages.
        table::AppendUtf8(field, shown);
        const std::optional<int> year = table::YearOf(field);
        const std::optional<unsigned> minutes = table::MinutesOf(field);
        const std::optional<double> rating = table::RatingOf(field);
        // The int is widened to a double to match the table's type, which is exact for numbers of
        // this size. The minutes below are treated alike.
        EXPECT_EQ(year ? std::optional<double>(*year) : std::nullopt, c.year)
            << '"' << shown << '"';
        EXPECT_EQ(minutes ? std::optional<double>(*minutes) : std::nullopt, c.minutes)
            << '"' << shown << '"';
        // This must be an ASSERT: the comparison below dereferences both optionals, and *c.rating
        // has to hold a value whenever the rating does.
        ASSERT_EQ(rating.has_value(), c.rating.has_value()) << '"' << shown << '"';
        if (rating) {
            EXPECT_DOUBLE_EQ(*rating, *c.rating) << '"' << shown << '"';
        }
    }
}

struct GroupCase {
    const char* name;
    std::vector<std::u16string> directors;
    std::vector<std::string> bars;
    // Empty fields are not a group of their own in this number: "", "Гайдай", spaces and a tab
    // give two bars but one distinct director.
    std::size_t distinct;
};

TEST(FilmStatsGroupsTest, FieldsGroupAsTheSortComparesThem) {
    const GroupCase cases[] = {
        {"case ignored, the first film's spelling shown",
         {u"рязанов", u"Рязанов", u"РЯЗАНОВ"},
         {"рязанов=3"},
         1},
        {"ё as е", {u"Алёшин", u"Алешин", u"АЛЁШИН"}, {"Алёшин=3"}, 1},
        {"a Latin letter is another letter",
         {u"Рязанов", u"Рязaнов"},
         {"Рязaнов=1", "Рязанов=1"},
         2},
        {"spaces at the ends and runs of spaces",
         {u"Рязанов Э.А.", u"  Рязанов \t Э.А. ", u"Рязанов Э. А."},
         {"Рязанов Э.А.=2", "Рязанов Э. А.=1"},
         2},
        {"empty fields last, spaces alone are empty",
         {u"", u"Гайдай", u"   ", u"\t"},
         {"Гайдай=1", "[empty]=3"},
         1},
        {"most films first, alike counts by their text",
         {u"Я", u"ж", u"Б", u"а", u"Я", u"в", u"Я", u"б", u"е", u"д", u"г"},
         {"Я=3", "Б=2", "а=1", "в=1", "г=1", "д=1", "е=1", "ж=1"},
         8},
    };
    for (const GroupCase& c : cases) {
        const std::optional<table::FilmStats> st = table::CountFilmStats(FilmsWith(4, c.directors));
        ASSERT_TRUE(st) << c.name;
        EXPECT_EQ(Shown(st->byDirector), c.bars) << c.name;
        EXPECT_EQ(st->directors, c.distinct) << c.name;
        // The film total does include the films with an empty director, 4 in the case of the empty
        // fields, although just one of them counts towards the distinct directors.
        EXPECT_EQ(st->films, c.directors.size()) << c.name;
    }
}

TEST(FilmStatsGroupsTest, BeyondTheMostCommonGenresTheRestIsOneBar) {
    std::vector<std::u16string> genres;
    // Genre i is in 20 - i films: 0 the most common.
    for (int i = 0; i < 18; ++i) {
        // Genre 0 is "жанр а" with 20 films, genre 14 is "жанр о" with 6, and genre 17 is "жанр с"
        // with 3. No two counts are equal, so the order of the bars never rests on the names.
        for (int n = 0; n < 20 - i; ++n) genres.push_back(u"жанр " + std::u16string(1, u'а' + i));
    }
    genres.push_back(u"");
    const std::optional<table::FilmStats> st = table::CountFilmStats(FilmsWith(1, genres));
    ASSERT_TRUE(st);
    const std::vector<std::string> bars = Shown(st->byGenre);
    // The two extra bars are the merged rest and the empty fields. The ASSERT also guards the
    // indexing below.
    ASSERT_EQ(bars.size(), table::FilmStats::kTopGroups + 2);
    EXPECT_EQ(bars.front(), "жанр а=20");
    EXPECT_EQ(bars[table::FilmStats::kTopGroups - 1], "жанр о=6");
    // п, р, с: 5 + 4 + 3 films.
    EXPECT_EQ(bars[table::FilmStats::kTopGroups], "[others 3]=12");
    EXPECT_EQ(bars.back(), "[empty]=1");
}

TEST(FilmStatsGroupsTest, YearsDecadesAndRatingsAscendingThenTextThenEmpty) {
    table::FilmStatsSnapshot films;
    // The two arrays are read in parallel, one film per index, and must stay equally long. \xE3 is
    // "г" in the Windows code page, so that field reads as the year 1979 again.
    const std::string year[] = {"1979", "1971", "", "1965", Cp(u"скоро"), "1979 \xE3.", "2001"};
    const std::string rating[] = {"8", "8,9", "10", "", "9.0", Cp(u"хорошо"), "7.5"};
    for (std::size_t i = 0; i < std::size(year); ++i) {
        table::FilmTable::Fields f{};
        f[2] = year[i];
        f[5] = rating[i];
        films.Add(f);
    }
    const std::optional<table::FilmStats> st = table::CountFilmStats(films);
    ASSERT_TRUE(st);
    EXPECT_EQ(Shown(st->byYear), (std::vector<std::string>{"1965=1", "1971=1", "1979=2", "2001=1",
                                                           "[not a number]=1", "[empty]=1"}));
    // 1971, 1979 and "1979 г." fall into the decade 1970; a decade is labelled by its first year.
    EXPECT_EQ(Shown(st->byDecade), (std::vector<std::string>{"1960=1", "1970=3", "2000=1",
                                                             "[not a number]=1", "[empty]=1"}));
    // Ratings are grouped by their whole part: "8" and "8,9" share bar 8, and 7.5 goes to 7. Bar
    // 10 comes after 9, which an order by text would not give.
    EXPECT_EQ(Shown(st->byRating), (std::vector<std::string>{"7=1", "8=2", "9=1", "10=1",
                                                             "[not a number]=1", "[empty]=1"}));
    // Seven films less the empty year and the one in words leave 5 dated; two of those share 1979,
    // hence 4 distinct years below.
    EXPECT_EQ(st->dated, 5u);
    EXPECT_EQ(st->firstYear, 1965);
    EXPECT_EQ(st->lastYear, 2001);
    EXPECT_EQ(st->years, 4u);
    EXPECT_EQ(st->rated, 5u);
    // The sum takes the ratings as written, 43.4 in all, not the whole parts the bars are grouped
    // by, which would give 42.
    EXPECT_DOUBLE_EQ(st->ratingSum, 8 + 8.9 + 10 + 9 + 7.5);
}

// The plain way, on UTF-16 text: small letters, "е" for "ё", spaces trimmed
// and runs of them one.
std::u16string PlainKey(std::string_view bytes) {
    std::u16string in = table::DecodeCp1251(bytes), out;
    for (char16_t c : in) {
        // The range А to Я does not contain "Ё", which is why the line for "ё" has to name both
        // cases.
        if (c >= u'А' && c <= u'Я') c = char16_t(c - u'А' + u'а');
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c == u'ё' || c == u'Ё') c = u'е';
        // Tabs and no-break spaces must become plain spaces before the next test, or a mixed run
        // would not collapse. "  Рязанов \t Э.А. " ends up as "рязанов э.а.".
        if (c == u'\t' || c == u'\u00A0') c = u' ';
        // Drops leading spaces as well as repeated ones; at most one space can be left at the end,
        // for the loop after this one.
        if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == u' ') out.pop_back();
    return out;
}

// The films of a generated list, some of them written again with other
// case, "ё" or spaces, or with a field emptied, as users type them.
std::vector<testsupport::Film> VariedFilms(std::size_t count) {
    std::vector<testsupport::Film> films;
    for (std::size_t i = 0; i < count; ++i) {
        testsupport::Film f = testsupport::GeneratedFilm(i);
        std::u16string title = table::DecodeCp1251(f[0]);
        // Remainders 0 and 6 have no case, so those films stay as generated and the varied
        // spellings have plain ones to be grouped with.
        switch (i % 7) {
            case 1:
                for (char16_t& c : title) {
                    if (c >= u'а' && c <= u'я') c = char16_t(c - u'а' + u'А');
                }
                break;
            case 2:
                // PlainKey turns "ё" back into "е", so the new title must still fall into the same
                // group as the unchanged one.
                std::replace(title.begin(), title.end(), u'е', u'ё');
                f[4] = "  " + f[4] + " ";
                break;
            case 3:
                title = u" " + title + u"  ";
                // A bare number from 60 to 109 with no unit after it; film 3 gets "63".
                f[3] = std::to_string(60 + i % 50);
                break;
            case 4:
                f[1].clear();
                f[5] = Cp(u"  8,5");
                break;
            case 5:
                // A year in words: the film must still be counted, but neither as dated nor among
                // the distinct years.
                f[2] = Cp(u"давно");
                break;
        }
        f[0] = Cp(title);
        films.push_back(f);
    }
    return films;
}

TEST(FilmStatsReferenceTest, CountsAsAPlainCountOverGeneratedFilms) {
    const std::vector<testsupport::Film> films = VariedFilms(3000);
    table::FilmStatsSnapshot snapshot;
    for (const testsupport::Film& f : films) snapshot.Add({f[0], f[1], f[2], f[3], f[4], f[5]});
    const std::optional<table::FilmStats> st = table::CountFilmStats(snapshot);
    ASSERT_TRUE(st);

    std::map<std::u16string, std::size_t> titles, genres, directors;
    std::map<int, std::size_t> years;
    std::size_t timed = 0, rated = 0;
    std::uint64_t minutes = 0;
    double ratings = 0;
    for (const testsupport::Film& f : films) {
        ++titles[PlainKey(f[0])];
        ++genres[PlainKey(f[1])];
        ++directors[PlainKey(f[4])];
        const std::u16string year = PlainKey(f[2]);
        // Stricter than YearOf, which also takes "1979 г." and "0095"; it suffices as long as the
        // generated years are four bare digits. The test also makes the narrowing to char and stoi
        // on the next line harmless.
        if (year.size() == 4 && std::all_of(year.begin(), year.end(),
                                            [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
            ++years[std::stoi(std::string(year.begin(), year.end()))];
        }
        std::string time(f[3].begin(), f[3].end());
        // Cuts the unit off at the first space, "95 мин" to "95". stoul would throw on a field
        // that starts with other text, so new variations of the time must keep to a leading
        // number.
        if (const auto space = time.find(' '); space != std::string::npos) time.resize(space);
        if (!time.empty()) {
            ++timed;
            minutes += std::stoul(time);
        }
        std::string rating = Trimmed(f[5]);
        // stod reads a point as the decimal sign in the default locale; with the comma left in,
        // "8,5" would be read as 8.
        std::replace(rating.begin(), rating.end(), ',', '.');
        if (!rating.empty()) {
            ++rated;
            ratings += std::stod(rating);
        }
    }
    const auto distinct = [](std::map<std::u16string, std::size_t> m) {
        // count() is 1 if some film had an empty field and 0 otherwise, so the empty key is taken
        // off just when it is there.
        return m.size() - m.count(u"");
    };
    EXPECT_EQ(st->films, films.size());
    EXPECT_EQ(st->titles, distinct(titles));
    EXPECT_EQ(st->directors, distinct(directors));
    EXPECT_EQ(st->years, years.size());
    // The map is sorted by year, so its ends are the first and last year. It must not be empty
    // here.
    EXPECT_EQ(st->firstYear, years.begin()->first);
    EXPECT_EQ(st->lastYear, years.rbegin()->first);
    EXPECT_EQ(st->timed, timed);
    EXPECT_EQ(st->minutes, minutes);
    EXPECT_EQ(st->rated, rated);
    // A tolerance is used because sums of doubles may differ in their last digits with the order
    // of adding.
    EXPECT_NEAR(st->ratingSum, ratings, 1e-6);

    // Each bar's films are its group's, and the bars come most films first.
    std::size_t genreFilms = 0;
    for (const table::StatsBar& b : st->byGenre) {
        genreFilms += b.films;
        if (b.kind == Kind::kValue) {
            // A label with no group in the plain count makes operator[] insert a 0, so it shows as
            // a mismatch. The bar of merged genres is not checked by itself, but its films enter
            // the total below.
            EXPECT_EQ(b.films, genres[PlainKey(b.label)]);
        } else if (b.kind == Kind::kEmpty) {
            EXPECT_EQ(b.films, genres[u""]);
        }
    }
    EXPECT_EQ(genreFilms, films.size());
    std::vector<std::size_t> sizes;
    for (const auto& [key, n] : directors) {
        if (!key.empty()) sizes.push_back(n);
    }
    // Sorting through reverse iterators puts the largest count first. Empty directors were left
    // out above because they have a bar of their own.
    std::sort(sizes.rbegin(), sizes.rend());
    ASSERT_GE(st->byDirector.size(), table::FilmStats::kTopGroups);
    for (std::size_t i = 0; i < table::FilmStats::kTopGroups; ++i) {
        // The first check compares by rank and the second by name, so directors with equal counts
        // may come in either order here.
        EXPECT_EQ(st->byDirector[i].films, sizes[i]) << i;
        EXPECT_EQ(st->byDirector[i].films, directors[PlainKey(st->byDirector[i].label)]) << i;
    }
    std::size_t yearFilms = 0;
    for (const table::StatsBar& b : st->byYear) {
        if (b.kind == Kind::kValue) {
            EXPECT_EQ(b.films, years[std::stoi(b.label)]) << b.label;
            yearFilms += b.films;
        }
    }
    // Just the bars with a year are added up, so this also fails if any dated films were merged
    // into a bar of others.
    EXPECT_EQ(yearFilms, st->dated);
}

// The snapshot holds the fields of the rows asked for, in their order, from
// rows kept as the file's lines and rows written since alike, and keeps them
// when the table is reset or gone.
class FilmStatsSnapshotTest : public tabletest::TempDirTest {};

TEST_F(FilmStatsSnapshotTest, CopiesTheRowsAskedForAndOutlivesTheTable) {
    testsupport::WriteBytes(dir_ / "films.fff", testsupport::GeneratedFilmList(500));
    std::vector<testsupport::Film> expected;
    std::optional<table::FilmStatsSnapshot> snapshot;
    {
        table::FilmTable t;
        t.Initialise();
        ASSERT_TRUE(table::LoadFilmFile(PathOf("films.fff"), t));
        // Rows 7 and 300 are both asked for below, so the snapshot has to mix edited rows with
        // rows still as loaded; the 400 bytes make one field far longer than the rest.
        t.SetCells(2, 7, Cp(u"ужасы"));
        t.SetCells(5, 300, std::string(400, 'x'));
        // Holds runs, gaps and the last row, and ends by going back to 4, so a snapshot that
        // sorted its rows would fail.
        const std::vector<int> rows = {1, 2, 3, 7, 8, 299, 300, 301, 500, 4};
        for (const int r : rows) {
            testsupport::Film f;
            for (int c = 1; c <= 6; ++c) f[std::size_t(c - 1)] = std::string(t.Cells(c, r));
            expected.push_back(f);
        }
        // Taken after the expected copies but before the reset. The table is then cleared, written
        // to again and destroyed at the end of the block, so the snapshot can match only from
        // bytes of its own.
        snapshot.emplace(t, rows);
        t.Reset();
        t.SetCells(1, 1, "overwritten");
    }
    std::vector<testsupport::Film> got;
    EXPECT_EQ(snapshot->EachFilm([&](const table::FilmTable::Fields& f) {
        got.push_back({std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3]),
                       std::string(f[4]), std::string(f[5])});
        return true;
    }),
              expected.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(snapshot->Films(), expected.size());
}

TEST(FilmStatsTickTest, TheTickHearsHowFarAndStopsTheCount) {
    table::FilmStatsSnapshot films;
    for (int i = 0; i < 200'000; ++i) films.Add({"t", "g", "1999", "90", "d", "5"});
    std::vector<std::size_t> heard;
    EXPECT_TRUE(table::CountFilmStats(films, [&](std::size_t n) {
        heard.push_back(n);
        return true;
    }));
    // At least three calls are needed for the second half of the test: a count that ignored the
    // order to stop at call 2 would then go on to a third.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), 200'000u);
    std::size_t calls = 0;
    // The tick answers true on its first call and false on its second; a stopped count gives no
    // statistics at all, not partial ones.
    EXPECT_FALSE(table::CountFilmStats(films, [&](std::size_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u) << "the count goes no further once told to stop";
}

}  // namespace

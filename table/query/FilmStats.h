// The shape of a film list in counts: films by decade, year, genre, director
// and rating, and its totals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/FilmTable.h"

namespace table {

// The film fields a count reads, copied out of the table, so that the count
// may run on another thread while the table is edited, sorted or reset.
class FilmStatsSnapshot {
  public:
    FilmStatsSnapshot() = default;
    // The six film fields of `rows` (data rows of `table`), in this order.
    // Throws std::bad_alloc.
    FilmStatsSnapshot(const FilmTable& table, const std::vector<int>& rows);
    // Appends one film's six fields (none holds CR or LF).
    void Add(const FilmTable::Fields& fields);
    // The films held.
    std::size_t Films() const { return films_; }
    // Calls `film(fields)` for each film in turn until it returns false;
    // returns the films called.
    template <typename Film>
    std::size_t EachFilm(Film&& film) const;

  private:
    // Every field followed by LF, or by CR LF where a row's lines were copied
    // whole: a field holds neither.
    std::string bytes_;
    std::size_t films_ = 0;
};

// One bar of a chart: a group of films and how many there are.
struct StatsBar {
    enum class Kind {
        kValue,      // films whose field is `label`
        kOthers,     // the films of the groups beyond the most common ones
        kNotNumber,  // a year or rating that is text, not a number
        kEmpty,      // the field is empty or holds spaces alone
    };
    Kind kind = Kind::kValue;
    // The group's field as its first film has it, trimmed (Windows-1251);
    // for a year, decade or rating its number in digits ("1970", "8").
    // Empty for the other kinds.
    std::string label;
    std::size_t films = 0;
    // Groups a kOthers bar takes in; 1 for every other bar.
    std::size_t groups = 1;
};

// What CountFilmStats finds. Fields compare as the sort compares them, case
// ignored and "ё" as "е", and, beyond it, with spaces at either end left out
// and a run of spaces taken as one: " Рязанов  Э.А." is "рязанов э.а.".
struct FilmStats {
    // The most common genres and directors each have a bar.
    static constexpr std::size_t kTopGroups = 15;

    std::size_t films = 0;
    // Distinct non-empty titles and directors.
    std::size_t titles = 0;
    std::size_t directors = 0;
    // Films with a year (YearOf), the first and last of those years (0 when
    // none) and how many different years they are.
    std::size_t dated = 0;
    int firstYear = 0;
    int lastYear = 0;
    std::size_t years = 0;
    // Films whose running time is a number of minutes (MinutesOf), and
    // those minutes added up.
    std::size_t timed = 0;
    std::uint64_t minutes = 0;
    // Films whose rating is a number (RatingOf), and those numbers added up.
    std::size_t rated = 0;
    double ratingSum = 0;

    // Ascending by number, then kNotNumber, then kEmpty; a bar only for
    // groups with films.
    std::vector<StatsBar> byDecade, byYear, byRating;
    // The kTopGroups most common, most films first (alike counts in the
    // order of their text), then kOthers when there are more, then kEmpty.
    std::vector<StatsBar> byGenre, byDirector;
};

// The year a field holds: one to four digits, above 0, alone or followed by
// "г" or "г." ("1979", "1979 г."), spaces at the ends left out.
std::optional<int> YearOf(std::string_view field);
// The minutes a running time holds: digits, above 0, alone or followed by
// "мин" or "мин." in any case ("95", "95 мин", "95мин."), spaces at the ends
// left out; at most six digits.
std::optional<unsigned> MinutesOf(std::string_view field);
// The number a rating holds: digits, with a fraction after a point or a
// comma ("8", "8.5", "8,5"), spaces at the ends left out; at most nine
// digits before the point. "8/10", "-1", ".5" and "8." are not numbers.
std::optional<double> RatingOf(std::string_view field);

// Told how far a count is: films counted so far. Returns false to stop it.
using StatsTick = std::function<bool(std::size_t counted)>;

// Counts `films`; `tick` is called every few tens of thousands of films and
// stops the count by returning false, in which case nothing is returned.
// Throws std::bad_alloc.
std::optional<FilmStats> CountFilmStats(const FilmStatsSnapshot& films, const StatsTick& tick = {});

template <typename Film>
std::size_t FilmStatsSnapshot::EachFilm(Film&& film) const {
    const char* p = bytes_.data();
    const char* const end = p + bytes_.size();
    FilmTable::Fields fields;
    std::size_t called = 0;
    while (p < end) {
        for (std::string_view& field : fields) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            std::size_t n = std::size_t(lf - p);
            field = std::string_view(p, n > 0 && p[n - 1] == '\r' ? n - 1 : n);
            p = lf + 1;
        }
        ++called;
        if (!film(static_cast<const FilmTable::Fields&>(fields))) break;
    }
    return called;
}

}  // namespace table

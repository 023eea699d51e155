#include "query/FilmStats.h"

#include <algorithm>
#include <map>

#include "text/Cp1251Fold.h"

namespace table {

namespace {

// Spaces, tabs and the no-break space of Windows-1251.
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == 0xA0; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && IsSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The bytes a field is grouped by, one at a time: folded, without the spaces
// at its ends, a run of spaces as one space. Read in place, so that counting
// a million fields makes no copy of any.
class GroupBytes {
  public:
    explicit GroupBytes(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {
        while (p_ < end_ && IsSpace(static_cast<unsigned char>(*p_))) ++p_;
    }
    // The next byte, or -1 at the end.
    int Next() {
        if (p_ == end_) return -1;
        const auto c = static_cast<unsigned char>(*p_++);
        if (!IsSpace(c)) return fold_[c];
        while (p_ < end_ && IsSpace(static_cast<unsigned char>(*p_))) ++p_;
        return p_ == end_ ? -1 : ' ';
    }

  private:
    const char* p_;
    const char* end_;
    const std::array<unsigned char, 256>& fold_ = Cp1251FoldTable();
};

// Negative, zero or positive as `a` groups before, with or after `b`.
int CompareGroups(std::string_view a, std::string_view b) {
    GroupBytes x(a), y(b);
    for (;;) {
        const int ca = x.Next(), cb = y.Next();
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca < 0) return 0;
    }
}

// Films counted by the group of one field. An open-addressing table of
// the groups' hashes, each slot pointing at the first field of its group:
// comparing is done on the fields themselves, so two groups whose hashes
// meet are still told apart.
class GroupCounter {
  public:
    struct Group {
        std::uint64_t hash = 0;
        std::string_view first;
        std::size_t films = 0;
    };

    GroupCounter() : slots_(1024) {}

    void Add(std::string_view field) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        GroupBytes bytes(field);
        bool any = false;
        for (int c; (c = bytes.Next()) >= 0;) {
            h = (h ^ std::uint64_t(c)) * 0x100000001B3ull;
            any = true;
        }
        if (!any) {
            ++empty_;
            return;
        }
        h ^= h >> 29;  // the low bits pick the slot: let every byte reach them
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Group& g = slots_[i];
            if (g.films == 0) {
                g = {h, field, 1};
                ++used_;
                return;
            }
            if (g.hash == h && CompareGroups(g.first, field) == 0) {
                ++g.films;
                return;
            }
        }
    }
    // Non-empty groups.
    std::size_t Groups() const { return used_; }
    // Films whose field is empty.
    std::size_t Empty() const { return empty_; }

    // The bars of the `top` largest groups, then one for the rest and one
    // for the empty fields.
    std::vector<StatsBar> Bars(std::size_t top) const {
        std::vector<const Group*> groups;
        groups.reserve(used_);
        for (const Group& g : slots_) {
            if (g.films > 0) groups.push_back(&g);
        }
        const auto before = [](const Group* a, const Group* b) {
            if (a->films != b->films) return a->films > b->films;
            return CompareGroups(a->first, b->first) < 0;
        };
        const std::size_t shown = std::min(top, groups.size());
        std::partial_sort(groups.begin(), groups.begin() + std::ptrdiff_t(shown), groups.end(),
                          before);
        std::vector<StatsBar> bars;
        for (std::size_t i = 0; i < shown; ++i) {
            bars.push_back({StatsBar::Kind::kValue, std::string(Trimmed(groups[i]->first)),
                            groups[i]->films, 1});
        }
        if (groups.size() > shown) {
            StatsBar others{StatsBar::Kind::kOthers, {}, 0, groups.size() - shown};
            for (std::size_t i = shown; i < groups.size(); ++i) others.films += groups[i]->films;
            bars.push_back(others);
        }
        if (empty_ > 0) bars.push_back({StatsBar::Kind::kEmpty, {}, empty_, 1});
        return bars;
    }

  private:
    void Grow() {
        std::vector<Group> old(slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Group& g : old) {
            if (g.films == 0) continue;
            std::size_t i = g.hash & mask;
            while (slots_[i].films != 0) i = (i + 1) & mask;
            slots_[i] = g;
        }
    }

    std::vector<Group> slots_;
    std::size_t used_ = 0;
    std::size_t empty_ = 0;
};

// A run of digits at the start of `s`, at most `most` of them; its value
// and length, or nothing when there are none or more.
struct Digits {
    std::uint64_t value = 0;
    std::size_t length = 0;
};
std::optional<Digits> LeadingDigits(std::string_view s, std::size_t most) {
    Digits d;
    while (d.length < s.size() && IsDigit(static_cast<unsigned char>(s[d.length]))) {
        if (++d.length > most) return std::nullopt;
        d.value = d.value * 10 + std::uint64_t(s[d.length - 1] - '0');
    }
    if (d.length == 0) return std::nullopt;
    return d;
}

// Whether `s` is `word` (small Windows-1251 letters) in any case, followed
// by nothing or by a point.
bool IsUnit(std::string_view s, std::string_view word) {
    const auto& fold = Cp1251FoldTable();
    if (s.size() < word.size() || s.size() > word.size() + 1) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (fold[static_cast<unsigned char>(s[i])] != static_cast<unsigned char>(word[i])) {
            return false;
        }
    }
    return s.size() == word.size() || s.back() == '.';
}

// A number followed by nothing, or by spaces and a unit (`unit`, never
// empty), or by the unit at once.
std::optional<std::uint64_t> NumberWithUnit(std::string_view field, std::size_t most,
                                            std::string_view unit) {
    const std::string_view s = Trimmed(field);
    const std::optional<Digits> d = LeadingDigits(s, most);
    if (!d || d->value == 0) return std::nullopt;
    const std::string_view rest = Trimmed(s.substr(d->length));
    if (!rest.empty() && !IsUnit(rest, unit)) return std::nullopt;
    return d->value;
}

struct Rating {
    double value;
    std::uint64_t whole;
};
std::optional<Rating> RatingNumber(std::string_view field) {
    const std::string_view s = Trimmed(field);
    const std::optional<Digits> whole = LeadingDigits(s, 9);
    if (!whole) return std::nullopt;
    double value = double(whole->value);
    std::string_view rest = s.substr(whole->length);
    if (!rest.empty()) {
        if (rest.front() != '.' && rest.front() != ',') return std::nullopt;
        rest.remove_prefix(1);
        if (rest.empty()) return std::nullopt;
        double scale = 0.1;
        for (const char c : rest) {
            if (!IsDigit(static_cast<unsigned char>(c))) return std::nullopt;
            value += scale * (c - '0');
            scale /= 10;
        }
    }
    return Rating{value, whole->value};
}

bool IsBlank(std::string_view field) { return Trimmed(field).empty(); }

// How often the count asks whether to go on.
constexpr std::size_t kTickEvery = 1 << 16;

// The years, decades or ratings' whole parts with films, ascending, then the
// fields that are no number and the empty ones.
template <typename Count>
void NumberBars(std::vector<StatsBar>& bars, const Count& counts, std::size_t notNumber,
                std::size_t empty) {
    for (const auto& [number, films] : counts) {
        if (films > 0) bars.push_back({StatsBar::Kind::kValue, std::to_string(number), films, 1});
    }
    if (notNumber > 0) bars.push_back({StatsBar::Kind::kNotNumber, {}, notNumber, 1});
    if (empty > 0) bars.push_back({StatsBar::Kind::kEmpty, {}, empty, 1});
}

}  // namespace

FilmStatsSnapshot::FilmStatsSnapshot(const FilmTable& table, const std::vector<int>& rows) {
    // A row kept as its file's lines is copied as they are, in one piece with
    // the rows beside it in memory: a list just loaded is copied about as
    // fast as memory is.
    std::size_t size = 0;
    FilmTable::Fields fields;
    for (const int r : rows) {
        const std::string_view lines = table.RowLines(r);
        size += lines.data() ? lines.size() : table.RowFields(r, fields) + fields.size();
    }
    bytes_.reserve(size);
    const char* piece = nullptr;
    std::size_t pieceSize = 0;
    for (const int r : rows) {
        const std::string_view lines = table.RowLines(r);
        if (lines.data() && piece + pieceSize == lines.data()) {
            pieceSize += lines.size();
        } else {
            bytes_.append(piece ? piece : "", pieceSize);
            piece = lines.data();
            pieceSize = lines.size();
            if (!piece) {
                table.RowFields(r, fields);
                for (const std::string_view f : fields) (bytes_ += f) += '\n';
            }
        }
        ++films_;
    }
    bytes_.append(piece ? piece : "", pieceSize);
}

void FilmStatsSnapshot::Add(const FilmTable::Fields& fields) {
    for (const std::string_view f : fields) (bytes_ += f) += '\n';
    ++films_;
}

std::optional<int> YearOf(std::string_view field) {
    // "г" in Windows-1251.
    const std::optional<std::uint64_t> year = NumberWithUnit(field, 4, "\xE3");
    if (!year) return std::nullopt;
    return int(*year);
}

std::optional<unsigned> MinutesOf(std::string_view field) {
    // "мин" in Windows-1251.
    const std::optional<std::uint64_t> minutes = NumberWithUnit(field, 6, "\xEC\xE8\xED");
    if (!minutes) return std::nullopt;
    return unsigned(*minutes);
}

std::optional<double> RatingOf(std::string_view field) {
    const std::optional<Rating> r = RatingNumber(field);
    if (!r) return std::nullopt;
    return r->value;
}

std::optional<FilmStats> CountFilmStats(const FilmStatsSnapshot& films, const StatsTick& tick) {
    FilmStats st;
    GroupCounter titles, genres, directors;
    std::vector<std::size_t> years(10000);
    std::size_t notYear = 0, noYear = 0;
    // Ratings are mostly 1 to 10 (or 100): a slot each, a map for the rest.
    std::vector<std::size_t> smallRatings(101);
    std::map<std::uint64_t, std::size_t> largeRatings;
    std::size_t notRating = 0, noRating = 0;
    bool stopped = false;
    films.EachFilm([&](const FilmTable::Fields& f) {
        titles.Add(f[0]);
        genres.Add(f[1]);
        if (const std::optional<int> year = YearOf(f[2])) {
            ++years[std::size_t(*year)];
        } else {
            ++(IsBlank(f[2]) ? noYear : notYear);
        }
        if (const std::optional<unsigned> m = MinutesOf(f[3])) {
            ++st.timed;
            st.minutes += *m;
        }
        directors.Add(f[4]);
        if (const std::optional<Rating> r = RatingNumber(f[5])) {
            ++st.rated;
            st.ratingSum += r->value;
            if (r->whole < smallRatings.size()) {
                ++smallRatings[r->whole];
            } else {
                ++largeRatings[r->whole];
            }
        } else {
            ++(IsBlank(f[5]) ? noRating : notRating);
        }
        if (++st.films % kTickEvery == 0 && tick && !tick(st.films)) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (stopped) return std::nullopt;

    st.titles = titles.Groups();
    st.directors = directors.Groups();
    std::map<int, std::size_t> byYear, byDecade;
    for (int y = 1; y < int(years.size()); ++y) {
        if (years[std::size_t(y)] == 0) continue;
        byYear[y] = years[std::size_t(y)];
        byDecade[y / 10 * 10] += years[std::size_t(y)];
        st.dated += years[std::size_t(y)];
        if (st.firstYear == 0) st.firstYear = y;
        st.lastYear = y;
    }
    st.years = byYear.size();
    NumberBars(st.byYear, byYear, notYear, noYear);
    NumberBars(st.byDecade, byDecade, notYear, noYear);
    std::map<std::uint64_t, std::size_t> ratings(largeRatings);
    for (std::size_t w = 0; w < smallRatings.size(); ++w) {
        if (smallRatings[w] > 0) ratings[w] = smallRatings[w];
    }
    NumberBars(st.byRating, ratings, notRating, noRating);
    st.byGenre = genres.Bars(FilmStats::kTopGroups);
    st.byDirector = directors.Bars(FilmStats::kTopGroups);
    if (tick && !tick(st.films)) return std::nullopt;
    return st;
}

}  // namespace table

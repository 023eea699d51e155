/*
 * Builds film records from word lists with a small random generator seeded by the film's index.
 * The words are encoded as Windows-1251 once, on first use, and shared by later calls. The single
 * film, the list in memory and the file writer all go through AppendFilm, so an index gives the
 * same bytes in each. The word lists and the order of the random draws are part of the output: an
 * added word or an extra draw changes the films.
 */
#include "FilmListGenerator.h"

#include <text/Cp1251.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace testsupport {
namespace {

// Film n depends on n alone, which makes every shorter list a prefix.
struct Rng {
    std::uint64_t s;
    // One SplitMix64 step: the state moves on by a constant, modulo 2^64, and the shifts and
    // multiplications mix a copy of it, so that nearby seeds still give unlike values.
    std::uint64_t Next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

constexpr std::u16string_view kAdjectives[] = {
    u"Тёмная",   u"Последний",  u"Белое",    u"Красная",   u"Долгая",      u"Тихий",
    u"Старый",   u"Золотой",    u"Холодное", u"Северная",  u"Забытый",     u"Весёлые",
    u"Большая",  u"Чужой",      u"Летний",   u"Ночной",    u"Солнечный",   u"Железный",
    u"Одинокий", u"Снежная",    u"Далёкая",  u"Звёздный",  u"Горячий",     u"Серебряное",
    u"Стальной", u"Московский", u"Странная", u"Невидимый", u"Бесконечное", u"Первый",
};
constexpr std::u16string_view kNouns[] = {
    u"ночь",  u"герой", u"солнце", u"дорога",    u"поезд",   u"город",  u"берег",
    u"ветер", u"лето",  u"звезда", u"охота",     u"сторож",  u"остров", u"зеркало",
    u"путь",  u"сад",   u"экипаж", u"разведчик", u"капитан", u"мост",   u"рассвет",
    u"пламя", u"полёт", u"сон",    u"дом",       u"маяк",    u"вальс",  u"караван",
};
// The repeated empty entries act as weights: 6 of the 18 are empty, so about one title in three is
// just an adjective and a noun.
constexpr std::u16string_view kTails[] = {
    u"",           u"",          u"",          u"",        u"",         u"",
    u" над рекой", u" в степи",  u" и море",   u" 2",      u": начало", u" на краю",
    u" в тумане",  u" навсегда", u" за окном", u" у моря", u" в снегу", u": возвращение",
};
constexpr std::u16string_view kGenres[] = {
    u"драма",     u"комедия",     u"боевик",  u"триллер",    u"фантастика",
    u"мелодрама", u"детектив",    u"ужасы",   u"мультфильм", u"документальный",
    u"военный",   u"приключения", u"вестерн", u"мюзикл",     u"исторический",
};
constexpr std::u16string_view kSurnames[] = {
    u"Тарковский",   u"Рязанов",   u"Гайдай",  u"Данелия",  u"Михалков",   u"Бондарчук",
    u"Шукшин",       u"Герман",    u"Климов",  u"Меньшов",  u"Говорухин",  u"Захаров",
    u"Кончаловский", u"Балабанов", u"Сокуров", u"Муратова", u"Шепитько",   u"Чухрай",
    u"Калатозов",    u"Ростоцкий", u"Быков",   u"Панфилов", u"Абдрашитов", u"Тодоровский",
};
constexpr std::u16string_view kInitials = u"АБВГДЕЖЗИКЛМНОПРСТФЭЮЯ";

std::string Cp(std::u16string_view s) {
    auto bytes = table::EncodeCp1251(s);
    // Text that cannot be encoded is a mistake in the lists above, not a run-time condition, hence
    // logic_error.
    if (!bytes) throw std::logic_error("generator text outside Windows-1251");
    return *bytes;
}

template <std::size_t N>
std::vector<std::string> Encode(const std::u16string_view (&words)[N]) {
    std::vector<std::string> out;
    for (auto w : words) out.push_back(Cp(w));
    return out;
}

struct Words {
    std::vector<std::string> adjectives = Encode(kAdjectives);
    std::vector<std::string> nouns = Encode(kNouns);
    std::vector<std::string> tails = Encode(kTails);
    std::vector<std::string> genres = Encode(kGenres);
    std::vector<std::string> surnames = Encode(kSurnames);
    // One byte a letter in this encoding, so AppendFilm can pick an initial by its byte index.
    std::string initials = Cp(kInitials);
    std::string minutes = Cp(u" мин");
};

void AppendFilm(const Words& w, std::size_t index, std::string& out) {
    // The multiplier is odd, so different indexes give different seeds modulo 2^64; film 0 starts
    // from 17.
    Rng rng{index * 0x2545F4914F6CDD1Dull + 17};
    auto pick = [&](const std::vector<std::string>& v) -> const std::string& {
        return v[rng.Below(v.size())];
    };
    // Title.
    out += pick(w.adjectives);
    out += ' ';
    out += pick(w.nouns);
    out += pick(w.tails);
    out += "\r\n";
    // Genre, now and then two of them.
    out += pick(w.genres);
    // About one film in five; the second genre comes from the same list and may repeat the first.
    if (rng.Below(5) == 0) {
        out += ", ";
        out += pick(w.genres);
    }
    out += "\r\n";
    // Year.
    out += std::to_string(1925 + rng.Below(100));
    out += "\r\n";
    // Running time, sometimes left empty as users do.
    if (rng.Below(20) != 0) {
        // From 60 to 199 minutes.
        out += std::to_string(60 + rng.Below(140));
        out += w.minutes;
    }
    // The line end stands outside the branch: an empty field still takes its line, or the fields
    // after it would move up by one.
    out += "\r\n";
    // Director: surname and initials.
    out += pick(w.surnames);
    out += ' ';
    // Each draw has a statement of its own; as operands of one sum, the two could be evaluated in
    // either order and give other text.
    out += w.initials[rng.Below(w.initials.size())];
    out += '.';
    out += w.initials[rng.Below(w.initials.size())];
    out += '.';
    out += "\r\n";
    // Rating.
    if (rng.Below(10) != 0) {
        // From 1.0 to 9.9: the whole part is 1 to 9, and the tenths are drawn separately.
        out += std::to_string(1 + rng.Below(9));
        out += '.';
        out += std::to_string(rng.Below(10));
    }
    out += "\r\n";
}

const Words& TheWords() {
    // A local static is initialised once, even when threads race to it.
    static const Words words;
    return words;
}

}  // namespace

Film GeneratedFilm(std::size_t index) {
    std::string bytes;
    AppendGeneratedFilm(index, bytes);
    // Reading the film back from its own bytes keeps the fields in step with the saved form. There
    // is a front() to take, as ReadByLineRules returns at least one record.
    return ReadByLineRules(bytes).front();
}

void AppendGeneratedFilm(std::size_t index, std::string& out) {
    AppendFilm(TheWords(), index, out);
}

std::string GeneratedFilmList(std::size_t count) {
    std::string out;
    // An estimate that saves regrowing, not a limit: 1000 films reserve 72,000 bytes.
    out.reserve(count * 72);
    for (std::size_t i = 0; i < count; ++i) AppendGeneratedFilm(i, out);
    return out;
}

void WriteGeneratedFilmList(const std::filesystem::path& path, std::size_t count) {
    // Closes the file when an exception leaves the function; the normal path closes it by hand
    // below.
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.string().c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot create " + path.string());
    // Written in pieces, so that making a large list leaves no large
    // allocation behind in a process that goes on to measure memory.
    std::string chunk;
    chunk.reserve(1 << 20);
    const Words& words = TheWords();
    for (std::size_t i = 0; i < count; ++i) {
        AppendFilm(words, i, chunk);
        // The test comes after a whole film is appended. A film is well under 512 bytes, so a
        // chunk that was still below the mark cannot outgrow its reserved megabyte. The second
        // condition writes the remainder after the last film; a count of 0 leaves an empty file.
        if (chunk.size() >= (1 << 20) - 512 || i + 1 == count) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), f.get()) != chunk.size()) {
                throw std::runtime_error("cannot write " + path.string());
            }
            chunk.clear();
        }
    }
    // Closing flushes what stdio still buffers, so a full disk may show only here. The pointer is
    // released first, or the deleter would close the file again.
    if (std::fclose(f.release()) != 0) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testsupport

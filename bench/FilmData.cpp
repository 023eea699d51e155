#include "FilmData.h"

#include <Cp1251.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace bench {
namespace {

// Bump when the generated text changes, so that old lists are not reused.
constexpr int kGeneratorVersion = 1;

// Film n depends on n alone, which makes every shorter list a prefix.
struct Rng {
    std::uint64_t s;
    std::uint64_t Next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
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
    std::string initials = Cp(kInitials);
    std::string minutes = Cp(u" мин");
};

void AppendFilm(const Words& w, std::size_t index, std::string& out) {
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
        out += std::to_string(60 + rng.Below(140));
        out += w.minutes;
    }
    out += "\r\n";
    // Director: surname and initials.
    out += pick(w.surnames);
    out += ' ';
    out += w.initials[rng.Below(w.initials.size())];
    out += '.';
    out += w.initials[rng.Below(w.initials.size())];
    out += '.';
    out += "\r\n";
    // Rating.
    if (rng.Below(10) != 0) {
        out += std::to_string(1 + rng.Below(9));
        out += '.';
        out += std::to_string(rng.Below(10));
    }
    out += "\r\n";
}

}  // namespace

std::size_t DefaultFilmCount() {
    if (const char* v = std::getenv("FILMBASE_BENCH_FILMS"); v && *v) {
        return static_cast<std::size_t>(std::strtoull(v, nullptr, 10));
    }
    return 1000000;
}

std::string BenchDir() {
    std::filesystem::path dir;
    if (const char* v = std::getenv("FILMBASE_BENCH_DIR"); v && *v) {
        dir = v;
    } else {
        dir = std::filesystem::temp_directory_path() / "filmbase-bench";
    }
    std::filesystem::create_directories(dir);
    return dir.string();
}

void GenerateFilmFile(const std::string& path, std::size_t count) {
    const Words words;
    const std::string tmp = path + ".part";
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(tmp.c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot create " + tmp);
    // Written in pieces so that generating leaves no large allocation behind
    // in the process that goes on to measure.
    std::string chunk;
    chunk.reserve(1 << 20);
    for (std::size_t i = 0; i < count; ++i) {
        AppendFilm(words, i, chunk);
        if (chunk.size() >= (1 << 20) - 512 || i + 1 == count) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), f.get()) != chunk.size()) {
                throw std::runtime_error("cannot write " + tmp);
            }
            chunk.clear();
        }
    }
    if (std::fclose(f.release()) != 0) throw std::runtime_error("cannot write " + tmp);
    std::filesystem::rename(tmp, path);
}

std::string FilmFile(std::size_t count) {
    const std::filesystem::path path =
        std::filesystem::path(BenchDir()) /
        ("films-v" + std::to_string(kGeneratorVersion) + "-" + std::to_string(count) + ".fff");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) GenerateFilmFile(path.string(), count);
    return path.string();
}

std::size_t FileSize(const std::string& path) {
    return static_cast<std::size_t>(std::filesystem::file_size(path));
}

long long StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':') {
            return std::stoll(line.substr(len + 1)) * 1024;
        }
    }
    return -1;
}

}  // namespace bench

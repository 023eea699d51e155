#include "text/Collation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "text/Cp1251Fold.h"

namespace table {

namespace {

// Bands of primary weights: controls, then other signs, digits, Latin and
// Cyrillic letters. A weight fits in 11 bits.
constexpr std::uint16_t kSigns = 0x100;
constexpr std::uint16_t kDigits = 0x300;
constexpr std::uint16_t kLatin = 0x310;
constexpr std::uint16_t kCyrillic = 0x340;

// The small Cyrillic letters of the code page in alphabetical order; "ё"
// is missing because it sorts with "е".
constexpr unsigned char kCyrillicOrder[] = {
    0xE0,  // а
    0xE1,  // б
    0xE2,  // в
    0xE3,  // г
    0xB4,  // ґ
    0x83,  // ѓ
    0xE4,  // д
    0x90,  // ђ
    0xE5,  // е (and ё)
    0xBA,  // є
    0xE6,  // ж
    0xE7,  // з
    0xBE,  // ѕ
    0xE8,  // и
    0xB3,  // і
    0xBF,  // ї
    0xE9,  // й
    0xBC,  // ј
    0xEA,  // к
    0x9D,  // ќ
    0xEB,  // л
    0x9A,  // љ
    0xEC,  // м
    0xED,  // н
    0x9C,  // њ
    0xEE,  // о
    0xEF,  // п
    0xF0,  // р
    0xF1,  // с
    0xF2,  // т
    0x9E,  // ћ
    0xF3,  // у
    0xA2,  // ў
    0xF4,  // ф
    0xF5,  // х
    0xF6,  // ц
    0xF7,  // ч
    0x9F,  // џ
    0xF8,  // ш
    0xF9,  // щ
    0xFA,  // ъ
    0xFB,  // ы
    0xFC,  // ь
    0xFD,  // э
    0xFE,  // ю
    0xFF,  // я
};

std::array<std::uint16_t, 256> MakeWeights() {
    std::array<std::uint16_t, 256> w{};
    const auto& fold = Cp1251FoldTable();
    std::array<std::uint16_t, 256> cyrillic{};
    for (std::size_t i = 0; i < sizeof kCyrillicOrder; ++i) {
        cyrillic[kCyrillicOrder[i]] = static_cast<std::uint16_t>(kCyrillic + i);
    }
    cyrillic[0xB8] = cyrillic[0xE5];  // ё as е
    for (int b = 0; b < 256; ++b) {
        const unsigned char lower = fold[static_cast<unsigned char>(b)];
        if (b < 0x20) {
            w[b] = static_cast<std::uint16_t>(b);
        } else if (b >= '0' && b <= '9') {
            w[b] = static_cast<std::uint16_t>(kDigits + (b - '0'));
        } else if (lower >= 'a' && lower <= 'z') {
            w[b] = static_cast<std::uint16_t>(kLatin + (lower - 'a'));
        } else if (cyrillic[lower] != 0) {
            w[b] = cyrillic[lower];
        } else {
            w[b] = static_cast<std::uint16_t>(kSigns + b);
        }
    }
    return w;
}

const std::array<std::uint16_t, 256>& Weights() {
    static const std::array<std::uint16_t, 256> weights = MakeWeights();
    return weights;
}

int CompareBytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The run of digits of `s` from `at`, without its leading zeros; `at` moves
// past the run.
std::string_view DigitRun(std::string_view s, std::size_t& at) {
    const std::size_t begin = at;
    while (at < s.size() && IsDigit(static_cast<unsigned char>(s[at]))) ++at;
    std::size_t first = begin;
    while (first < at && s[first] == '0') ++first;
    return s.substr(first, at - first);
}

// The order without the last word of the bytes: letters by their weights, a
// run of digits as one number, which stands among the other letters where
// a digit would.
int CompareWeights(std::string_view a, std::string_view b) {
    const auto& w = Weights();
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (IsDigit(ca) && IsDigit(cb)) {
            // A number with more digits is the greater; of as many, the
            // first digit that differs tells.
            const std::string_view na = DigitRun(a, i), nb = DigitRun(b, j);
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (const int c = CompareBytes(na, nb); c != 0) return c;
            continue;
        }
        // A digit against another letter: no letter weighs as a digit.
        if (w[ca] != w[cb]) return w[ca] < w[cb] ? -1 : 1;
        ++i;
        ++j;
    }
    const bool restA = i < a.size(), restB = j < b.size();
    return restA == restB ? 0 : restA ? 1 : -1;
}

// Dense ranks of the weights, from 1, all ten digits sharing one: eight bits
// a unit of a key.
std::array<std::uint8_t, 256> MakeRanks() {
    std::array<std::uint16_t, 256> w = Weights();
    for (int d = '0'; d <= '9'; ++d) w[std::size_t(d)] = kDigits;
    std::array<std::uint8_t, 256> rank{};
    std::array<std::uint16_t, 256> distinct = w;
    std::sort(distinct.begin(), distinct.end());
    const auto last = std::unique(distinct.begin(), distinct.end());
    for (int b = 0; b < 256; ++b) {
        rank[b] = static_cast<std::uint8_t>(std::lower_bound(distinct.begin(), last, w[b]) -
                                            distinct.begin() + 1);
    }
    return rank;
}

const std::array<std::uint8_t, 256>& Ranks() {
    static const std::array<std::uint8_t, 256> ranks = MakeRanks();
    return ranks;
}

// A field's order as a string of byte units, compared byte by byte: a
// letter or sign is its rank; a run of digits is the digits' rank, the count
// of its digits without leading zeros, then those digits (0 to 9), so that a
// longer number is the greater and numbers of one length go by their
// digits. After the last unit come zeros, below every rank: a field that is
// the beginning of another comes first (the unit after a whole number is
// never 0, so no field's units are another's followed by a zero). A number
// of kLongNumber digits or more has the count kLongNumber and no units after
// it: fields that agree up to it are left to CompareFilmFields. A key's
// first unit is a rank, never 0 nor 0xFF, so that no key reaches
// kEmptyFieldKey.
constexpr std::size_t kLongNumber = 255;

constexpr std::uint64_t kOnes = 0x0101010101010101;

// Whether one of the eight bytes of `x` is an ASCII digit.
constexpr bool HasDigit(std::uint64_t x) {
    const std::uint64_t low = x & (kOnes * 0x7F);
    return ((kOnes * (0x7F + '9' + 1) - low) & ~x & (low + kOnes * (0x7F - '0' + 1)) &
            (kOnes * 0x80)) != 0;
}

// The eight bytes from p, where at least eight are there, p[k] in bits
// 8k to 8k + 7.
std::uint64_t Eight(const unsigned char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t y = 0;
        for (int k = 0; k < 8; ++k) y |= ((x >> (8 * k)) & 0xFF) << (56 - 8 * k);
        x = y;
    }
    return x;
}

}  // namespace

std::uint64_t FieldKey(std::string_view field, std::size_t round) {
    const auto& rank = Ranks();
    const auto* s = reinterpret_cast<const unsigned char*>(field.data());
    const std::size_t size = field.size();
    std::size_t i = 0;
    // Units of the rounds before, passed: a letter or sign is one, a run of
    // digits two more than its digits; up to eight bytes without a digit at
    // once.
    // `into` is how far into the run at i this round begins.
    std::size_t skip = round * kKeyUnits, into = 0;
    while (skip > 0 && i < size) {
        if (i + 8 <= size) {
            const std::size_t step = std::min<std::size_t>(skip, 8);
            std::uint64_t x = Eight(s + i);
            if (step < 8) x &= (std::uint64_t{1} << (8 * step)) - 1;  // the first `step` bytes
            if (!HasDigit(x)) {
                skip -= step;
                i += step;
                continue;
            }
        }
        if (!IsDigit(s[i])) {
            --skip;
            ++i;
            continue;
        }
        std::size_t end = i;
        const std::size_t digits = DigitRun(field, end).size();
        const std::size_t units = digits >= kLongNumber ? 2 : 2 + digits;
        if (units > skip) {
            into = skip;
            break;
        }
        skip -= units;
        i = digits >= kLongNumber ? size : end;
    }
    if (into == 0 && i < size) {
        // Most rounds hold no digit: a unit a byte, the units of the bytes
        // past the field's end cleared.
        const std::size_t left = size - i;
        std::uint64_t x = 0;
        if (left >= 8) {
            x = Eight(s + i);
        } else {
            for (std::size_t k = 0; k < left; ++k) x |= std::uint64_t{s[i + k]} << (8 * k);
        }
        if (!HasDigit(x)) {
            const auto unit = [&](int k) {
                return std::uint64_t{rank[(x >> (8 * k)) & 0xFF]} << (56 - 8 * k);
            };
            std::uint64_t key = unit(0) | unit(1) | unit(2) | unit(3) | unit(4) | unit(5) | unit(6);
            if (left < kKeyUnits) key &= ~(~std::uint64_t{0} >> (8 * left));
            return left >= 8 ? key | kKeyGoesOn : key;
        }
    }
    std::uint64_t key = 0;
    int shift = 56;  // where the next unit goes; below 8 the round is full
    while (i < size) {
        const unsigned char c = s[i];
        if (!IsDigit(c)) {
            if (shift < 8) return key | kKeyGoesOn;
            key |= std::uint64_t{rank[c]} << shift;
            shift -= 8;
            ++i;
            continue;
        }
        std::size_t end = i;
        const std::string_view run = DigitRun(field, end);
        const std::size_t digits = run.size();
        const bool isLong = digits >= kLongNumber;
        const std::size_t units = isLong ? 2 : 2 + digits;
        for (std::size_t j = into; j < units; ++j) {
            if (shift < 8) return key | kKeyGoesOn;
            const std::uint64_t unit = j == 0   ? rank['0']
                                       : j == 1 ? (isLong ? kLongNumber : digits)
                                                : std::uint64_t(run[j - 2] - '0');
            key |= unit << shift;
            shift -= 8;
        }
        if (isLong) break;
        into = 0;
        i = end;
    }
    return key;
}

int CompareFilmFields(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    if (const int c = CompareWeights(a, b); c != 0) return c;
    return CompareBytes(a, b);
}

}  // namespace table

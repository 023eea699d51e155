// The order of film fields in Windows-1251: the comparison, and the keys a
// sort compares in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace table {

// Compares two film fields in Russian alphabetical order of their
// Windows-1251 letters: case ignored, "ё" with "е", the other letters of the
// code page beside the Russian ones they follow (ґ after г, і after и, ...),
// Latin letters before Cyrillic, digits before letters and other signs before
// digits. A run of ASCII digits, wherever it stands, compares as one number
// ("Брат 2" before "Брат 10", "95 мин" before "163 мин"), leading zeros not
// counted. Fields equal in that order compare by their bytes, so that the
// order is total. An empty field comes after every other. Returns a negative
// number, zero or a positive number.
int CompareFilmFields(std::string_view a, std::string_view b);

// The units of a field's key that one key (FieldKey) holds, in its top
// seven bytes.
constexpr std::size_t kKeyUnits = 7;

// The lowest bit of a key: the field has units after the key's.
constexpr std::uint64_t kKeyGoesOn = 1;

// The key of an empty field, above every key FieldKey gives.
constexpr std::uint64_t kEmptyFieldKey = ~std::uint64_t{0};

// Key `round` of a non-empty field: its units from unit round * kKeyUnits on,
// the first in the top byte, zeros past its last, kKeyGoesOn where it goes
// on. A field's keys, compared as numbers round after round, are in
// CompareFilmFields' order up to its last word, the bytes: fields whose keys
// are all equal are equal but for their bytes (or share a number of 255
// digits or more, which the keys count no further).
std::uint64_t FieldKey(std::string_view field, std::size_t round);

}  // namespace table

// Case folding of Windows-1251 bytes, for comparing text without regard to case.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace table {

// The lower-case byte of every Windows-1251 byte: Latin A–Z, all Cyrillic
// capitals of the code page (А–Я, Ё, Ђ, Ѓ, Є, Ѕ, І, Ї, Ј, Љ, Њ, Ћ, Ќ, Ў, Џ, Ґ)
// map to their small letters; every other byte maps to itself.
const std::array<unsigned char, 256>& Cp1251FoldTable();

// `bytes` with every byte folded through Cp1251FoldTable().
std::string FoldCp1251(std::string_view bytes);

}  // namespace table

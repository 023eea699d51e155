// Folding of Windows-1251 bytes, for comparing text without regard to case.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace table {

// The byte every Windows-1251 byte is compared as when case is ignored:
// Latin A–Z and all Cyrillic capitals of the code page (А–Я, Ђ, Ѓ, Є, Ѕ, І,
// Ї, Ј, Љ, Њ, Ћ, Ќ, Ў, Џ, Ґ) map to their small letters, "Ё" and "ё" to "е",
// as Russian is written with "е" for "ё"; every other byte maps to itself.
const std::array<unsigned char, 256>& Cp1251FoldTable();

// `bytes` with every byte folded through Cp1251FoldTable().
std::string FoldCp1251(std::string_view bytes);

}  // namespace table

// The bytes no cell holds: CR and LF, which end a film file's lines, and
// Ctrl+Z, which ends the file for the programs that read it; the film file
// loader's line scan stops at the same three (text/LineEndMask.h). Whatever
// writes a cell, or asks whether a text may become one, goes by these.
#pragma once

#include <string>
#include <string_view>

#include "text/LineEndMask.h"

namespace table {

// Whether `c` is CR, LF or Ctrl+Z.
constexpr bool IsForbiddenByte(char c) { return linemask::IsLineByte(c); }

// Whether `text` holds CR, LF or Ctrl+Z: one scan of it, however long.
bool HoldsForbiddenByte(std::string_view text);

// `text` with every CR, LF and Ctrl+Z dropped. Throws std::bad_alloc.
std::string WithoutForbiddenBytes(std::string_view text);

}  // namespace table

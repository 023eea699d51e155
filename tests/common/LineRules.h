// The line rules of a film file read out plainly, as the measure the loader
// is checked against.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The six film fields of one record.
using Film = std::array<std::string, 6>;

// The records the line rules give for `bytes`: six lines each, the end of the
// data tested after every sixth. Deliberately naive, one byte at a time with
// no searching ahead, so that it shares no shortcut with the loader.
std::vector<Film> ReadByLineRules(std::string_view bytes);

}  // namespace testsupport

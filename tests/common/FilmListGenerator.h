// Made-up film lists: Russian titles, genres, years, running times,
// directors and ratings in Windows-1251, the same on every run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "LineRules.h"

namespace testsupport {

// Changes whenever the generated text does, so that lists kept on disk from
// an earlier run are made again.
inline constexpr int kGeneratedFilmsVersion = 1;

// Film `index` (from 0). It depends on the index alone, so the list of n
// films is the first n films of every longer list; field lengths vary, and
// now and then a field is empty.
Film GeneratedFilm(std::size_t index);

// Appends film `index` as six CR LF lines, as a saved file holds it.
void AppendGeneratedFilm(std::size_t index, std::string& out);

// The first `count` films as the bytes of a saved file.
std::string GeneratedFilmList(std::size_t count);

// Writes the first `count` films to `path`, a megabyte at a time; throws
// std::runtime_error when that fails.
void WriteGeneratedFilmList(const std::filesystem::path& path, std::size_t count);

}  // namespace testsupport

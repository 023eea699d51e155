// Film lists for the benchmarks: deterministic, Windows-1251, six CR LF lines
// a film, written once and kept between runs.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Films in the big list: $FILMBASE_BENCH_FILMS, or 1,000,000.
std::size_t DefaultFilmCount();

// Folder holding the generated lists: $FILMBASE_BENCH_DIR, or
// <temp>/filmbase-bench. Created when missing.
std::string BenchDir();

// Writes `count` films to `path` (through a temporary name, so that a run
// broken off never leaves a short list behind to be reused).
void GenerateFilmFile(const std::string& path, std::size_t count);

// The path of a list of `count` films in BenchDir(), generated on first use.
// The list of n films is the first n films of every longer list.
std::string FilmFile(std::size_t count);

// Size of a file in bytes.
std::size_t FileSize(const std::string& path);

// A "Vm...:" line of /proc/self/status ("VmRSS", "VmHWM"), in bytes; -1
// when there is none.
long long StatusBytes(const char* key);

}  // namespace bench

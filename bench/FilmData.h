// Film lists for the benchmarks: deterministic, Windows-1251, six CR LF lines
// a film, written once and kept between runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Films in the big list: $FILMBASE_BENCH_FILMS, or 1,000,000.
std::size_t DefaultFilmCount();

// Films in the lists the goals are measured on: 1k, 100k and 1M, and 10M
// when $FILMBASE_BENCH_10M is set to anything but "" or "0" (the 10M runs
// take minutes and gigabytes).
std::vector<std::size_t> GoalFilmCounts();

// Folder holding the generated lists: $FILMBASE_BENCH_DIR, or
// <temp>/filmbase-bench. Created when missing.
std::string BenchDir();

// Writes `count` films to `path` (through a temporary name, so that a run
// broken off never leaves a short list behind to be reused).
void GenerateFilmFile(const std::string& path, std::size_t count);

// The path of a list of `count` films in BenchDir(), generated on first use.
// The list of n films is the first n films of every longer list.
std::string FilmFile(std::size_t count);

// FilmFile(DefaultFilmCount()), generated once a run.
const std::string& BigFile();

// Size of a file in bytes.
std::size_t FileSize(const std::string& path);

// A "Vm...:" line of /proc/self/status ("VmRSS", "VmHWM"), in bytes; -1
// when there is none.
long long StatusBytes(const char* key);

// Memory the system can still hand out without swapping (MemAvailable of
// /proc/meminfo), in bytes; -1 when unknown.
long long AvailableMemoryBytes();

// Lowers this process's peak resident size (VmHWM) to its present size, so
// that the next peak is the next piece of work's; false when the kernel
// does not allow it.
bool ResetPeakRss();

}  // namespace bench

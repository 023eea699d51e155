// The film file's rules on bytes in memory, with no file: entry points for
// the tests, the fuzzer and the benchmarks. The program goes through
// FilmFile.h alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "model/FilmTable.h"

namespace table {

// Fills `table` from `bytes` as LoadFilmFile does from a file holding them.
// Throws std::bad_alloc or std::length_error where LoadFilmFile returns false.
void LoadFilmBytes(std::string bytes, FilmTable& table);

// Fills `table` from `bytes` as LoadFilmFile does when a read error ends the
// file after them; always false, as LoadFilmFile returns then.
bool LoadFilmBytesReadBrokenOff(std::string bytes, FilmTable& table);

// For tests: runs `hook` before every read LoadFilmFile makes; empty
// removes it.
void SetFileReadHookForTest(std::function<void()> hook);

// For tests: every read of a file from now on that would reach byte
// `offset` stops short just before it, and one that starts there fails
// with `err`: EIO stays (a bad block), EINTR comes once (a signal). 0 takes
// the fault away.
void FailFileReadAtForTest(std::uint64_t offset, int err);

// For tests: files of `fromBytes` bytes or more are read in `parts` parts at
// once, where the system reads in parts; `parts` 0 restores the usual
// choice.
void SetPartedReadForTest(std::size_t fromBytes, int parts);

// For tests: how long LoadFilmFile waits for a save that holds the file, in
// milliseconds (a few seconds unless set; negative restores that).
void SetLoadSaveWaitForTest(int milliseconds);

// The bytes SaveFilmFile writes for `table`.
std::string FilmFileBytes(const FilmTable& table);

}  // namespace table

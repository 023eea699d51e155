// The film file's rules on bytes in memory, with no file: entry points for
// the tests, the fuzzer and the benchmarks. The program goes through
// FilmFile.h alone.
#pragma once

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

// For tests: how long LoadFilmFile waits for a save that holds the file, in
// milliseconds (a few seconds unless set; negative restores that).
void SetLoadSaveWaitForTest(int milliseconds);

// The bytes SaveFilmFile writes for `table`.
std::string FilmFileBytes(const FilmTable& table);

}  // namespace table

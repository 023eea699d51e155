// A save that runs out of memory must report it as a failed save and leave
// the old file and its folder as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "FileBytes.h"
#include "FilmFile.h"
#include "FilmFileBytes.h"
#include "FilmTable.h"
#include "ScratchDir.h"

namespace {

// While set, every allocation of at least a megabyte fails: the saver's output
// piece is that large, and nothing else in a small save is.
std::atomic<bool> failLargeAllocations{false};
constexpr std::size_t kLarge = std::size_t{1} << 20;

}  // namespace

void* operator new(std::size_t size) {
    if (failLargeAllocations.load() && size >= kLarge) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The array forms too: a sanitizer's runtime would otherwise serve them
// without going through the replacement above.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace fs = std::filesystem;

TEST(SaveOutOfMemory, IsASaveErrorAndKeepsTheOldFile) {
    const testsupport::ScratchDir scratch("filmbase-oom");
    const fs::path& dir = scratch.path();
    const fs::path target = dir / "films.fff";

    table::FilmTable films;
    films.Initialise();
    films.SetCells(1, 1, "old title");
    table::SaveFilmFile(target.string(), films);
    const std::string oldBytes = table::FilmFileBytes(films);

    films.SetCells(1, 1, "new title");
    failLargeAllocations = true;
    bool saveError = false;
    try {
        table::SaveFilmFile(target.string(), films);
    } catch (const table::SaveError&) {
        saveError = true;
    } catch (...) {
    }
    failLargeAllocations = false;
    EXPECT_TRUE(saveError) << "running out of memory did not give a SaveError";

    EXPECT_EQ(testsupport::ReadBytes(target), oldBytes);
    EXPECT_EQ(testsupport::Entries(dir), std::set<std::string>{"films.fff"});
}

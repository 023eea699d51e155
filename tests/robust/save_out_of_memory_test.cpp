// A save that runs out of memory must report it as a failed save and leave
// the old file and its folder as they were, on both of its roads: replacing
// the file, and writing a hard-linked one in place.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "FailingNew.h"
#include "FileBytes.h"
#include "ScratchDir.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"

namespace {

// Every allocation of at least this many bytes fails.
std::atomic<std::size_t> failFrom{SIZE_MAX};
constexpr std::size_t kMegabyte = std::size_t{1} << 20;

}  // namespace

bool FailThisAllocation(std::size_t size) { return size >= failFrom.load(); }

namespace fs = std::filesystem;

namespace {

struct OomCase {
    const char* name;
    bool hardLink;     // a second name: the save writes in place
    bool afterAWrite;  // memory runs out once part of the list is written
};

class SaveOutOfMemory : public ::testing::TestWithParam<OomCase> {};

TEST_P(SaveOutOfMemory, IsASaveErrorAndKeepsTheOldFile) {
    const OomCase c = GetParam();
    const testsupport::ScratchDir scratch("filmbase-oom");
    const fs::path& dir = scratch.Path();
    const fs::path target = dir / "films.fff";

    table::FilmTable films;
    films.Initialise();
    films.SetCells(1, 1, "old title");
    table::SaveFilmFile(target.string(), films);
    const std::string oldBytes = table::FilmFileBytes(films);
    std::set<std::string> names = {"films.fff"};
    if (c.hardLink) {
        fs::create_hard_link(target, dir / "second-name.fff");
        names.insert("second-name.fff");
    }

    films.SetCells(1, 1, "new title");
    if (c.afterAWrite) {
        // The first row fills the 1 MB piece and is written; the second,
        // longer than any piece, needs a buffer of its own, which fails.
        films.AddRow();
        films.SetCells(2, 1, std::string(kMegabyte - 100, 'a'));
        films.SetCells(2, 2, std::string(3 * kMegabyte, 'b'));
    }
    failFrom = c.afterAWrite ? 2 * kMegabyte : kMegabyte;
    std::string error = "no SaveError";
    try {
        table::SaveFilmFile(target.string(), films);
    } catch (const table::SaveError& e) {
        error = e.what();
    } catch (...) {
        error = "another exception";
    }
    failFrom = SIZE_MAX;
    EXPECT_EQ(error, "cannot save " + target.string() + ": out of memory");

    EXPECT_EQ(testsupport::ReadBytes(target), oldBytes);
    if (c.hardLink) {
        EXPECT_EQ(testsupport::ReadBytes(dir / "second-name.fff"), oldBytes);
    }
    EXPECT_EQ(testsupport::Entries(dir), names);
}

INSTANTIATE_TEST_SUITE_P(Roads, SaveOutOfMemory,
                         ::testing::Values(OomCase{"Rename", false, false},
                                           OomCase{"RenameAfterAWrite", false, true},
                                           OomCase{"InPlace", true, false},
                                           OomCase{"InPlaceAfterAWrite", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

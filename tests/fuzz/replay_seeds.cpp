// Runs the fuzzer's seed corpus through the fuzzer's properties, so that the
// seeds are checked in builds that cannot make the fuzzer itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FilmFileCheck.h"
#include "ScratchDir.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Seeds() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(FILMBASE_FUZZ_SEEDS)) {
        if (e.is_regular_file()) out.push_back(e.path());
    }
    return out;
}

}  // namespace

TEST(FuzzSeeds, CorpusIsThere) {
    // An empty or misplaced corpus would make the replay below pass unseen.
    EXPECT_GE(Seeds().size(), 10u) << FILMBASE_FUZZ_SEEDS;
}

TEST(FuzzSeeds, EverySeedKeepsTheLoaderProperties) {
    for (const auto& seed : Seeds()) {
        // A violation aborts, which leaves no trace; name the seed first.
        std::fprintf(stderr, "checking seed %s\n", seed.filename().string().c_str());
        const std::string bytes = testsupport::ReadBytes(seed);
        fuzzcheck::CheckFilmBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  bytes.size());
    }
}

// The fuzzer only feeds bytes; this makes sure reading the same bytes from a
// file gives the same table, so the properties carry over to real files.
TEST(FuzzSeeds, LoadingTheFileMatchesLoadingItsBytes) {
    testsupport::ScratchDir dir("filmbase-seeds");
    for (const auto& seed : Seeds()) {
        SCOPED_TRACE(seed.filename().string());
        const std::string bytes = testsupport::ReadBytes(seed);
        const fs::path copy = dir.Path() / seed.filename();
        testsupport::WriteBytes(copy, bytes);
        table::FilmTable fromBytes;
        fromBytes.Initialise();
        table::LoadFilmBytes(bytes, fromBytes);
        table::FilmTable fromFile;
        fromFile.Initialise();
        EXPECT_TRUE(table::LoadFilmFile(copy.string(), fromFile));
        EXPECT_EQ(fromFile.RowCount(), fromBytes.RowCount());
        EXPECT_EQ(table::FilmFileBytes(fromFile), table::FilmFileBytes(fromBytes));
    }
}

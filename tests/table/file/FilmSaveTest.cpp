/*
 * Checks that saving a film table puts the exact expected bytes on disk and that loading them
 * gives back the same cells. The tests build a table in memory, save it inside the fixture's
 * temporary folder, then compare the file with FilmFileBytes or a hand-written string, and often
 * with a table loaded afresh. Later tests cover what happens around the bytes: replaced files,
 * permission bits, symbolic links, and saves that must throw SaveError. Listing the folder
 * afterwards shows whether a save left any extra entry behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "TempDir.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"

namespace {

namespace fs = std::filesystem;
using table::FilmTable;
using tabletest::Entries;
using tabletest::ReadBytes;
using tabletest::TempDirTest;
using tabletest::WriteBytes;

using tabletest::kOldBytes;

// Two filled rows, one field left empty.
FilmTable TwoRows() {
    FilmTable t;
    // Initialise already provides data row 1, so one AddRow is enough for two rows.
    t.Initialise();
    t.AddRow();
    const char* texts[2][6] = {
        {"\xCC\xE0\xF2\xF0\xE8\xF6\xE0", "fantasy", "1999", "136", "Wachowski", "10"},
        {"Solaris", "", "1972", "167", "Tarkovsky", "9"}};
    for (int r = 0; r < 2; ++r) {
        // Data cells start at column 1 and row 1, hence the +1 on both zero-based indexes.
        for (int c = 0; c < 6; ++c) t.SetCells(c + 1, r + 1, texts[r][c]);
    }
    return t;
}

// A table large enough that its file spans several write pieces.
FilmTable BigTable(std::size_t fieldBytes, int rows) {
    FilmTable t;
    t.Initialise();
    // Starts at 2 because row 1 exists after Initialise.
    for (int r = 2; r <= rows; ++r) t.AddRow();
    for (int r = 1; r <= rows; ++r) {
        // Fills one field per row, moving through columns 1 to 6 with a changing letter: row 7
        // puts 'H' in column 2. Misplaced rows or columns therefore show up in a comparison.
        t.SetCells(1 + r % 6, r, std::string(fieldBytes, static_cast<char>('A' + r % 26)));
    }
    return t;
}

// RowCount is one more than the number of data rows, so the loop runs from 1 to RowCount() - 1.
// The ASSERT stops the cell loop when the counts differ, but it returns only from this helper; the
// calling test carries on. Column 0 is compared too, although the save does not write it.
void ExpectSameCells(const FilmTable& a, const FilmTable& b) {
    ASSERT_EQ(a.RowCount(), b.RowCount());
    for (int r = 1; r < a.RowCount(); ++r) {
        for (int c = 0; c < 7; ++c) EXPECT_EQ(a.Cells(c, r), b.Cells(c, r)) << c << "," << r;
    }
}

using SaveTest = TempDirTest;

TEST_F(SaveTest, TwoRowsSaveAsTwelveCrLfLinesAndLoadBack) {
    const FilmTable t = TwoRows();
    // Each field ends in CR LF, even an empty one, so the missing second field of Solaris still
    // takes up a line. The bytes above 0x7F must go out unchanged.
    const std::string expected =
        "\xCC\xE0\xF2\xF0\xE8\xF6\xE0\r\nfantasy\r\n1999\r\n136\r\nWachowski\r\n10\r\n"
        "Solaris\r\n\r\n1972\r\n167\r\nTarkovsky\r\n9\r\n";
    EXPECT_EQ(table::FilmFileBytes(t), expected);

    const std::string path = PathOf("two.fff");
    table::SaveFilmFile(path, t);
    EXPECT_EQ(ReadBytes(path), expected);

    FilmTable loaded;
    loaded.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(path, loaded));
    EXPECT_EQ(loaded.RowCount(), 3);
    ExpectSameCells(t, loaded);
}

TEST_F(SaveTest, SingleEmptyRowSavesAsSixEmptyLines) {
    FilmTable t;
    t.Initialise();
    const std::string path = PathOf("empty.fff");
    table::SaveFilmFile(path, t);
    EXPECT_EQ(ReadBytes(path), "\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(fs::file_size(path), 12u);
    EXPECT_EQ(table::FilmFileBytes(t), ReadBytes(path));
}

TEST_F(SaveTest, EveryAllowedByteSurvivesSaveAndLoad) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // CR and LF end a field in the file, so they cannot be part of one. With 0x1A also left
        // out, 256 - 3 = 253 bytes remain, the zero byte among them.
        if (b != '\r' && b != '\n' && b != 0x1A) all += static_cast<char>(b);
    }
    ASSERT_EQ(all.size(), 253u);
    FilmTable t;
    t.Initialise();
    t.AddRow();
    // Row 1 holds every byte in one field, row 2 spreads them over six.
    t.SetCells(1, 1, all);
    for (int c = 1; c <= 6; ++c) {
        // Five slices of 43 bytes cover 215; the sixth starts there and substr cuts it to the
        // remaining 38.
        t.SetCells(c, 2, all.substr(static_cast<std::size_t>(c - 1) * 43, 43));
    }
    const std::string path = PathOf("bytes.fff");
    table::SaveFilmFile(path, t);
    // Both rows hold all 253 bytes once, plus 12 CR LF pairs: 506 + 24 = 530.
    EXPECT_EQ(fs::file_size(path), 2 * all.size() + 24);

    FilmTable loaded;
    loaded.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(path, loaded));
    EXPECT_EQ(loaded.Cells(1, 1), all);
    ExpectSameCells(t, loaded);
}

TEST_F(SaveTest, FilmFileBytesEqualsBytesOnDiskForLargeTable) {
    // About 3 MB: the file is written in several pieces.
    const FilmTable t = BigTable(100 * 1024, 30);
    const std::string path = PathOf("big.fff");
    table::SaveFilmFile(path, t);
    const std::string bytes = table::FilmFileBytes(t);
    // 30 rows with one field of 102400 bytes each, plus six two-byte line ends per row.
    EXPECT_EQ(bytes.size(), 30u * 100 * 1024 + 30 * 12);
    // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of text, as EXPECT_EQ
    // would.
    EXPECT_TRUE(ReadBytes(path) == bytes) << "file and FilmFileBytes differ";

    FilmTable loaded;
    loaded.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(path, loaded));
    ExpectSameCells(t, loaded);
}

TEST_F(SaveTest, FieldOverAMegabyteSavesWholeAndLoadsBack) {
    // Longer than the 1 MB piece the file is written in, between short rows,
    // so the pieces before, of and after the long row all meet the file.
    std::string big(std::size_t{3} << 19, '\0');  // 1.5 MB
    // The 23-letter cycle does not divide 1 MB evenly: the byte at offset 1048576 is 'G', not 'A'.
    // A piece written twice or out of place thus changes the content, not just the length.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
    FilmTable t;
    t.Initialise();
    t.AddRow();
    t.AddRow();
    t.SetCells(1, 1, "before");
    t.SetCells(4, 2, big);
    t.SetCells(6, 2, "same row");
    t.SetCells(2, 3, "after");
    const std::string expected =
        "before\r\n\r\n\r\n\r\n\r\n\r\n"
        "\r\n\r\n\r\n" +
        big +
        "\r\n\r\nsame row\r\n"
        "\r\nafter\r\n\r\n\r\n\r\n\r\n";
    EXPECT_TRUE(table::FilmFileBytes(t) == expected) << "FilmFileBytes differs";

    const std::string path = PathOf("big-field.fff");
    table::SaveFilmFile(path, t);
    const std::string onDisk = ReadBytes(path);
    EXPECT_EQ(onDisk.size(), expected.size());
    EXPECT_TRUE(onDisk == expected) << "the file differs from the rows saved";

    FilmTable loaded;
    loaded.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(path, loaded));
    EXPECT_EQ(loaded.RowCount(), 4);
    EXPECT_TRUE(loaded.Cells(4, 2) == big)
        << "the long field came back as " << loaded.Cells(4, 2).size() << " bytes";
    ExpectSameCells(t, loaded);
}

TEST_F(SaveTest, ReplacesExistingFileAndCreatesMissingOne) {
    const std::string path = PathOf("films.fff");
    WriteBytes(path, kOldBytes + kOldBytes + kOldBytes);
    const FilmTable t = TwoRows();
    table::SaveFilmFile(path, t);
    EXPECT_EQ(ReadBytes(path), table::FilmFileBytes(t));
    // The folder must hold nothing but the saved file, so a helper file left by the save would
    // fail here.
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"films.fff"});

    const std::string fresh = PathOf("new.fff");
    table::SaveFilmFile(fresh, t);
    EXPECT_EQ(ReadBytes(fresh), table::FilmFileBytes(t));
}

// POSIX mode bits and symbolic links; what Windows keeps of a file is tested
// in WinFileTest.
#ifndef _WIN32
class SavePermissionsTest : public TempDirTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SavePermissionsTest, ReplacingKeepsPermissionBits) {
    const std::string path = PathOf("films.fff");
    WriteBytes(path, kOldBytes);
    // Set after the file is written, so the umask applied at creation cannot alter the mode under
    // test.
    ASSERT_EQ(chmod(path.c_str(), GetParam()), 0);
    table::SaveFilmFile(path, TwoRows());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the set-user-ID, set-group-ID and sticky bits
    // along with the nine permission bits.
    EXPECT_EQ(st.st_mode & 07777, GetParam()) << std::oct << "got 0" << (st.st_mode & 07777);
    EXPECT_EQ(ReadBytes(path), table::FilmFileBytes(TwoRows()));
}

INSTANTIATE_TEST_SUITE_P(Modes, SavePermissionsTest,
                         ::testing::Values(0600, 0640, 0644, 0664, 0604, 0666, 0755, 02775, 04755,
                                           01644),
                         [](const auto& info) {
                             char buf[8];
                             // Names the case after its octal mode, such as M0600 or M4755. Test
                             // names must be unique and alphanumeric, and five characters plus the
                             // terminator fit the buffer.
                             std::snprintf(buf, sizeof buf, "M%04o", info.param);
                             return std::string(buf);
                         });

TEST_F(SaveTest, SymbolicLinkIsFollowedAndStaysALink) {
    fs::create_directory(dir_ / "real");
    const fs::path target = dir_ / "real" / "films.fff";
    WriteBytes(target, kOldBytes);
    const fs::path link = dir_ / "link.fff";
    // The relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink(fs::path("real") / "films.fff", link);

    table::SaveFilmFile(link.string(), TwoRows());

    // symlink_status looks at the link itself; status would follow it and report the regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real") / "films.fff");
    EXPECT_EQ(ReadBytes(target), table::FilmFileBytes(TwoRows()));
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"link.fff", "real"}));
    EXPECT_EQ(Entries(dir_ / "real"), std::set<std::string>{"films.fff"});
}
#endif

TEST_F(SaveTest, MissingFolderFails) {
    EXPECT_THROW(table::SaveFilmFile(PathOf("no/such/films.fff"), TwoRows()), table::SaveError);
    // A failed save must not create the missing parent folders either.
    EXPECT_TRUE(Entries(dir_).empty());
}

TEST_F(SaveTest, FolderAsFileFailsAndKeepsFolder) {
    fs::create_directory(dir_ / "films.fff");
    EXPECT_THROW(table::SaveFilmFile(PathOf("films.fff"), TwoRows()), table::SaveError);
    EXPECT_TRUE(fs::is_directory(dir_ / "films.fff"));
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"films.fff"});
}

}  // namespace

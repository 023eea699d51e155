/*
 * Saves tables as film files and checks the bytes on disk, the way back through LoadFilmFile, and
 * what becomes of the folder around the file. TwoRows and BigTable build the tables, and
 * FilmFileBytes serves as the reference for the file's content after hand-written bytes have
 * pinned it down. The failure tests first write kOldBytes, then make the save fail through a
 * resource limit, an immutable folder or missing permissions. They lift that obstacle before
 * checking that SaveError was thrown, the old bytes are intact and no other file is left behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "FilmFile.h"
#include "FilmFileBytes.h"
#include "FilmTable.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using table::FilmTable;
using tabletest::Entries;
using tabletest::ReadBytes;
using tabletest::TempDirTest;
using tabletest::WriteBytes;

// One complete record that differs from what TwoRows saves, so a kept file and a replaced one can
// be told apart.
const std::string kOldBytes = "Old\r\nfilm\r\n2001\r\n90\r\nsomeone\r\n5\r\n";

// Two filled rows, one field left empty.
FilmTable TwoRows() {
    FilmTable t;
    // Initialise leaves one empty data row, so a single AddRow makes two.
    t.Initialise();
    t.AddRow();
    const char* texts[2][6] = {
        {"\xCC\xE0\xF2\xF0\xE8\xF6\xE0", "fantasy", "1999", "136", "Wachowski", "10"},
        {"Solaris", "", "1972", "167", "Tarkovsky", "9"}};
    for (int r = 0; r < 2; ++r) {
        // Column 0 holds the row number and row 0 the header, hence the shift by one in both
        // indexes.
        for (int c = 0; c < 6; ++c) t.SetCells(c + 1, r + 1, texts[r][c]);
    }
    return t;
}

// A table large enough that its file spans several write pieces.
FilmTable BigTable(std::size_t fieldBytes, int rows) {
    FilmTable t;
    t.Initialise();
    // Starts at 2 because the first data row already exists; with `rows` at 1 nothing is added.
    for (int r = 2; r <= rows; ++r) t.AddRow();
    for (int r = 1; r <= rows; ++r) {
        // Fills one field per row and moves it along: row 1 gets column 2 in B, row 5 column 6 in
        // F, row 6 column 1 in G. Rows that swap places on the way to disk and back therefore
        // differ.
        t.SetCells(1 + r % 6, r, std::string(fieldBytes, static_cast<char>('A' + r % 26)));
    }
    return t;
}

void ExpectSameCells(const FilmTable& a, const FilmTable& b) {
    // A fatal check here leaves only this helper, not the calling test, but it keeps the loop from
    // asking `b` for rows it lacks.
    ASSERT_EQ(a.RowCount(), b.RowCount());
    for (int r = 1; r < a.RowCount(); ++r) {
        for (int c = 0; c < 7; ++c) EXPECT_EQ(a.Cells(c, r), b.Cells(c, r)) << c << "," << r;
    }
}

// Sets a resource's soft limit for the guard's lifetime.
class LimitGuard {
  public:
    LimitGuard(int resource, rlim_t soft) : resource_(resource) {
        ok_ = getrlimit(resource_, &saved_) == 0;
        rlimit lowered = saved_;
        // Only the soft limit changes. The hard one stays as it was, so the destructor can raise
        // the soft limit again without privileges.
        lowered.rlim_cur = soft;
        ok_ = ok_ && setrlimit(resource_, &lowered) == 0;
    }
    ~LimitGuard() { setrlimit(resource_, &saved_); }
    // A copy would put the old limit back when it died, while the original was still meant to hold
    // it down.
    LimitGuard(const LimitGuard&) = delete;
    LimitGuard& operator=(const LimitGuard&) = delete;
    bool ok() const { return ok_; }

  private:
    int resource_;
    rlimit saved_{};
    bool ok_ = false;
};

// Makes a folder immutable for the guard's lifetime: nobody, root included,
// can then create, rename or remove a file in it, while the files already
// there stay writable. This is how a test running as root meets a folder it
// cannot write into.
class ImmutableFolderGuard {
  public:
    explicit ImmutableFolderGuard(const fs::path& dir)
        : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Returning here leaves ok_ false, so the destructor writes no flags back and only closes
        // the descriptor if it was opened.
        if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
        // The flag is added to those the folder already has, and flags_ keeps the old set for the
        // destructor to restore.
        int set = flags_ | FS_IMMUTABLE_FL;
        ok_ = ioctl(fd_, FS_IOC_SETFLAGS, &set) == 0;
    }
    ~ImmutableFolderGuard() {
        // Goes through the descriptor opened earlier. Until the flag is gone, nothing in the
        // folder can be deleted, so the guard must end before the temporary folder is cleared.
        if (ok_) ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) close(fd_);
    }
    ImmutableFolderGuard(const ImmutableFolderGuard&) = delete;
    ImmutableFolderGuard& operator=(const ImmutableFolderGuard&) = delete;
    bool ok() const { return ok_; }

  private:
    int fd_;
    int flags_ = 0;
    bool ok_ = false;
};

using SaveTest = TempDirTest;

TEST_F(SaveTest, TwoRowsSaveAsTwelveCrLfLinesAndLoadBack) {
    const FilmTable t = TwoRows();
    // Written out by hand so that FilmFileBytes is tested against something other than itself;
    // later tests rely on it as the reference.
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
    // The one data row has six empty fields, each saved as a bare CR LF: 6 × 2 = 12 bytes.
    EXPECT_EQ(ReadBytes(path), "\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(fs::file_size(path), 12u);
    EXPECT_EQ(table::FilmFileBytes(t), ReadBytes(path));
}

TEST_F(SaveTest, EveryAllowedByteSurvivesSaveAndLoad) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // These three cannot survive a load: CR is dropped, LF ends the line and 0x1A cuts it
        // short. That leaves 256 - 3 = 253 bytes.
        if (b != '\r' && b != '\n' && b != 0x1A) all += static_cast<char>(b);
    }
    ASSERT_EQ(all.size(), 253u);
    FilmTable t;
    t.Initialise();
    t.AddRow();
    // Row 1 holds every byte in one field, row 2 spreads them over six.
    t.SetCells(1, 1, all);
    for (int c = 1; c <= 6; ++c) {
        // Five pieces of 43 bytes make 215, and substr cuts the sixth to the 38 that remain.
        t.SetCells(c, 2, all.substr(static_cast<std::size_t>(c - 1) * 43, 43));
    }
    const std::string path = PathOf("bytes.fff");
    table::SaveFilmFile(path, t);
    // Each row holds all 253 bytes once, plus six line ends of two bytes: 2 × 253 + 2 × 12 = 530.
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
    // Each row has one filled field of 102400 bytes and six line ends: 30 × 102400 + 30 × 12 =
    // 3072360.
    EXPECT_EQ(bytes.size(), 30u * 100 * 1024 + 30 * 12);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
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
    // A period of 23 does not divide a 1 MB piece, so a piece lost, doubled or written at the
    // wrong place breaks the pattern.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
    FilmTable t;
    t.Initialise();
    t.AddRow();
    t.AddRow();
    t.SetCells(1, 1, "before");
    t.SetCells(4, 2, big);
    t.SetCells(6, 2, "same row");
    t.SetCells(2, 3, "after");
    // Three bare line ends stand for columns 1 to 3 of the second row. After the long field come
    // its own line end, the empty column 5 and then column 6.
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
    // The old file must be the longer one: three records of 33 bytes make 99, against 80 for the
    // new content. Writing over it without cutting it would leave 19 old bytes at the end.
    WriteBytes(path, kOldBytes + kOldBytes + kOldBytes);
    const FilmTable t = TwoRows();
    table::SaveFilmFile(path, t);
    EXPECT_EQ(ReadBytes(path), table::FilmFileBytes(t));
    // The folder must list the film file alone, so a temporary file left beside it fails the test.
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"films.fff"});

    const std::string fresh = PathOf("new.fff");
    table::SaveFilmFile(fresh, t);
    EXPECT_EQ(ReadBytes(fresh), table::FilmFileBytes(t));
}

class SavePermissionsTest : public TempDirTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SavePermissionsTest, ReplacingKeepsPermissionBits) {
    const std::string path = PathOf("films.fff");
    WriteBytes(path, kOldBytes);
    // chmod is not subject to the umask, so modes such as 0666 are set exactly as given.
    ASSERT_EQ(chmod(path.c_str(), GetParam()), 0);
    table::SaveFilmFile(path, TwoRows());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a save that
    // added one of those would fail too.
    EXPECT_EQ(st.st_mode & 07777, GetParam()) << std::oct << "got 0" << (st.st_mode & 07777);
    EXPECT_EQ(ReadBytes(path), table::FilmFileBytes(TwoRows()));
}

INSTANTIATE_TEST_SUITE_P(Modes, SavePermissionsTest,
                         ::testing::Values(0600, 0640, 0644, 0664, 0604, 0666, 0755),
                         [](const auto& info) {
                             char buf[8];
                             // Gives names such as M0640: five characters and the closing NUL,
                             // within the eight of the buffer.
                             std::snprintf(buf, sizeof buf, "M%04o", info.param);
                             return std::string(buf);
                         });

TEST_F(SaveTest, SymbolicLinkIsFollowedAndStaysALink) {
    fs::create_directory(dir_ / "real");
    const fs::path target = dir_ / "real" / "films.fff";
    WriteBytes(target, kOldBytes);
    const fs::path link = dir_ / "link.fff";
    // The link's target is relative, so it has to be resolved from the link's folder and not from
    // the process's working directory.
    fs::create_symlink(fs::path("real") / "films.fff", link);

    table::SaveFilmFile(link.string(), TwoRows());

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real") / "films.fff");
    EXPECT_EQ(ReadBytes(target), table::FilmFileBytes(TwoRows()));
    // Both folders are listed, since a temporary file could be left beside the link as well as
    // beside its target.
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"link.fff", "real"}));
    EXPECT_EQ(Entries(dir_ / "real"), std::set<std::string>{"films.fff"});
}

TEST_F(SaveTest, WriteFailingPartWayKeepsOldFileAndLeavesNoTemporary) {
    const std::string path = PathOf("films.fff");
    WriteBytes(path, kOldBytes);
    // Two megabytes in one row: far past the file size limit set below.
    const FilmTable t = BigTable(2 * 1024 * 1024, 1);

    struct sigaction ignore {};
    struct sigaction saved {};
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with an error that the save can report.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    bool threw = false;
    {
        // The row is 2 MB against a limit of 64 KB. The block ends the guard right after the save,
        // so the limit covers nothing else.
        LimitGuard limit(RLIMIT_FSIZE, 64 * 1024);
        ASSERT_TRUE(limit.ok());
        try {
            table::SaveFilmFile(path, t);
        } catch (const table::SaveError&) {
            threw = true;
        }
    }
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_TRUE(threw) << "a save that ran into the file size limit must throw SaveError";
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"films.fff"});
}

TEST_F(SaveTest, FolderWithoutWritePermissionFailsCleanly) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder, whatever its permissions";
    const std::string path = PathOf("films.fff");
    WriteBytes(path, kOldBytes);
    // Without write permission no entry can be made, renamed or removed in the folder, yet the old
    // file can still be reached by its path.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(table::SaveFilmFile(path, TwoRows()), table::SaveError);
    // Restored before the checks, and so that the folder can be cleared afterwards. EXPECT_THROW
    // does not leave the test when it fails, so this line is reached either way.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"films.fff"});
}

TEST_F(SaveTest, FolderRefusingNewFilesFailsCleanly) {
    // No temporary file can be made beside the old one, so the save must fail
    // and leave the old file alone.
    const std::string path = PathOf("films.fff");
    // Has to come before the guard, because no file can be created once the folder is immutable.
    WriteBytes(path, kOldBytes);
    bool threw = false;
    {
        ImmutableFolderGuard immutable(dir_);
        if (!immutable.ok()) {
            // Skipping returns from the test, and the guard's destructor still runs on the way
            // out.
            GTEST_SKIP() << "cannot make the folder immutable here (needs CAP_LINUX_IMMUTABLE "
                            "and a file system with the flag)";
        }
        try {
            table::SaveFilmFile(path, TwoRows());
        } catch (const table::SaveError&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"films.fff"});
}

TEST_F(SaveTest, MissingFolderFails) {
    EXPECT_THROW(table::SaveFilmFile(PathOf("no/such/films.fff"), TwoRows()), table::SaveError);
    // An empty folder shows that the save did not create the missing parents before it failed.
    EXPECT_TRUE(Entries(dir_).empty());
}

TEST_F(SaveTest, FolderAsFileFailsAndKeepsFolder) {
    fs::create_directory(dir_ / "films.fff");
    EXPECT_THROW(table::SaveFilmFile(PathOf("films.fff"), TwoRows()), table::SaveError);
    // The folder is empty and so would be easy to remove; this rules out a save that deletes it
    // and puts a file in its place.
    EXPECT_TRUE(fs::is_directory(dir_ / "films.fff"));
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"films.fff"});
}

}  // namespace

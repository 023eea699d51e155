// Saving and deleting on Windows: the old list kept on a failed write, a
// read-only file refused, the file still the same file to Windows after the
// replace (attributes, creation time, named streams, hard links), and names
// given as UTF-8 reaching the system as the same UTF-16 name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "DeleteFilmFile.h"
#include "FileReplace.h"
#include "FilmFile.h"
#include "FilmTable.h"
#include "InOutError.h"
#include "SaveTestSeams.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using table::FilmTable;
using tabletest::Entries;
using tabletest::kOldBytes;
using tabletest::ReadBytes;
using tabletest::TempDirTest;
using tabletest::WriteBytes;

// One row, whose file is kNewBytes.
FilmTable OneRow() {
    // Row 1 is there as soon as Initialise returns, so the six texts go in without AddRow. Column
    // 0 holds no film field, hence c + 1: "Solaris" goes to column 1 and "9" to column 6.
    FilmTable t;
    t.Initialise();
    const char* texts[6] = {"Solaris", "drama", "1972", "167", "Tarkovsky", "9"};
    for (int c = 0; c < 6; ++c) t.SetCells(c + 1, 1, texts[c]);
    return t;
}
// The six cells of OneRow in column order, each ended by CR LF. The two must change together,
// since the tests compare a saved file with these bytes.
const std::string kNewBytes = "Solaris\r\ndrama\r\n1972\r\n167\r\nTarkovsky\r\n9\r\n";

// Rows enough for a file of several write pieces (1 MB each).
FilmTable BigTable() {
    // The first cell of each of the 40 rows holds 100000 letters, so the file is a little over
    // 4,000,000 bytes. With pieces of 1 MB the save needs at least three writes, which the case
    // failing at write 3 depends on. AddRow starts at 2 because row 1 comes with Initialise.
    FilmTable t;
    t.Initialise();
    for (int r = 2; r <= 40; ++r) t.AddRow();
    for (int r = 1; r <= 40; ++r) t.SetCells(1, r, std::string(100000, 'x'));
    return t;
}

// The form the W calls of Windows take, so a check made with it does not depend on how the library
// converts its UTF-8 names.
std::wstring Wide(const fs::path& p) { return p.wstring(); }

// The UTF-8 bytes of a path, as the program hands names to the core.
std::string Utf8(const fs::path& p) {
    // u8string gives char8_t, which std::string does not take directly, so the bytes are copied
    // one by one. string() would convert to the system's narrow encoding instead, where Cyrillic
    // letters may be lost.
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The error text of a save, or "" when it succeeded.
std::string SaveError(const std::string& path, const FilmTable& t) {
    // An exception of a type other than table::SaveError passes through and fails the test, so an
    // empty result does mean that SaveFilmFile returned.
    try {
        table::SaveFilmFile(path, t);
    } catch (const table::SaveError& e) {
        return e.what();
    }
    return {};
}

class WinFileTest : public TempDirTest {
  protected:
    void TearDown() override {
        // The armed failure is kept outside the fixture, so without this reset it could hit a save
        // in a later test.
        table::FailNthFileWriteForTest(0);
        // Read-only files would stop the folder from going.
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            ::SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        // Last, because the base class removes the folder that the loop above walks through.
        TempDirTest::TearDown();
    }
};

struct FaultCase {
    const char* name;
    bool big;   // a file of several pieces, failing after the first
    int write;  // which write fails
};

// Names the case in the test's listing instead of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FailedWriteTest : public WinFileTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailedWriteTest, KeepsTheOldListWholeAndLeavesNoTemporary) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    // Armed just before the save, so that the save's own writes are the ones counted. With 1 the
    // one-row file fails at once; with 3 two pieces of the big file have already gone out.
    table::FailNthFileWriteForTest(GetParam().write);
    const std::string error = SaveError(Utf8(file), GetParam().big ? BigTable() : OneRow());
    EXPECT_EQ(error, "cannot write " + Utf8(file) + ": Input/output error");
    EXPECT_EQ(ReadBytes(file), kOldBytes);
    // Comparing the whole set of names catches a leftover whatever it is called.
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.fff"});
}

TEST_P(FailedWriteTest, OfANewListLeavesNoFile) {
    const fs::path file = dir_ / "new.fff";
    table::FailNthFileWriteForTest(GetParam().write);
    const std::string error = SaveError(Utf8(file), GetParam().big ? BigTable() : OneRow());
    EXPECT_EQ(error, "cannot write " + Utf8(file) + ": Input/output error");
    // With no old list to fall back on, neither a partly written new.fff nor a temporary may
    // remain.
    EXPECT_TRUE(Entries(dir_).empty());
}

// The names become part of the test names, where GoogleTest takes letters, digits and underscores,
// hence third_piece.
INSTANTIATE_TEST_SUITE_P(Faults, FailedWriteTest,
                         ::testing::Values(FaultCase{"first", false, 1},
                                           FaultCase{"third_piece", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinFileTest, ReadOnlyFileIsRefusedAndKept) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    ASSERT_TRUE(::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "cannot open " + Utf8(file) + ": Permission denied");
    EXPECT_EQ(ReadBytes(file), kOldBytes);
    // A refused save must not clear the attribute on its way, which the unchanged bytes alone
    // would not show.
    EXPECT_TRUE(::GetFileAttributesW(Wide(file).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.fff"});
}

TEST_F(WinFileTest, ReplaceKeepsAttributes) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    const DWORD attrs = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesW(Wide(file).c_str(), attrs));
    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    EXPECT_EQ(ReadBytes(file), kNewBytes);
    // The mask limits the comparison to three bits: hidden and archive must remain and read-only
    // must not appear. Other bits, which the file system may set by itself, are ignored.
    EXPECT_EQ(::GetFileAttributesW(Wide(file).c_str()) & (attrs | FILE_ATTRIBUTE_READONLY), attrs);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.fff"});
}

TEST_F(WinFileTest, ReplaceKeepsCreationTime) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    // 1 January 2001, long before the save.
    FILETIME created{};
    // The fields run year, month, day of week, day, hour, so this is noon UTC.
    // SystemTimeToFileTime ignores the day of week.
    SYSTEMTIME st{2001, 1, 1, 1, 12, 0, 0, 0};
    ASSERT_TRUE(::SystemTimeToFileTime(&st, &created));
    {
        HANDLE h = ::CreateFileW(Wide(file).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // The null pointers leave the last access and last write times as they are.
        ASSERT_TRUE(::SetFileTime(h, &created, nullptr, nullptr));
        ::CloseHandle(h);
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data));
    // Read back before the save: if the time did not stick, a difference afterwards would say
    // nothing about the save.
    if (data.ftCreationTime.dwLowDateTime != created.dwLowDateTime ||
        data.ftCreationTime.dwHighDateTime != created.dwHighDateTime) {
        GTEST_SKIP() << "this file system keeps no creation time of its own (Wine on Linux "
                        "has none to set), so its keeping cannot be seen here";
    }
    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    EXPECT_EQ(ReadBytes(file), kNewBytes);
    ASSERT_TRUE(::GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.ftCreationTime.dwLowDateTime, created.dwLowDateTime);
    EXPECT_EQ(data.ftCreationTime.dwHighDateTime, created.dwHighDateTime);
}

TEST_F(WinFileTest, ReplaceKeepsANamedStream) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    // On NTFS a colon after the file name addresses a separate stream of the same file, which an
    // ordinary read of list.fff does not show.
    const std::wstring stream = Wide(file) + L":note";
    HANDLE h = ::CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this file system has no named streams (error " << ::GetLastError()
                     << "), as Wine's has none";
    }
    DWORD done = 0;
    ASSERT_TRUE(::WriteFile(h, "kept", 4, &done, nullptr));
    ::CloseHandle(h);
    // Such a separate file would outlive the save in any case, and the test would pass without
    // proving anything.
    if (Entries(dir_).count("list.fff:note")) {
        GTEST_SKIP() << "the stream became a file of its own: Wine keeps no named streams";
    }

    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    EXPECT_EQ(ReadBytes(file), kNewBytes);
    h = ::CreateFileW(stream.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "the stream went with the old file";
    char buf[8] = {};
    // buf has room for eight bytes, so a stream that grew would show up as well; done gives the
    // string its length.
    ASSERT_TRUE(::ReadFile(h, buf, sizeof buf, &done, nullptr));
    ::CloseHandle(h);
    EXPECT_EQ(std::string(buf, done), "kept");
}

// Putting a new file in place of the old would tie list.fff to new data and leave other.fff on the
// old. Both names show the new bytes when the save writes into the file they share.
TEST_F(WinFileTest, HardLinkedFileIsWrittenInPlaceForBothNames) {
    const fs::path file = dir_ / "list.fff";
    const fs::path other = dir_ / "other.fff";
    WriteBytes(file, kOldBytes);
    if (!::CreateHardLinkW(Wide(other).c_str(), Wide(file).c_str(), nullptr)) {
        GTEST_SKIP() << "no hard links here (error " << ::GetLastError() << ")";
    }
    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    EXPECT_EQ(ReadBytes(file), kNewBytes);
    EXPECT_EQ(ReadBytes(other), kNewBytes) << "the other name was left with the old list";
}

TEST_F(WinFileTest, RussianNameIsSavedLoadedAndDeletedAsTheSystemNamesIt) {
    // The u8 literal makes the path from UTF-8 whatever the compiler's narrow character set is.
    const fs::path file = dir_ / fs::path(u8"Фильмы «новые».fff");
    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    // Looked for by its UTF-16 name, not through the core.
    EXPECT_NE(::GetFileAttributesW(Wide(file).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBytes(file), kNewBytes);

    FilmTable loaded;
    loaded.Initialise();
    ASSERT_TRUE(table::LoadFilmFile(Utf8(file), loaded));
    EXPECT_EQ(loaded.Cells(1, 1), "Solaris");

    table::DeleteFilmFile(Utf8(file));
    // INVALID_FILE_ATTRIBUTES is what Windows returns for a name it cannot find, so the file is
    // gone by its UTF-16 name too.
    EXPECT_EQ(::GetFileAttributesW(Wide(file).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WinFileTest, DeleteRefusesAReadOnlyFile) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    ASSERT_TRUE(::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        table::DeleteFilmFile(Utf8(file));
        // ADD_FAILURE does not throw or leave the test, so the content is still checked below.
        ADD_FAILURE() << "a read-only file was deleted";
    } catch (const table::InOutError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(ReadBytes(file), kOldBytes);
}

TEST_F(WinFileTest, DeleteOfAMissingFileSaysFileNotFound) {
    try {
        table::DeleteFilmFile(Utf8(dir_ / "missing.fff"));
        ADD_FAILURE() << "nothing was reported";
    } catch (const table::InOutError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

}  // namespace

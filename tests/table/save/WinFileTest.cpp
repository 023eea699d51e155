// Saving and deleting on Windows: the old list kept on a failed write, a
// read-only file refused, the file still the same file to Windows after the
// replace (attributes, creation time, named streams, hard links), and names
// given as UTF-8 reaching the system as the same UTF-16 name.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "file/DeleteFilmFile.h"
#include "file/FilmFile.h"
#include "file/InOutError.h"
#include "model/FilmTable.h"
#include "save/FileReplace.h"
#include "save/SaveTestSeams.h"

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
    FilmTable t;
    t.Initialise();
    const char* texts[6] = {"Solaris", "drama", "1972", "167", "Tarkovsky", "9"};
    for (int c = 0; c < 6; ++c) t.SetCells(c + 1, 1, texts[c]);
    return t;
}
const std::string kNewBytes = "Solaris\r\ndrama\r\n1972\r\n167\r\nTarkovsky\r\n9\r\n";

// Rows enough for a file of several write pieces (1 MB each).
FilmTable BigTable() {
    FilmTable t;
    t.Initialise();
    for (int r = 2; r <= 40; ++r) t.AddRow();
    for (int r = 1; r <= 40; ++r) t.SetCells(1, r, std::string(100000, 'x'));
    return t;
}

std::wstring Wide(const fs::path& p) { return p.wstring(); }

// The UTF-8 bytes of a path, as the program hands names to the core.
std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The error text of a save, or "" when it succeeded.
std::string SaveError(const std::string& path, const FilmTable& t) {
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
        table::FailNthFileWriteForTest(0);
        // Read-only files would stop the folder from going.
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            ::SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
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
    table::FailNthFileWriteForTest(GetParam().write);
    const std::string error = SaveError(Utf8(file), GetParam().big ? BigTable() : OneRow());
    EXPECT_EQ(error, "cannot write " + Utf8(file) + ": Input/output error");
    EXPECT_EQ(ReadBytes(file), kOldBytes);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.fff"});
}

TEST_P(FailedWriteTest, OfANewListLeavesNoFile) {
    const fs::path file = dir_ / "new.fff";
    table::FailNthFileWriteForTest(GetParam().write);
    const std::string error = SaveError(Utf8(file), GetParam().big ? BigTable() : OneRow());
    EXPECT_EQ(error, "cannot write " + Utf8(file) + ": Input/output error");
    EXPECT_TRUE(Entries(dir_).empty());
}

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
    EXPECT_EQ(::GetFileAttributesW(Wide(file).c_str()) & (attrs | FILE_ATTRIBUTE_READONLY), attrs);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.fff"});
}

TEST_F(WinFileTest, ReplaceKeepsCreationTime) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    // 1 January 2001, long before the save.
    FILETIME created{};
    SYSTEMTIME st{2001, 1, 1, 1, 12, 0, 0, 0};
    ASSERT_TRUE(::SystemTimeToFileTime(&st, &created));
    {
        HANDLE h = ::CreateFileW(Wide(file).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::SetFileTime(h, &created, nullptr, nullptr));
        ::CloseHandle(h);
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data));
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
    const std::wstring stream = Wide(file) + L":note";
    HANDLE h = ::CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this file system has no named streams (error " << ::GetLastError()
                     << "), as Wine's has none";
    }
    DWORD done = 0;
    ASSERT_TRUE(::WriteFile(h, "kept", 4, &done, nullptr));
    ::CloseHandle(h);
    if (Entries(dir_).count("list.fff:note")) {
        GTEST_SKIP() << "the stream became a file of its own: Wine keeps no named streams";
    }

    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    EXPECT_EQ(ReadBytes(file), kNewBytes);
    h = ::CreateFileW(stream.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "the stream went with the old file";
    char buf[8] = {};
    ASSERT_TRUE(::ReadFile(h, buf, sizeof buf, &done, nullptr));
    ::CloseHandle(h);
    EXPECT_EQ(std::string(buf, done), "kept");
}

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
    EXPECT_EQ(::GetFileAttributesW(Wide(file).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WinFileTest, DeleteRefusesAReadOnlyFile) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    ASSERT_TRUE(::SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        table::DeleteFilmFile(Utf8(file));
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

// ---- Savers and other programs ----

class WinSaveTest : public WinFileTest {
  protected:
    void TearDown() override {
        table::SetBeforeRenameHookForTest({});
        table::SetLockWaitForTest(-1);
        WinFileTest::TearDown();
    }
};

// A second saver of the same list, started while the first is about to
// put its new file in place, waits for the first's lock and gives up busy;
// the first then saves.
TEST_F(WinSaveTest, TwoSaversOfOneListTakeTurns) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    table::SetLockWaitForTest(100);
    std::string second = "not run";
    table::SetBeforeRenameHookForTest([&] {
        table::SetBeforeRenameHookForTest({});
        try {
            FilmTable other = OneRow();
            other.SetCells(1, 1, "second");
            table::SaveFilmFile(Utf8(file), other);
            second.clear();
        } catch (const table::SaveBusy& e) {
            second = std::string("busy: ") + e.what();
        } catch (const table::SaveError& e) {
            second = e.what();
        }
    });
    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    EXPECT_EQ(second, "busy: cannot save " + Utf8(file) + ": another program is saving it");
    EXPECT_EQ(ReadBytes(file), kNewBytes);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.fff"});
}

struct OtherWrite {
    const char* name;
    bool duringTheSave;  // after the save's check, before its new file is in place
    const char* error;
};

const OtherWrite kOtherWrites[] = {
    {"BetweenTheLoadAndTheSave", false, "cannot save PATH: the file was written since"},
    {"WhileTheSaveWrites", true, "cannot save PATH: the file was written meanwhile"},
};

void PrintTo(const OtherWrite& w, std::ostream* os) { *os << w.name; }

class WinOtherWriteTest : public WinSaveTest, public ::testing::WithParamInterface<OtherWrite> {};

// Another program writes the list after it was loaded: the save asks
// (SaveConflict) and writes nothing, whether the write came before the save
// or while it wrote its new file, checked on the handle it locked.
TEST_P(WinOtherWriteTest, IsNotLostWithoutTheQuestion) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    FilmTable loaded;
    loaded.Initialise();
    table::FileIdentity known;
    ASSERT_TRUE(table::LoadFilmFile(Utf8(file), loaded, known));
    ASSERT_TRUE(known.known);
    const std::string theirs = "Theirs\r\n\r\n\r\n\r\n\r\n\r\n";
    const auto write = [&] {
        // Another program's write in place, a moment later than the load.
        ::Sleep(20);
        HANDLE h =
            ::CreateFileW(Wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, TRUNCATE_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
        DWORD done = 0;
        ASSERT_TRUE(
            ::WriteFile(h, theirs.data(), static_cast<DWORD>(theirs.size()), &done, nullptr));
        ::CloseHandle(h);
    };
    if (GetParam().duringTheSave) {
        table::SetBeforeRenameHookForTest(write);
    } else {
        write();
    }
    std::string error;
    std::optional<table::FileChangedError::Kind> kind;
    try {
        table::SaveFilmFile(Utf8(file), OneRow(), known);
    } catch (const table::SaveConflict& e) {
        error = e.what();
        kind = e.Reason();
    } catch (const table::SaveError& e) {
        error = e.what();
    }
    std::string expected = GetParam().error;
    expected.replace(expected.find("PATH"), 4, Utf8(file));
    EXPECT_EQ(error, expected);
    EXPECT_EQ(kind, table::FileChangedError::Kind::kChanged);
    EXPECT_EQ(ReadBytes(file), theirs);
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"list.fff"});
}

INSTANTIATE_TEST_SUITE_P(Writes, WinOtherWriteTest, ::testing::ValuesIn(kOtherWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// A list in a folder whose path is longer than MAX_PATH saves, and saves
// again knowing its file.
TEST_F(WinSaveTest, AListUnderAPathOf300CharactersSaves) {
    std::wstring folder = L"\\\\?\\" + Wide(dir_);
    const std::wstring part(60, L'd');
    std::vector<std::wstring> made;
    // Removed here: the fixture's own clean-up cannot walk so long a path.
    struct Remove {
        std::vector<std::wstring>& folders;
        ~Remove() {
            if (!folders.empty()) ::DeleteFileW((folders.back() + L"\\list.fff").c_str());
            for (auto f = folders.rbegin(); f != folders.rend(); ++f)
                ::RemoveDirectoryW(f->c_str());
        }
    } remove{made};
    while (folder.size() < 300) {
        folder += L"\\" + part;
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
        made.push_back(folder);
    }
    const fs::path file = fs::path(folder.substr(4)) / "list.fff";
    ASSERT_GT(Utf8(file).size(), 300u);
    table::FileIdentity known;
    ASSERT_NO_THROW(table::SaveFilmFile(Utf8(file), OneRow(), known));
    EXPECT_TRUE(known.known);
    EXPECT_EQ(table::IdentityOfFile(Utf8(file)), known);
    FilmTable edited = OneRow();
    edited.SetCells(1, 1, "edited");
    std::string error;
    try {
        table::SaveFilmFile(Utf8(file), edited, known);
    } catch (const table::SaveError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadBytes(fs::path(folder + L"\\list.fff")),
              "edited\r\ndrama\r\n1972\r\n167\r\nTarkovsky\r\n9\r\n");
}

// A save in place that cannot put the old list back says the file is
// damaged and names the whole copy it kept.
TEST_F(WinSaveTest, AFailedSaveInPlaceNamesItsCopy) {
    const fs::path file = dir_ / "list.fff";
    const fs::path other = dir_ / "other.fff";
    WriteBytes(file, kOldBytes);
    if (!::CreateHardLinkW(Wide(other).c_str(), Wide(file).c_str(), nullptr)) {
        GTEST_SKIP() << "no hard links here (error " << ::GetLastError() << ")";
    }
    table::FailFileWritesFromForTest(1, ENOSPC);
    std::string copy;
    std::string error;
    try {
        table::SaveFilmFile(Utf8(file), BigTable());
    } catch (const table::SaveDamaged& e) {
        error = e.what();
        copy = e.CopyPath();
    } catch (const table::SaveError& e) {
        error = e.what();
    }
    table::FailNthFileWriteForTest(0);
    ASSERT_NE(copy, "") << error;
    EXPECT_NE(error.find("the old content is kept in " + copy), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(fs::u8path(copy)), kOldBytes);
    EXPECT_EQ(table::LeftoverCopiesOf(Utf8(file)), std::vector<std::string>{copy});
}

// Makes `path` look as if nobody had written it for an hour.
void AgeByAnHour(const fs::path& path) {
    HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 3600ull * 10000000;
    const FILETIME old{t.LowPart, t.HighPart};
    ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &old));
    ::CloseHandle(h);
}

// What a killed save left beside the list goes with the next save; a live
// save's (held open), a fresh one (perhaps a save through another view) and
// names no save gives stay.
TEST_F(WinSaveTest, LeftoversOfAKilledSaveGoAndNothingElse) {
    const fs::path file = dir_ / "list.fff";
    WriteBytes(file, kOldBytes);
    const std::set<std::string> stay = {
        ".list.fff.filmbase-save-abc1234", ".list.fff.filmbase-save-backup01",
        ".list.fff.filmbase-save-fresh0", ".list.fff.filmbase-save-held00",
        ".other.fff.filmbase-save-ab12cd"};
    for (const std::string& name : stay) {
        WriteBytes(dir_ / name, "x");
        if (name != ".list.fff.filmbase-save-fresh0") AgeByAnHour(dir_ / name);
    }
    for (const char* name : {".list.fff.filmbase-save-ab12cd", ".list.fff.filmbase-save-zzzzzz"}) {
        WriteBytes(dir_ / name, "killed save");
        AgeByAnHour(dir_ / name);
    }
    HANDLE held = ::CreateFileW(Wide(dir_ / ".list.fff.filmbase-save-held00").c_str(),
                                GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SaveError(Utf8(file), OneRow()), "");
    ::CloseHandle(held);
    std::set<std::string> expected = stay;
    expected.insert("list.fff");
    EXPECT_EQ(Entries(dir_), expected);
    EXPECT_EQ(ReadBytes(file), kNewBytes);
}

struct WinSwap {
    const char* name;
    bool linked;  // a second hard link: the road in place
};

const WinSwap kWinSwaps[] = {{"BeforeTheReplace", false}, {"BeforeTheFirstByteInPlace", true}};

void PrintTo(const WinSwap& w, std::ostream* os) { *os << w.name; }

class WinSwapTest : public WinSaveTest, public ::testing::WithParamInterface<WinSwap> {};

// Another program moves its own version over the list while the save
// writes: the save refuses, and neither that version nor the old file
// (reached by its other name) gets the new content.
TEST_P(WinSwapTest, TheOtherProgramsFileIsNotWrittenOver) {
    const fs::path file = dir_ / "list.fff";
    const fs::path other = dir_ / "other.fff";
    WriteBytes(file, kOldBytes);
    std::set<std::string> names = {"list.fff"};
    if (GetParam().linked) {
        if (!::CreateHardLinkW(Wide(other).c_str(), Wide(file).c_str(), nullptr)) {
            GTEST_SKIP() << "no hard links here (error " << ::GetLastError() << ")";
        }
        names.insert("other.fff");
    }
    const std::string theirs = "Theirs\r\n\r\n\r\n\r\n\r\n\r\n";
    DWORD refused = 0;
    table::SetBeforeRenameHookForTest([&] {
        WriteBytes(dir_ / "swap.fff", theirs);
        if (!::MoveFileExW(Wide(dir_ / "swap.fff").c_str(), Wide(file).c_str(),
                           MOVEFILE_REPLACE_EXISTING)) {
            refused = ::GetLastError();
        }
    });
    const std::string error = SaveError(Utf8(file), OneRow());
    if (refused) {
        GTEST_SKIP() << "the system refuses to move a file over one a save holds open (error "
                     << refused << "): the swap cannot happen here";
    }
    EXPECT_EQ(error, "cannot save " + Utf8(file) + ": the file was replaced meanwhile");
    EXPECT_EQ(ReadBytes(file), theirs);
    if (GetParam().linked) {
        EXPECT_EQ(ReadBytes(other), kOldBytes);
    }
    EXPECT_EQ(Entries(dir_), names);
}

INSTANTIATE_TEST_SUITE_P(Swaps, WinSwapTest, ::testing::ValuesIn(kWinSwaps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

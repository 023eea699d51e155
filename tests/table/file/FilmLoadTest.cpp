#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif
#include <limits.h>
#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LineRules.h"
#include "OnFewCpus.h"
#include "TempDir.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "file/PartedRead.h"
#include "model/FilmTable.h"
#include "save/FileReplace.h"

namespace {

using table::FilmTable;
using tabletest::TempDirTest;

// A data row as expected after loading; fields not given are empty.
using Row = std::vector<std::string>;

struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<Row> rows;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Six CR LF lines.
std::string Record(const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d, const std::string& e, const std::string& f) {
    return a + "\r\n" + b + "\r\n" + c + "\r\n" + d + "\r\n" + e + "\r\n" + f + "\r\n";
}

const std::string kRec1 = Record("Title", "Genre", "1999", "136", "Director", "10");
const Row kRow1 = {"Title", "Genre", "1999", "136", "Director", "10"};
const Row kEmpty = {};

void ExpectRows(const FilmTable& t, const std::vector<Row>& rows) {
    ASSERT_EQ(t.RowCount(), static_cast<int>(rows.size()) + 1);
    for (int r = 1; r < t.RowCount(); ++r) {
        EXPECT_EQ(t.Cells(0, r), std::to_string(r)) << "number of row " << r;
        const Row& want = rows[static_cast<std::size_t>(r - 1)];
        for (int c = 1; c < FilmTable::kColCount; ++c) {
            const std::size_t i = static_cast<std::size_t>(c - 1);
            const std::string expected = i < want.size() ? want[i] : std::string();
            EXPECT_EQ(t.Cells(c, r), expected) << "col " << c << " row " << r;
        }
    }
    EXPECT_EQ(t.Cells(1, 0), FilmTable::HeaderText(1)) << "loading must keep the header";
}

class LoadRulesTest : public TempDirTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadRulesTest, FromBytes) {
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(GetParam().bytes, t);
    ExpectRows(t, GetParam().rows);
}

TEST_P(LoadRulesTest, FromFile) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, GetParam().bytes);
    FilmTable t;
    t.Initialise();
    EXPECT_TRUE(table::LoadFilmFile(path, t));
    ExpectRows(t, GetParam().rows);
}

std::string Lf(std::string crlf) {
    std::string out;
    for (char c : crlf) {
        if (c != '\r') out += c;
    }
    return out;
}

const std::string kLong1000(1000, 'L');
// Several megabytes in one line, well past any read or copy block size.
const std::string kLongMb = [] {
    std::string s(5 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}();

const std::vector<LoadCase> kLoadCases = {
    {"EmptyFile", "", {kEmpty}},
    {"OneRecordCrLf", kRec1, {kRow1}},
    {"OneRecordLf", Lf(kRec1), {kRow1}},
    {"TwoRecordsLf",
     Lf(kRec1 + Record("a", "b", "c", "d", "e", "f")),
     {kRow1, {"a", "b", "c", "d", "e", "f"}}},
    {"MixedLineEnds", "Title\nGenre\r\n1999\n136\r\nDirector\n10", {kRow1}},
    {"LastLineEndMissing", kRec1.substr(0, kRec1.size() - 2), {kRow1}},
    {"LastLineEndMissingLf", Lf(kRec1).substr(0, Lf(kRec1).size() - 1), {kRow1}},
    {"OneExtraEmptyLine", kRec1 + "\r\n", {kRow1, kEmpty}},
    {"TwoExtraEmptyLines", kRec1 + "\r\n\r\n", {kRow1, kEmpty}},
    {"SevenLines", kRec1 + "Seventh\r\n", {kRow1, {"Seventh"}}},
    {"SevenLinesNoEnd", kRec1 + "Seventh", {kRow1, {"Seventh"}}},
    {"EightLines", kRec1 + "g\r\nh\r\n", {kRow1, {"g", "h"}}},
    {"ShortFirstRecord", "a\r\nb\r\n", {{"a", "b"}}},
    {"SevenEmptyLfLines", "\n\n\n\n\n\n\n", {kEmpty, kEmpty}},
    {"SingleLf", "\n", {kEmpty}},
    {"StrayCrInLine", "Ti\rtle\r\nGen\r\r\rre\r\n1999\r\r\n136\r\nDirector\r\n\r10\r\n", {kRow1}},
    {"CrOnlyLineEndsAreNotLineEnds", "a\rb\rc\r", {{"abc"}}},
    {"OnlyCrs", std::string(100, '\r'), {kEmpty}},
    {"CtrlZAfterLastLineEnd", kRec1 + "\x1A", {kRow1}},
    {"CtrlZAfterLastLineEndThenText", kRec1 + "\x1Amore\r\nlines\r\n", {kRow1}},
    {"CtrlZAfterLastLineEndLf", Lf(kRec1) + "\x1A", {kRow1}},
    {"CtrlZAfterMissingLineEnd", kRec1.substr(0, kRec1.size() - 2) + "\x1A", {kRow1}},
    {"CtrlZInsideLine",
     "Tit\x1Alost\r\nGenre\r\n1999\r\n136\r\nDirector\r\n10\r\n",
     {{"Tit", "Genre", "1999", "136", "Director", "10"}}},
    {"CtrlZInsideLineLf", "Tit\x1Alost\nGenre\n", {{"Tit", "Genre"}}},
    {"CtrlZInsideLastLineThenNextRecord",
     Record("a", "b", "c", "d", "e", "f\x1Ax") + "g\r\n",
     {{"a", "b", "c", "d", "e", "f"}, {"g"}}},
    // The skip after a Ctrl+Z stops before a second one, which then ends the
    // next line at once.
    {"TwoCtrlZInOneLine",
     "ab\x1A"
     "cd\x1A"
     "ef\r\nX\r\n",
     {{"ab", "", "X"}}},
    {"CtrlZAtLineStartInsideRecord", "a\r\n\x1A\r\nc\r\n", {{"a", "", "c"}}},
    {"CtrlZAsFirstByte",
     "\x1A"
     "abc\r\nX\r\n",
     {{"", "X"}}},
    {"CtrlZAtEndOfDataInsideRecord",
     "ab\x1A"
     "cd",
     {{"ab"}}},
    {"OnlyCtrlZ", std::string(10, '\x1A'), {kEmpty}},
    {"SingleCtrlZ", "\x1A", {kEmpty}},
    {"CtrlZThenCrLf", "\x1A\r\n", {kEmpty}},
    {"LongLine1000", kLong1000 + "\r\n" + "g\r\n", {{kLong1000, "g"}}},
    {"LongLineMegabytes", "t\r\n" + kLongMb + "\r\ny\r\n", {{"t", kLongMb, "y"}}},
    {"NulAndHighBytesKept",
     std::string("a\0b\r\n\xE0\xFF\x98\r\n", 10),
     {{std::string("a\0b", 3), "\xE0\xFF\x98"}}},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadRulesTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The loader finds line bytes 64 at a time (LineEndMask.h); these put CR, LF
// and Ctrl+Z just before, on and after the edges of those blocks, alone and
// in pairs across an edge. A build with FILMBASE_NO_SIMD runs them through
// the plain mask.
std::string Letters(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

const std::string kAt63 = Letters(63);
const std::string kAt64 = Letters(64);
const std::string kAt127 = Letters(127);
const std::string kAt128 = Letters(128);
const std::string kTail = "tail\r\nnext\r\n";

const std::vector<LoadCase> kBlockEdgeCases = {
    // One line byte at 63, 64, 127 or 128, then "tail" and "next" lines.
    {"LfAt63", kAt63 + "\n" + kTail, {{kAt63, "tail", "next"}}},
    {"LfAt64", kAt64 + "\n" + kTail, {{kAt64, "tail", "next"}}},
    {"LfAt127", kAt127 + "\n" + kTail, {{kAt127, "tail", "next"}}},
    {"LfAt128", kAt128 + "\n" + kTail, {{kAt128, "tail", "next"}}},
    {"CrAt63", kAt63 + "\r" + kTail, {{kAt63 + "tail", "next"}}},
    {"CrAt64", kAt64 + "\r" + kTail, {{kAt64 + "tail", "next"}}},
    {"CrAt127", kAt127 + "\r" + kTail, {{kAt127 + "tail", "next"}}},
    {"CrAt128", kAt128 + "\r" + kTail, {{kAt128 + "tail", "next"}}},
    {"CtrlZAt63", kAt63 + "\x1A" + kTail, {{kAt63, "next"}}},
    {"CtrlZAt64", kAt64 + "\x1A" + kTail, {{kAt64, "next"}}},
    {"CtrlZAt127", kAt127 + "\x1A" + kTail, {{kAt127, "next"}}},
    {"CtrlZAt128", kAt128 + "\x1A" + kTail, {{kAt128, "next"}}},
    // A pair across the first edge: one at 63, one at 64.
    {"LfLfAcrossEdge", kAt63 + "\n\n" + kTail, {{kAt63, "", "tail", "next"}}},
    {"LfCrAcrossEdge", kAt63 + "\n\r" + kTail, {{kAt63, "tail", "next"}}},
    {"LfCtrlZAcrossEdge", kAt63 + "\n\x1A" + kTail, {{kAt63, "", "next"}}},
    {"CrLfAcrossEdge", kAt63 + "\r\n" + kTail, {{kAt63, "tail", "next"}}},
    {"CrCrAcrossEdge", kAt63 + "\r\r" + kTail, {{kAt63 + "tail", "next"}}},
    {"CrCtrlZAcrossEdge", kAt63 + "\r\x1A" + kTail, {{kAt63, "next"}}},
    {"CtrlZLfAcrossEdge", kAt63 + "\x1A\n" + kTail, {{kAt63, "tail", "next"}}},
    {"CtrlZCrAcrossEdge", kAt63 + "\x1A\r" + kTail, {{kAt63, "next"}}},
    {"CtrlZCtrlZAcrossEdge", kAt63 + "\x1A\x1A" + kTail, {{kAt63, "", "next"}}},
    // The skip after a Ctrl+Z runs over a whole block to its LF.
    {"CtrlZSkipOverABlock", "ab\x1A" + kAt128 + "\r\nnext\r\n", {{"ab", "next"}}},
    // The end of the data tested right at an edge: a record of exactly 64
    // bytes, then a Ctrl+Z at 64; and one of 63 bytes with a Ctrl+Z at 63.
    {"CtrlZAfterRecordAt64",
     Record(Letters(52), "", "", "", "", "") + "\x1A\r\nmore\r\n",
     {{Letters(52)}}},
    {"CtrlZAfterRecordAt63", Record(Letters(51), "", "", "", "", "") + "\x1A", {{Letters(51)}}},
    {"RecordEndsAt64ThenText",
     Record(Letters(52), "", "", "", "", "") + "x\r\n",
     {{Letters(52)}, {"x"}}},
    // Whole blocks of one line byte after a first line.
    // 129 lines: 21 records and three lines of a 22nd.
    {"BlockOfLfs", "t\r\n" + std::string(128, '\n'),
     [] {
         std::vector<Row> rows(22);
         rows[0] = {"t"};
         return rows;
     }()},
    {"BlockOfCrs", "t\r\n" + std::string(128, '\r') + "u\r\n", {{"t", "u"}}},
    {"BlockOfCtrlZ", "t\r\n" + std::string(128, '\x1A'), {{"t"}}},
};

INSTANTIATE_TEST_SUITE_P(BlockEdges, LoadRulesTest, ::testing::ValuesIn(kBlockEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every block-edge case as the plain reading of the line rules has it, so that
// the hand-written rows above are checked once more.
TEST(LoadTest, BlockEdgeRowsAreTheLineRules) {
    for (const LoadCase& c : kBlockEdgeCases) {
        SCOPED_TRACE(c.name);
        const std::vector<testsupport::Film> films = testsupport::ReadByLineRules(c.bytes);
        ASSERT_EQ(films.size(), c.rows.size());
        for (std::size_t r = 0; r < films.size(); ++r) {
            for (std::size_t f = 0; f < films[r].size(); ++f) {
                const std::string want = f < c.rows[r].size() ? c.rows[r][f] : std::string();
                EXPECT_EQ(films[r][f], want) << "row " << r + 1 << " field " << f + 1;
            }
        }
    }
}

// A read error after some bytes: the table keeps the whole lines read before
// it, and never the piece of the line it broke off in.
struct BrokenOffCase {
    const char* name;
    std::string bytesRead;
    std::vector<Row> rows;
};

void PrintTo(const BrokenOffCase& c, std::ostream* os) { *os << c.name; }

class ReadBrokenOffTest : public ::testing::TestWithParam<BrokenOffCase> {};

TEST_P(ReadBrokenOffTest, KeepsOnlyWholeLines) {
    FilmTable t;
    t.Initialise();
    EXPECT_FALSE(table::LoadFilmBytesReadBrokenOff(GetParam().bytesRead, t))
        << "a load cut short by a read error must say so";
    ExpectRows(t, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadBrokenOffTest,
    ::testing::Values(
        BrokenOffCase{"InsideFirstLine", "Tit", {kEmpty}},
        BrokenOffCase{"InsideThirdLine", "Title\r\nGenre\r\n19", {{"Title", "Genre"}}},
        BrokenOffCase{"BetweenCrAndLf", "Title\r\nGenre\r", {{"Title"}}},
        BrokenOffCase{"InsideSecondRecord", kRec1 + "a\r\nb\r\nhalf", {kRow1, {"a", "b"}}},
        BrokenOffCase{"AfterALineEnd", kRec1 + "a\r\n", {kRow1, {"a"}}},
        BrokenOffCase{"AfterARecord", kRec1, {kRow1}},
        BrokenOffCase{"AfterCtrlZInsideLine", "a\r\nb\x1Alost", {{"a"}}},
        BrokenOffCase{"NothingRead", "", {kEmpty}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same cut made by another program while the file is read: what is
// there when reading ends is not the whole list, as after a read error.
class FileCutShortTest : public TempDirTest, public ::testing::WithParamInterface<BrokenOffCase> {
  protected:
    void TearDown() override {
        table::SetFileReadHookForTest({});
        TempDirTest::TearDown();
    }
};

TEST_P(FileCutShortTest, IsAnIncompleteLoadOfWholeLines) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, GetParam().bytesRead + "tail\r\n" + kRec1 + kRec1);
    bool cut = false;
    table::SetFileReadHookForTest([&] {
        if (!cut) cut = ::truncate(path.c_str(), off_t(GetParam().bytesRead.size())) == 0;
    });
    FilmTable t;
    t.Initialise();
    EXPECT_FALSE(table::LoadFilmFile(path, t)) << "a file cut short while read loaded as whole";
    ASSERT_TRUE(cut);
    ExpectRows(t, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FileCutShortTest,
    ::testing::Values(
        BrokenOffCase{"InsideThirdLine", "Title\r\nGenre\r\n19", {{"Title", "Genre"}}},
        BrokenOffCase{"BetweenCrAndLf", "Title\r\nGenre\r", {{"Title"}}},
        BrokenOffCase{"InsideSecondRecord", kRec1 + "a\r\nb\r\nhalf", {kRow1, {"a", "b"}}},
        BrokenOffCase{"AfterARecord", kRec1, {kRow1}}, BrokenOffCase{"NothingRead", "", {kEmpty}}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// The writers and the lock here are POSIX calls; the Windows loader checks
// the identity the same way.
// Another program writing the file while it is read: the rows may be of two
// versions, so the load is not whole, whatever was read.
struct TornCase {
    const char* name;
    // What the other program does, given the file's name and a descriptor
    // open for writing; run before the read `atRead` (0 the first).
    std::function<void(const std::string& path, int fd)> write;
    int atRead;
    // The other program holds the file locked for writing, as a save in
    // place does, for longer than a load waits.
    bool locked = false;
};

void PrintTo(const TornCase& c, std::ostream* os) { *os << c.name; }

class TornLoadTest : public TempDirTest, public ::testing::WithParamInterface<TornCase> {
  protected:
    void TearDown() override {
        table::SetFileReadHookForTest({});
        table::SetLoadSaveWaitForTest(-1);
        TempDirTest::TearDown();
    }
};

TEST_P(TornLoadTest, IsAnIncompleteLoad) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, kRec1 + kRec1);
    // Last written a while ago, as a list is: a write now is another time.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    const int other = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    if (GetParam().locked) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &fl), 0);
        table::SetLoadSaveWaitForTest(50);
    }
    int reads = 0;
    table::SetFileReadHookForTest([&] {
        if (reads++ == GetParam().atRead) GetParam().write(path, other);
    });
    FilmTable t;
    t.Initialise();
    table::FileIdentity from;
    EXPECT_FALSE(table::LoadFilmFile(path, t, from)) << "a torn read was reported whole";
    ::close(other);
    EXPECT_EQ(t.RowCount(), 3) << "what was read stays in the table";
    EXPECT_EQ(from, table::IdentityOfFile(path)) << "the record is the file as it is now";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, TornLoadTest,
    ::testing::Values(
        TornCase{"AppendedWhileRead",
                 [](const std::string&, int fd) {
                     ASSERT_EQ(::lseek(fd, 0, SEEK_END), off_t(2 * kRec1.size()));
                     ASSERT_EQ(::write(fd, kRec1.data(), kRec1.size()), ssize_t(kRec1.size()));
                 },
                 0},
        TornCase{"RewrittenInPlaceAfterTheBytesWereRead",
                 [](const std::string&, int fd) { ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1); }, 1},
        TornCase{"CutAndWrittenToTheSameSize",
                 [](const std::string&, int fd) {
                     ASSERT_EQ(::ftruncate(fd, 0), 0);
                     const std::string two = kRec1 + kRec1;
                     ASSERT_EQ(::pwrite(fd, two.data(), two.size(), 0), ssize_t(two.size()));
                 },
                 1},
        TornCase{"HeldByASaveThatOutlastsTheWait", [](const std::string&, int) {}, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A save that lets go of the file while a load waits leaves a whole file.
TEST_F(TempDirTest, ALoadWaitsForASaveThenReadsWhole) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, kRec1);
    table::SetLoadSaveWaitForTest(2000);
    const int saver = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(saver, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(saver, F_OFD_SETLK, &fl), 0);
    // Let go soon after the load began to wait.
    std::thread done([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(saver);
    });
    FilmTable t;
    t.Initialise();
    EXPECT_TRUE(table::LoadFilmFile(path, t)) << "a save that let go in time left a whole file";
    done.join();
    table::SetLoadSaveWaitForTest(-1);
    ExpectRows(t, {kRow1});
}

#endif

#ifdef _WIN32
// A save on Windows holds one byte far past the list's end locked while it
// writes: a load that outlasts its wait is not whole; once it let go, it is.
TEST_F(TempDirTest, ALoadOfAFileASaveHoldsIsNotWhole) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, kRec1);
    const int saver = ::_open(path.c_str(), _O_RDWR | _O_BINARY);
    ASSERT_GE(saver, 0);
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(saver));
    OVERLAPPED at{};
    at.OffsetHigh = 0x40000000;
    ASSERT_TRUE(::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    table::SetLoadSaveWaitForTest(50);
    FilmTable held;
    held.Initialise();
    EXPECT_FALSE(table::LoadFilmFile(path, held)) << "a file a save still writes loaded as whole";
    ExpectRows(held, {kRow1});
    ASSERT_TRUE(::UnlockFileEx(h, 0, 1, 0, &at));
    FilmTable free;
    free.Initialise();
    EXPECT_TRUE(table::LoadFilmFile(path, free));
    ::_close(saver);
    table::SetLoadSaveWaitForTest(-1);
}
#endif

// A list whose places would not fit a row's record is refused before it is
// read, as a file that cannot be opened is: a sparse file of that length.
TEST_F(TempDirTest, AFileAsLongAsThePlaceLimitIsRefused) {
    const std::string path = PathOf("huge.fff");
    tabletest::WriteBytes(path, kRec1);
    std::error_code ec;
    std::filesystem::resize_file(path, FilmTable::kPlaceLimit, ec);
    if (ec) GTEST_SKIP() << "the folder's file system holds no file of 256 GiB: " << ec.message();
    FilmTable t;
    t.Initialise();
    try {
        table::LoadFilmFile(path, t);
        ADD_FAILURE() << "a list over the place limit was loaded";
    } catch (const table::InOutError& e) {
        EXPECT_EQ(e.Number(), 223);
        EXPECT_STREQ(e.what(), "I/O error 223");
    }
    ExpectRows(t, {kEmpty});
}

#ifndef _WIN32
// Folders nested below `top` until their path is longer than the system
// takes whole, made and removed a folder at a time (no call may name them
// whole), with "films.fff" holding kRec1 at the bottom.
class DeepFolders {
  public:
    explicit DeepFolders(const std::string& top) : path_(top) {
        int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fds_.push_back(at);
        const std::string name(200, 'd');
        while (path_.size() < PATH_MAX + 100 && at >= 0) {
            if (::mkdirat(at, name.c_str(), 0700) != 0) break;
            at = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            fds_.push_back(at);
            path_ += "/" + name;
        }
        const int f = ::openat(at, "films.fff", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        made_ = f >= 0 && ::write(f, kRec1.data(), kRec1.size()) == ssize_t(kRec1.size());
        if (f >= 0) ::close(f);
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;
    ~DeepFolders() {
        ::unlinkat(fds_.back(), "films.fff", 0);
        const std::string name(200, 'd');
        for (std::size_t i = fds_.size() - 1; i > 0; --i) {
            ::close(fds_[i]);
            ::unlinkat(fds_[i - 1], name.c_str(), AT_REMOVEDIR);
        }
        ::close(fds_[0]);
    }
    // True when the folders and the file are there.
    bool Made() const { return made_ && path_.size() > PATH_MAX; }
    // The bottom folder's path.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::vector<int> fds_;
    bool made_ = false;
};

// A list saved below a path longer than PATH_MAX opens again, by any
// spelling the system reads; what is missing there is named as elsewhere.
TEST_F(TempDirTest, AListBelowAPathLongerThanPathMaxOpens) {
    DeepFolders deep(dir_.string());
    ASSERT_TRUE(deep.Made()) << "the folders could not be made";
    const std::string d(200, 'd');
    struct Case {
        std::string path;
        int error;  // 0: loads kRec1
    };
    const Case cases[] = {
        {deep.Path() + "/films.fff", 0},
        {deep.Path() + "/../" + d + "//./films.fff", 0},
        {deep.Path() + "/missing.fff", table::InOutError::kFileNotFound},
        {deep.Path() + "/gone/films.fff", table::InOutError::kInvalidFilename},
        {deep.Path() + "/films.fff/x.fff", table::InOutError::kInvalidFilename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(c.path.size() - 30));
        FilmTable t;
        t.Initialise();
        if (c.error == 0) {
            EXPECT_TRUE(table::LoadFilmFile(c.path, t));
            ExpectRows(t, {kRow1});
            continue;
        }
        try {
            table::LoadFilmFile(c.path, t);
            ADD_FAILURE() << "loaded";
        } catch (const table::InOutError& e) {
            EXPECT_EQ(e.Number(), c.error) << e.what();
        }
    }
}

#endif

TEST(LoadTest, LfOnlyLoadsLikeCrLf) {
    std::string crlf;
    for (int r = 0; r < 40; ++r) {
        crlf += Record("t" + std::to_string(r), "", "g", std::string(r, 'x'), "d", "");
    }
    FilmTable a;
    FilmTable b;
    a.Initialise();
    b.Initialise();
    table::LoadFilmBytes(crlf, a);
    table::LoadFilmBytes(Lf(crlf), b);
    ASSERT_EQ(a.RowCount(), 41);
    ASSERT_EQ(b.RowCount(), a.RowCount());
    for (int r = 0; r < a.RowCount(); ++r) {
        for (int c = 0; c < 7; ++c) EXPECT_EQ(a.Cells(c, r), b.Cells(c, r)) << c << "," << r;
    }
}

TEST(LoadTest, ManyRecordsAreNumberedInOrder) {
    std::string bytes;
    const int n = 3000;
    for (int r = 1; r <= n; ++r) {
        const std::string s = std::to_string(r);
        bytes += Record("t" + s, "g" + s, "y" + s, "m" + s, "d" + s, "r" + s);
    }
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    ASSERT_EQ(t.RowCount(), n + 1);
    for (int r : {1, 2, 1023, 1024, 1025, 2999, 3000}) {
        const std::string s = std::to_string(r);
        EXPECT_EQ(t.Cells(0, r), s);
        EXPECT_EQ(t.Cells(1, r), "t" + s);
        EXPECT_EQ(t.Cells(6, r), "r" + s);
    }
}

// A file read in parts at once, each part by its own thread: what comes back
// is the longest run of bytes from the start that was read, never a part
// after a gap. The file here is a string whose reads can be made short,
// end early or fail from an offset on.
struct PartsCase {
    const char* name;
    std::size_t size;
    int parts;
    std::size_t mostAtOnce;  // each read gets at most this many bytes
    std::size_t endsAt;      // the file as it is now ends here
    std::size_t failsAt;     // a read reaching this byte stops before it, one there fails
    std::size_t wanted;
};

void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }

class ReadInPartsTest : public ::testing::TestWithParam<PartsCase> {};

constexpr std::size_t kMb = std::size_t{1} << 20;
constexpr std::size_t kNone = ~std::size_t{0};

TEST_P(ReadInPartsTest, GivesTheBytesReadWithoutAGap) {
    const PartsCase& c = GetParam();
    std::string file(c.size, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 % 251);
    std::string into(c.size, '\xFF');
    const table::ReadAtFn readAt = [&](char* to, std::size_t n, std::uint64_t at) {
        if (at == c.failsAt) return std::ptrdiff_t{-1};
        if (at >= c.endsAt) return std::ptrdiff_t{0};
        n = std::min({n, c.mostAtOnce, c.endsAt - at});
        if (at < c.failsAt) n = std::min<std::size_t>(n, c.failsAt - at);
        std::memcpy(to, file.data() + at, n);
        return static_cast<std::ptrdiff_t>(n);
    };
    const std::size_t got = table::ReadInParts(into.data(), c.size, c.parts, readAt);
    EXPECT_EQ(got, c.wanted);
    ASSERT_LE(got, c.size);
    EXPECT_TRUE(into.compare(0, got, file, 0, got) == 0) << "the bytes read are not the file's";
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadInPartsTest,
    ::testing::Values(
        PartsCase{"Empty", 0, 4, kNone, kNone, kNone, 0},
        PartsCase{"SmallerThanAPart", 12345, 4, kNone, kNone, kNone, 12345},
        PartsCase{"FourParts", 7 * kMb + 3, 4, kNone, kNone, kNone, 7 * kMb + 3},
        PartsCase{"ShortReads", 5 * kMb + 17, 3, 65537, kNone, kNone, 5 * kMb + 17},
        PartsCase{"OnePart", 5 * kMb, 1, 4096 * 3, kNone, kNone, 5 * kMb},
        PartsCase{"MorePartsThanBytes", 100, 8, kNone, kNone, kNone, 100},
        PartsCase{"ErrorInAMiddlePart", 8 * kMb, 4, kNone, kNone, 5 * kMb + 999, 5 * kMb + 999},
        PartsCase{"ErrorAtAMiddlePartsStart", 8 * kMb, 4, 100000, kNone, 4 * kMb, 4 * kMb},
        PartsCase{"ErrorInTheFirstPart", 8 * kMb, 4, kNone, kNone, 1000, 1000},
        PartsCase{"ErrorInTheLastPart", 8 * kMb + 5, 4, kNone, kNone, 8 * kMb + 4, 8 * kMb + 4},
        PartsCase{"CutShortInAMiddlePart", 8 * kMb, 4, 300000, 3 * kMb + 1, kNone, 3 * kMb + 1},
        PartsCase{"CutShortAtAPartsEnd", 8 * kMb, 4, kNone, 6 * kMb, kNone, 6 * kMb},
        PartsCase{"CutToNothing", 8 * kMb, 4, kNone, 0, kNone, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PartedReadTest, AnExceptionComesOutAfterEveryPartStopped) {
    const std::size_t size = 8 * kMb;
    std::string into(size, '\0');
    std::atomic<int> reading{0};
    std::atomic<int> readers{0};
    const table::ReadAtFn readAt = [&](char*, std::size_t n, std::uint64_t at) {
        ++readers;
        ++reading;
        std::this_thread::sleep_for(std::chrono::milliseconds(at == 0 ? 1 : 50));
        --reading;
        if (at == 0) throw std::bad_alloc();
        return static_cast<std::ptrdiff_t>(n);
    };
    EXPECT_THROW(table::ReadInParts(into.data(), size, 4, readAt), std::bad_alloc);
    EXPECT_EQ(reading.load(), 0) << "a part was still being read when the load went on";
    EXPECT_EQ(readers.load(), 4);
}

#ifndef _WIN32
// A list of many films, read in parts as a big list is, with a read that
// goes wrong at `failsAt` of the file (the start of film `film`, plus
// `into` bytes): the films before the first failed part stay and the load
// says it broke off; a signal costs nothing.
struct PartedLoadCase {
    const char* name;
    int parts;
    int err;       // EIO, EINTR, or 0 for none
    int film;      // the film the fault is in (from 0)
    int into;      // bytes into that film
    bool whole;    // the load is complete
    int rowsKept;  // data rows in the table afterwards
};

void PrintTo(const PartedLoadCase& c, std::ostream* os) { *os << c.name; }

class PartedLoadTest : public TempDirTest, public ::testing::WithParamInterface<PartedLoadCase> {
  protected:
    void TearDown() override {
        table::FailFileReadAtForTest(0, 0);
        table::SetPartedReadForTest(0, 0);
        TempDirTest::TearDown();
    }
};

// Film `i` of the list below: six fields of 10 bytes and more.
std::string NumberedRecord(int i) {
    const std::string s = std::to_string(1000000 + i);
    return Record("title " + s, "genre " + s, "year " + s, "time " + s, "dir " + s, "rate " + s);
}

constexpr int kPartedFilms = 90000;  // about 6 MB: four parts of 2 MB

TEST_P(PartedLoadTest, KeepsTheFilmsBeforeTheFault) {
    const PartedLoadCase& c = GetParam();
    std::string bytes;
    std::vector<std::size_t> starts;
    for (int i = 0; i < kPartedFilms; ++i) {
        starts.push_back(bytes.size());
        bytes += NumberedRecord(i);
    }
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, bytes);
    table::SetPartedReadForTest(1, c.parts);
    if (c.err)
        table::FailFileReadAtForTest(starts[std::size_t(c.film)] + std::size_t(c.into), c.err);
    FilmTable t;
    t.Initialise();
    EXPECT_EQ(table::LoadFilmFile(path, t), c.whole)
        << (c.whole ? "a load a signal met broke off" : "a load with a failed read was whole");
    ASSERT_EQ(t.RowCount(), c.rowsKept + 1);
    // The films before the fault are whole; of the film it is in, the
    // lines before it.
    std::string wanted = bytes.substr(0, starts[std::size_t(std::min(c.rowsKept, c.film))]);
    if (!c.whole && c.rowsKept > c.film) {
        const std::string film = NumberedRecord(c.film);
        std::size_t lineEnd = film.rfind('\n', std::size_t(c.into) - 1);
        std::string kept = film.substr(0, lineEnd + 1);
        int lines = 0;
        for (const char ch : kept) lines += ch == '\n';
        for (; lines < 6; ++lines) kept += "\r\n";
        wanted += kept;
    } else if (c.whole) {
        wanted = bytes;
    }
    EXPECT_TRUE(table::FilmFileBytes(t) == wanted) << "the rows kept are not the file's first ones";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PartedLoadTest,
    ::testing::Values(
        PartedLoadCase{"Whole", 4, 0, 0, 0, true, kPartedFilms},
        PartedLoadCase{"BadBlockInAMiddlePart", 4, EIO, 50000, 25, false, 50001},
        PartedLoadCase{"BadBlockAtAFilmsStart", 4, EIO, 50000, 0, false, 50000},
        PartedLoadCase{"BadBlockInTheFirstPart", 4, EIO, 10, 3, false, 10},
        PartedLoadCase{"BadBlockInTheLastPart", 4, EIO, kPartedFilms - 1, 40, false, kPartedFilms},
        PartedLoadCase{"SignalInAMiddlePart", 4, EINTR, 50000, 25, true, kPartedFilms},
        PartedLoadCase{"BadBlockReadInOnePart", 1, EIO, 50000, 25, false, 50001},
        PartedLoadCase{"SignalReadInOnePart", 1, EINTR, 50000, 25, true, kPartedFilms}),
    [](const auto& info) { return std::string(info.param.name); });

// The file cut short or grown by another program while its parts are read:
// no whole list, the films before the cut kept.
TEST_F(TempDirTest, AFileChangedWhileReadInPartsIsNotWhole) {
    std::string bytes;
    for (int i = 0; i < kPartedFilms; ++i) bytes += NumberedRecord(i);
    const std::string path = PathOf("films.fff");
    // Into the second line of film 45000.
    const std::size_t cutAt = NumberedRecord(0).size() * 45000 + 20;
    struct Change {
        const char* name;
        std::function<void()> make;
        int rows;
    };
    const Change changes[] = {
        {"cut", [&] { ASSERT_EQ(::truncate(path.c_str(), off_t(cutAt)), 0); }, 45001},
        {"grown",
         [&] {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, kRec1.data(), kRec1.size()), ssize_t(kRec1.size()));
             ::close(fd);
         },
         kPartedFilms},
    };
    table::SetPartedReadForTest(1, 4);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        tabletest::WriteBytes(path, bytes);
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        bool changed = false;
        table::SetFileReadHookForTest([&] {
            if (!changed) c.make();
            changed = true;
        });
        FilmTable t;
        t.Initialise();
        EXPECT_FALSE(table::LoadFilmFile(path, t)) << "a file changed while read loaded as whole";
        table::SetFileReadHookForTest({});
        EXPECT_EQ(t.RowCount(), c.rows + 1);
    }
    table::SetPartedReadForTest(0, 0);
}
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A big list whose buffer does not fit in the memory left is read as far
// as memory goes, in one part: the films read stay and the load says it
// broke off. In a child process, whose address space alone is limited.
TEST_F(TempDirTest, ABigListThatMemoryRunsOutForKeepsTheFilmsRead) {
    std::string bytes;
    const int films = 48 * 1024 * 1024 / int(NumberedRecord(0).size());
    for (int i = 0; i < films; ++i) bytes += NumberedRecord(i);
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, bytes);
    bytes = std::string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        // Room for about half the list beside what the process has now.
        const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (24u << 20);
        const struct rlimit limit = {room, room};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
        FilmTable t;
        t.Initialise();
        const bool whole = table::LoadFilmFile(path, t);
        const int rows = t.RowCount() - 1;
        const bool first = rows > 0 && t.Cells(1, 1) == "title 1000000" &&
                           t.Cells(1, rows) == "title " + std::to_string(1000000 + rows - 1);
        ::_exit(!whole && rows > 1000 && rows < films && first ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the load died when memory ran out";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not limit its memory";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "a load that ran out of memory was whole, or kept no films, or others";
}
#endif

#if defined(__linux__)
// Big files are read by as many threads as the process has CPUs, up to a
// few: under taskset -c 0 by one, on two CPUs by two; small ones by one.
TEST(PartedReadTest, PartsFromTheCpusThisProcessMayUse) {
    const auto seen =
        testsupport::CountsOnOneAndTwoCpus([] { return table::ReadParts(std::size_t{1} << 30); });
    if (seen.empty()) GTEST_SKIP() << "this process may use only one CPU";
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(table::ReadParts(table::kPartedReadFrom - 1), 1) << "a small file is read whole";
    EXPECT_GE(table::ReadParts(table::kPartedReadFrom), 2);
}
#endif

}  // namespace

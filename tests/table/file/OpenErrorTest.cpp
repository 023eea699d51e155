#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "AsUser.h"
#include "TempDir.h"
#include "file/FilmFile.h"
#include "file/InOutError.h"
#include "model/FilmTable.h"

namespace {

namespace fs = std::filesystem;
using table::FilmTable;
using table::InOutError;
using tabletest::TempDirTest;
using tabletest::WriteBytes;

// Loads `path` into a fresh table and returns the error thrown; the table
// must stay in its initial state.
InOutError LoadError(const std::string& path) {
    FilmTable t;
    t.Initialise();
    try {
        table::LoadFilmFile(path, t);
    } catch (const InOutError& e) {
        EXPECT_EQ(t.RowCount(), 2);
        EXPECT_EQ(t.Cells(0, 1), "1");
        EXPECT_EQ(t.Cells(1, 1), "");
        return e;
    }
    ADD_FAILURE() << "no InOutError for " << path;
    return InOutError(0);
}

struct OpenCase {
    const char* name;
    // Prepares the folder and returns the path to open.
    std::string (*setup)(const fs::path& dir);
    int code;
    const char* text;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenErrorTest : public TempDirTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenErrorTest, GivesCodeAndText) {
    const std::string path = GetParam().setup(dir_);
    const InOutError e = LoadError(path);
    EXPECT_EQ(e.Number(), GetParam().code);
    EXPECT_STREQ(e.what(), GetParam().text);
}

const OpenCase kOpenCases[] = {
    {"MissingFile", [](const fs::path& d) { return (d / "missing.fff").string(); }, 2,
     "File not found"},
    {"MissingFolder", [](const fs::path& d) { return (d / "nodir" / "x.fff").string(); }, 3,
     "Invalid filename"},
    {"MissingFolderTwoDeep", [](const fs::path& d) { return (d / "a" / "b" / "x.fff").string(); },
     3, "Invalid filename"},
    {"ThroughRegularFile",
     [](const fs::path& d) {
         WriteBytes(d / "file.fff", "x\r\n");
         return (d / "file.fff" / "x").string();
     },
     3, "Invalid filename"},
    {"NameTooLong",
     [](const fs::path& d) { return (d / (std::string(300, 'n') + ".fff")).string(); }, 3,
     "Invalid filename"},
    {"FolderAsFile",
     [](const fs::path& d) {
         fs::create_directory(d / "folder.fff");
         return (d / "folder.fff").string();
     },
     5, "File access denied"},
};

INSTANTIATE_TEST_SUITE_P(Paths, OpenErrorTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

using OpenLimitTest = TempDirTest;

// Its owner may not read a file with only the write bit. Root reads any
// file, so as root the file is given to an ordinary user, whose child tries.
TEST_F(OpenLimitTest, NoReadPermission) {
    const std::string path = PathOf("locked.fff");
    WriteBytes(path, "x\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    const testsupport::UserIds user = testsupport::OrdinaryUserIds();
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), user.uid, user.gid), 0);
    }
    const auto tried = testsupport::RunAsOrdinaryUser([&]() -> std::string {
        // Out of reach, the open would be refused for another reason.
        if (access(dir_.c_str(), X_OK) != 0) return "out of reach";
        const InOutError e = LoadError(path);
        return std::to_string(e.Number()) + " " + e.what();
    });
    ASSERT_TRUE(tried.ran) << tried.failure;
    if (tried.reply == "out of reach") GTEST_SKIP() << "an ordinary user cannot reach " << dir_;
    EXPECT_EQ(tried.reply, "5 File access denied");
}

TEST_F(OpenLimitTest, TooManyOpenFiles) {
    const std::string path = PathOf("films.fff");
    WriteBytes(path, "x\r\n");

    // Throw one open error while descriptors are still free. Under
    // UndefinedBehaviorSanitizer this fills its type-check cache for the
    // error class; on a cache miss it probes memory through a pipe, which
    // fails once no descriptor is left and ends in a false report.
    EXPECT_EQ(LoadError(PathOf("missing.fff")).Number(), 2);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Use up every descriptor the lowered limit leaves.
    std::vector<int> fds;
    for (;;) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        fds.push_back(fd);
    }
    const int openErrno = errno;
    bool threw = false;
    int code = 0;
    std::string text;
    FilmTable t;
    t.Initialise();
    try {
        table::LoadFilmFile(path, t);
    } catch (const InOutError& e) {
        threw = true;
        code = e.Number();
        text = e.what();
    }
    for (int fd : fds) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_EQ(openErrno, EMFILE);
    ASSERT_TRUE(threw);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(text, "Too many open files");
    EXPECT_EQ(t.RowCount(), 2);

    // With descriptors free again the same file opens.
    FilmTable again;
    again.Initialise();
    EXPECT_TRUE(table::LoadFilmFile(path, again));
    EXPECT_EQ(again.Cells(1, 1), "x");
}

struct TextCase {
    int code;
    const char* text;
};

class TextForTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextForTest, StandardTexts) {
    EXPECT_EQ(InOutError::TextFor(GetParam().code), GetParam().text);
    const InOutError e(GetParam().code);
    EXPECT_EQ(e.Number(), GetParam().code);
    EXPECT_STREQ(e.what(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TextForTest,
    ::testing::Values(TextCase{2, "File not found"}, TextCase{3, "Invalid filename"},
                      TextCase{4, "Too many open files"}, TextCase{5, "File access denied"},
                      TextCase{100, "Read beyond end of file"}, TextCase{101, "Disk full"},
                      TextCase{106, "Invalid numeric input"}, TextCase{1234, "I/O error 1234"},
                      TextCase{0, "I/O error 0"}, TextCase{1, "I/O error 1"},
                      TextCase{6, "I/O error 6"}, TextCase{-7, "I/O error -7"}));

struct ErrnoCase {
    int errnum;
    int code;
};

void PrintTo(const ErrnoCase& c, std::ostream* os) {
    *os << "errno " << c.errnum << " -> " << c.code;
}

class CodeForOpenErrorTest : public ::testing::TestWithParam<ErrnoCase> {};

// Conditions a test cannot bring about on its own (or not as root).
TEST_P(CodeForOpenErrorTest, MapsSystemErrors) {
    EXPECT_EQ(InOutError::CodeForOpenError(GetParam().errnum, "/tmp/x.fff"), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Errnos, CodeForOpenErrorTest,
                         ::testing::Values(ErrnoCase{EACCES, 5}, ErrnoCase{EPERM, 5},
                                           ErrnoCase{EISDIR, 5}, ErrnoCase{ENFILE, 4},
                                           ErrnoCase{EMFILE, 4}, ErrnoCase{ENOTDIR, 3},
                                           ErrnoCase{ENAMETOOLONG, 3}, ErrnoCase{ENOENT, 2}));

}  // namespace

namespace {

// Files that are not regular files, or do not stay as they were, must be
// refused or read only as far as they were long: each would otherwise hang
// the program or read until memory runs out.
using HostileOpenTest = TempDirTest;

// The table stays in its initial state and the error is "File access denied".
void ExpectAccessDenied(const std::string& path) {
    const InOutError e = LoadError(path);
    EXPECT_EQ(e.Number(), 5);
    EXPECT_STREQ(e.what(), "File access denied");
}

TEST_F(HostileOpenTest, FifoWithoutWriterIsRefusedAtOnce) {
    const std::string path = PathOf("fifo.fff");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    ExpectAccessDenied(path);
}

TEST_F(HostileOpenTest, FifoWithAWriterThatNeverClosesIsRefused) {
    const std::string path = PathOf("fifo.fff");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "a\nb\n", 4), 4);
    ExpectAccessDenied(path);
    close(writer);
    close(reader);
}

TEST_F(HostileOpenTest, LinksToEndlessDevicesAreRefused) {
    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
        const fs::path link = dir_ / (fs::path(device).filename().string() + ".fff");
        fs::create_symlink(device, link);
        SCOPED_TRACE(device);
        ExpectAccessDenied(link.string());
    }
}

TEST_F(HostileOpenTest, FileGrowingWhileReadEndsAtTheSizeItHad) {
    const std::string path = PathOf("growing.fff");
    // Six lines a record, the first record fixed, then a writer appends
    // records as fast as it can for as long as the load takes.
    std::string first = "first\n2\n3\n4\n5\n6\n";
    WriteBytes(path, first);
    std::atomic<bool> stop{false};
    std::atomic<long long> appended{0};
    std::thread writer([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        const std::string block(1 << 20, '\n');
        while (!stop && fd >= 0) {
            if (write(fd, block.data(), block.size()) > 0) appended += 1;
            if (appended > 256) break;  // 256 MB: the load should long be over
        }
        if (fd >= 0) close(fd);
    });
    while (appended < 8) std::this_thread::yield();
    FilmTable t;
    t.Initialise();
    const long long before = appended;
    (void)table::LoadFilmFile(path, t);
    const long long after = appended;
    stop = true;
    writer.join();
    EXPECT_EQ(t.Cells(1, 1), "first");
    // Rows of empty lines from at most what was there when it was opened.
    const long long rowsThen = (after << 20) / 6 + 2;
    EXPECT_LE(t.RowCount(), rowsThen);
    EXPECT_LT(after - before, 256) << "the load read on while the file grew";
}

}  // namespace

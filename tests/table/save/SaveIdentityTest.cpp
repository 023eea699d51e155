// A save of a list that knows the file it came from: nothing another program
// did to the file since is written over unasked, two saves take turns, and
// neither a kill, a full disk nor a missing /proc costs the list.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AsUser.h"
#include "TempDir.h"
#include "TestMount.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"
#include "save/FileReplace.h"
#include "save/SaveTestSeams.h"

namespace {

namespace fs = std::filesystem;
using table::FileChangedError;
using table::FileIdentity;
using table::FilmTable;
using tabletest::Entries;
using tabletest::kOldBytes;
using tabletest::ReadBytes;
using tabletest::TempDirTest;
using tabletest::WriteBytes;
using Kind = FileChangedError::Kind;

const std::string kOtherBytes = "Other\r\nprogram\r\n2024\r\n1\r\nsomeone else\r\n3\r\n";

FilmTable NewList() {
    FilmTable t;
    t.Initialise();
    t.SetCells(1, 1, "\xD1\xF2\xE0\xEB\xEA\xE5\xF0");
    t.SetCells(3, 1, "1979");
    return t;
}

const std::string kNewBytes = table::FilmFileBytes(NewList());

// The list loaded from `path`, with the file it came from in `from`, then
// edited into NewList().
FilmTable Loaded(const std::string& path, FileIdentity& from) {
    FilmTable t;
    t.Initialise();
    EXPECT_TRUE(table::LoadFilmFile(path, t, from)) << path;
    EXPECT_EQ(table::FilmFileBytes(t), ReadBytes(path));
    t.SetCells(1, 1, "\xD1\xF2\xE0\xEB\xEA\xE5\xF0");
    for (int c = 2; c <= 6; ++c) t.SetCells(c, 1, c == 3 ? "1979" : "");
    return t;
}

// What a save of `t` to `path` threw: "" after a save, else its text; the
// kind of a conflict in `kind`.
std::string Save(const std::string& path, const FilmTable& t, FileIdentity& known,
                 table::IfChanged ifChanged, std::optional<Kind>* kind = nullptr,
                 std::string* link = nullptr) {
    try {
        table::SaveFilmFile(path, t, known, ifChanged);
    } catch (const table::SaveConflict& e) {
        if (kind) *kind = e.Reason();
        if (link) *link = e.LinkTarget();
        return e.what();
    } catch (const table::SaveError& e) {
        return e.what();
    }
    return "";
}

// ---- What another program did between the load and the save ----

struct Change {
    const char* name;
    // Does it to the file at `path` in folder `dir`.
    std::function<void(const fs::path& dir, const fs::path& path)> act;
    std::optional<Kind> kind;  // what the save finds; none: a plain save
    // Where an answer "write over it" puts the new list (relative to dir).
    const char* overwritten;
};

std::int64_t Nanoseconds(const struct timespec& t) {
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void SetTimes(const fs::path& path, const struct stat& st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const Change kChanges[] = {
    {"Nothing", [](const fs::path&, const fs::path&) {}, std::nullopt, "films.fff"},
    {"ReplacedByRename",
     [](const fs::path& dir, const fs::path& path) {
         WriteBytes(dir / "new.fff", kOtherBytes);
         fs::rename(dir / "new.fff", path);
     },
     Kind::kReplaced, "films.fff"},
    {"RewrittenInPlace",
     [](const fs::path&, const fs::path& path) { WriteBytes(path, kOtherBytes); }, Kind::kChanged,
     "films.fff"},
    // A program that puts the old time back still changes the inode's
    // change time.
    {"RewrittenSameSizeTimeRestored",
     [](const fs::path&, const fs::path& path) {
         struct stat st {};
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         std::string same = kOldBytes;
         same[0] = 'o';
         WriteBytes(path, same);
         SetTimes(path, st);
     },
     Kind::kChanged, "films.fff"},
    {"Removed", [](const fs::path&, const fs::path& path) { fs::remove(path); }, Kind::kGone,
     "films.fff"},
    // Another member of a shared folder swaps the name for a link to a
    // private list of the user.
    {"LinkPlanted",
     [](const fs::path& dir, const fs::path& path) {
         WriteBytes(dir / "precious.fff", kOtherBytes);
         fs::create_symlink(dir / "precious.fff", dir / ".x");
         fs::rename(dir / ".x", path);
     },
     Kind::kReplaced, "precious.fff"},
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class SaveChangedTest : public TempDirTest, public ::testing::WithParamInterface<Change> {};

TEST_P(SaveChangedTest, WritesNothingUnaskedAndOverWhenTold) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    FileIdentity known;
    const FilmTable list = Loaded(path, known);
    ASSERT_TRUE(known.known);
    GetParam().act(dir_, path);
    const auto before = Entries(dir_);
    std::map<std::string, std::string> bytes;
    for (const std::string& name : before) {
        if (!fs::is_symlink(dir_ / name)) bytes[name] = ReadBytes(dir_ / name);
    }

    std::optional<Kind> kind;
    std::string link;
    const std::string error = Save(path, list, known, table::IfChanged::kRefuse, &kind, &link);
    if (!GetParam().kind) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadBytes(path), kNewBytes);
        EXPECT_EQ(known, table::IdentityOfFile(path.string())) << "the record is of the file saved";
        return;
    }
    EXPECT_EQ(kind, GetParam().kind) << error;
    // The question says where a name that is now a link leads.
    EXPECT_EQ(link, fs::is_symlink(path) ? (dir_ / GetParam().overwritten).string() : "");
    EXPECT_EQ(Entries(dir_), before) << "a refused save left something behind";
    for (const auto& [name, b] : bytes) EXPECT_EQ(ReadBytes(dir_ / name), b) << name;

    // Refused again until told otherwise: the record stays that of the load.
    EXPECT_NE(Save(path, list, known, table::IfChanged::kRefuse), "");
    EXPECT_EQ(Save(path, list, known, table::IfChanged::kOverwrite), "");
    EXPECT_EQ(ReadBytes(dir_ / GetParam().overwritten), kNewBytes);
    EXPECT_EQ(known, table::IdentityOfFile(path.string()));
    EXPECT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "")
        << "after writing over it, the file is the list's own";
}

INSTANTIATE_TEST_SUITE_P(Changes, SaveChangedTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

using SaveRecordTest = TempDirTest;

// The first save of a new list makes the record; the next save is silent,
// and a change after it is seen.
TEST_F(SaveRecordTest, ANewListKnowsItsFileFromItsFirstSave) {
    const std::string path = PathOf("films.fff");
    FileIdentity known;
    const FilmTable list = NewList();
    ASSERT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "");
    EXPECT_TRUE(known.known);
    EXPECT_EQ(known, table::IdentityOfFile(path));
    ASSERT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "")
        << "our own save is no change";
    ASSERT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "");
    WriteBytes(path, kOtherBytes);
    std::optional<Kind> kind;
    EXPECT_NE(Save(path, list, known, table::IfChanged::kRefuse, &kind), "");
    EXPECT_EQ(kind, Kind::kChanged);
    EXPECT_EQ(ReadBytes(path), kOtherBytes);
}

// On the road in place (a hard-linked list) the record follows the save too.
TEST_F(SaveRecordTest, InPlaceSavesKeepTheRecordTrue) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    fs::create_hard_link(path, dir_ / "other.fff");
    FileIdentity known;
    const FilmTable list = Loaded(path, known);
    const auto inode = fs::hard_link_count(path);
    ASSERT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "");
    ASSERT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "");
    EXPECT_EQ(fs::hard_link_count(path), inode);
    EXPECT_EQ(ReadBytes(dir_ / "other.fff"), kNewBytes);
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"films.fff", "other.fff"}))
        << "the copy of the old list must go once the new one is synced";
}

// ---- The name swapped just before the rename or the first byte ----

struct SwapCase {
    const char* name;
    bool linked;  // a second hard link: the road in place
};

const SwapCase kSwaps[] = {
    {"BeforeTheRename", false},
    // Once the copy of the old content is made, before the first byte.
    {"BeforeTheFirstByteInPlace", true},
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class SaveSwapTest : public TempDirTest, public ::testing::WithParamInterface<SwapCase> {
  protected:
    void TearDown() override {
        table::SetBeforeRenameHookForTest({});
        TempDirTest::TearDown();
    }
};

// Another program renames its own version over the list while the save
// writes: the save refuses, and neither that version nor the old file
// (reached by its other name) gets the new content.
TEST_P(SaveSwapTest, TheOtherProgramsFileIsNotWrittenOver) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    std::set<std::string> names = {"films.fff"};
    if (GetParam().linked) {
        fs::create_hard_link(path, dir_ / "other.fff");
        names.insert("other.fff");
    }
    table::SetBeforeRenameHookForTest([&] {
        WriteBytes(dir_ / "swap.fff", kOtherBytes);
        fs::rename(dir_ / "swap.fff", path);
    });
    std::string error;
    try {
        table::SaveFilmFile(path.string(), NewList());
    } catch (const table::SaveError& e) {
        error = e.what();
    }
    table::SetBeforeRenameHookForTest({});
    EXPECT_EQ(error, "cannot save " + path.string() + ": the file was replaced meanwhile");
    EXPECT_EQ(ReadBytes(path), kOtherBytes);
    if (GetParam().linked) {
        EXPECT_EQ(ReadBytes(dir_ / "other.fff"), kOldBytes);
    }
    EXPECT_EQ(Entries(dir_), names);
}

INSTANTIATE_TEST_SUITE_P(Swaps, SaveSwapTest, ::testing::ValuesIn(kSwaps),
                         [](const auto& info) { return std::string(info.param.name); });

class SaveNoProcTest : public TempDirTest, public ::testing::WithParamInterface<bool> {
  protected:
    void TearDown() override {
        table::HideProcForTest(false);
        TempDirTest::TearDown();
    }
};

TEST_P(SaveNoProcTest, NewAndExistingFilesTakeTheRenameRoad) {
    table::HideProcForTest(GetParam());
    const std::string fresh = PathOf("fresh.fff");
    ASSERT_NO_THROW(table::SaveFilmFile(fresh, NewList()));
    EXPECT_EQ(ReadBytes(fresh), kNewBytes);
    const fs::path old = dir_ / "old.fff";
    WriteBytes(old, kOldBytes);
    struct stat before {};
    ASSERT_EQ(::stat(old.c_str(), &before), 0);
    ASSERT_NO_THROW(table::SaveFilmFile(old.string(), NewList()));
    struct stat after {};
    ASSERT_EQ(::stat(old.c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(old), kNewBytes);
    EXPECT_NE(after.st_ino, before.st_ino) << "the save went in place";
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"fresh.fff", "old.fff"}));
}

INSTANTIATE_TEST_SUITE_P(Proc, SaveNoProcTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hidden" : "There"; });

// Removes folder `name` in the open folder `at` (closed here) with all in
// it, a level at a time: no path grows past the system's limit.
void RemoveTree(int at, const std::string& name) {
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        DIR* d = ::fdopendir(::dup(fd));
        std::vector<std::string> names;
        while (d) {
            const dirent* e = ::readdir(d);
            if (!e) break;
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        }
        if (d) ::closedir(d);
        for (const std::string& n : names) {
            if (::unlinkat(fd, n.c_str(), 0) != 0) RemoveTree(::dup(fd), n);
        }
        ::close(fd);
    }
    ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    ::close(at);
}

TEST_F(SaveRecordTest, APathLongerThanPathMaxIsSavedOnBothRoads) {
    // Made a folder at a time relative to the last one: no call gets the
    // whole path.
    const std::string part(200, 'd');
    int at = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    std::string path = dir_.string();
    while (path.size() < 5000) {
        ASSERT_EQ(::mkdirat(at, part.c_str(), 0700), 0) << std::strerror(errno);
        const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
        path += "/" + part;
    }
    const int fd = ::openat(at, "films.fff", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, kOldBytes.data(), kOldBytes.size()), ssize_t(kOldBytes.size()));
    ::close(fd);
    struct stat before {};
    ASSERT_EQ(::fstatat(at, "films.fff", &before, 0), 0);
    path += "/films.fff";

    FileIdentity known;
    ASSERT_EQ(Save(path, NewList(), known, table::IfChanged::kRefuse), "");
    struct stat after {};
    ASSERT_EQ(::fstatat(at, "films.fff", &after, 0), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the long path took the road in place";
    EXPECT_EQ(static_cast<std::size_t>(after.st_size), kNewBytes.size());
    ASSERT_EQ(Save(path, NewList(), known, table::IfChanged::kRefuse), "");
    EXPECT_EQ(table::IdentityOfFile(path), known) << "the long path has no identity";
    // And on the road in place, with its copy of the old content.
    ASSERT_EQ(::linkat(at, "films.fff", at, "other.fff", 0), 0);
    known = table::IdentityOfFile(path);
    FilmTable edited = NewList();
    edited.SetCells(1, 1, "edited");
    ASSERT_EQ(Save(path, edited, known, table::IfChanged::kRefuse), "");
    EXPECT_EQ(table::IdentityOfFile(path), known);
    EXPECT_TRUE(table::LeftoverCopiesOf(path).empty());
    const int other = ::openat(at, "other.fff", O_RDONLY);
    ASSERT_GE(other, 0);
    std::string bytes(4096, '\0');
    const ssize_t got = ::read(other, bytes.data(), bytes.size());
    ::close(other);
    ASSERT_GE(got, 0);
    bytes.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(bytes, table::FilmFileBytes(edited));
    ::close(at);
    RemoveTree(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY), part);
}

// ---- Savers take turns ----

TEST_F(SaveRecordTest, ASaveWaitsForAnotherAndThenReportsIt) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    // Another program's save, holding the file.
    const int held = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &fl), 0) << std::strerror(errno);
    table::SetLockWaitForTest(50);
    bool busy = false;
    try {
        table::SaveFilmFile(path.string(), NewList());
    } catch (const table::SaveBusy& e) {
        busy = true;
        EXPECT_STREQ(e.what(),
                     ("cannot save " + path.string() + ": another program is saving it").c_str());
    } catch (const table::SaveError& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_TRUE(busy);
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    ::close(held);
    table::SetLockWaitForTest(-1);
    EXPECT_NO_THROW(table::SaveFilmFile(path.string(), NewList()))
        << "the lock went with its owner";
    EXPECT_EQ(ReadBytes(path), kNewBytes);
}

// A list of `rows` rows whose every field is `c`: any mix of two lists or a
// torn one shows.
FilmTable ListOf(char c, int rows) {
    FilmTable t;
    t.Initialise();
    for (int r = 2; r <= rows; ++r) t.AddRow();
    for (int r = 1; r <= rows; ++r) {
        for (int col = 1; col <= 6; ++col) t.SetCells(col, r, std::string(40, c));
    }
    return t;
}

// Where two savers meet.
struct SaverPlace {
    const char* name;
    bool linked;    // a hard-linked file: the road in place
    bool hideProc;  // no nameless temporaries: named ones, as on FUSE
};

void PrintTo(const SaverPlace& p, std::ostream* os) { *os << p.name; }

class TwoSaversTest : public TempDirTest, public ::testing::WithParamInterface<SaverPlace> {};

// Two programs save different lists to one file while a third reads it:
// every read is one whole list, no save fails for the other's sake, and
// nothing is left beside the file.
TEST_P(TwoSaversTest, AndAReaderNeverSeeATornList) {
    const fs::path path = dir_ / "films.fff";
    const std::string a = table::FilmFileBytes(ListOf('a', 10000));
    const std::string b = table::FilmFileBytes(ListOf('b', 4500));
    WriteBytes(path, a);
    std::set<std::string> names{"films.fff"};
    if (GetParam().linked) {
        fs::create_hard_link(path, dir_ / "link.fff");
        names.insert("link.fff");
    }
    constexpr int kRounds = 25;
    pid_t savers[2];
    for (int i = 0; i < 2; ++i) {
        savers[i] = ::fork();
        ASSERT_GE(savers[i], 0);
        if (savers[i] == 0) {
            table::HideProcForTest(GetParam().hideProc);
            // A lock is not fair: back to back, one saver can take it again
            // before the other, polling, sees it free. On a loaded machine
            // (a sanitizer build beside other tests) that passed the usual
            // few seconds of waiting. A person's saves come with a pause;
            // here each waits as long as it takes, and pauses a moment.
            table::SetLockWaitForTest(60'000);
            const FilmTable list = ListOf(i == 0 ? 'a' : 'b', i == 0 ? 10000 : 4500);
            int failed = 0;
            for (int r = 0; r < kRounds; ++r) {
                try {
                    table::SaveFilmFile(path.string(), list);
                } catch (const table::SaveError& e) {
                    std::fprintf(stderr, "save %d of saver %d: %s\n", r, i, e.what());
                    ++failed;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
    }
    int torn = 0;
    int reads = 0;
    for (bool running = true; running; ++reads) {
        FilmTable t;
        if (!table::LoadFilmFile(path.string(), t)) ++torn;
        const std::string now = table::FilmFileBytes(t);
        if (now != a && now != b) ++torn;
        int status = 0;
        running = false;
        for (pid_t& p : savers) {
            if (p > 0 && ::waitpid(p, &status, WNOHANG) == p) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
                p = 0;
            }
            running = running || p > 0;
        }
    }
    const std::string last = ReadBytes(path);
    EXPECT_TRUE(last == a || last == b) << "the file is neither list";
    if (GetParam().linked) {
        EXPECT_EQ(ReadBytes(dir_ / "link.fff"), last);
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(Entries(dir_), names);
}

INSTANTIATE_TEST_SUITE_P(Places, TwoSaversTest,
                         ::testing::Values(SaverPlace{"HardLinkedInPlace", true, false},
                                           SaverPlace{"RenameNamedTemporaries", false, true},
                                           SaverPlace{"RenameNameless", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A shared group folder (root:team 2775) holds the list; while it is open,
// another member of the group swaps its name for a link to the user's own
// private list. The save finds another file there and writes nothing.
TEST_F(SaveRecordTest, ALinkAnotherMemberPlantsInAGroupFolderIsNotWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users of one group";
    constexpr uid_t kOwner = 4262;
    constexpr uid_t kMember = 4263;
    constexpr gid_t kTeam = 4360;
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path shared = dir_ / "shared";
    const fs::path home = dir_ / "home";
    fs::create_directory(shared);
    fs::create_directory(home);
    ASSERT_EQ(::chown(shared.c_str(), 0, kTeam), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    ASSERT_EQ(::chown(home.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    const fs::path precious = home / "precious.fff";
    WriteBytes(precious, kOtherBytes);
    ASSERT_EQ(::chown(precious.c_str(), kOwner, kOwner), 0);
    const fs::path list = shared / "list.fff";
    WriteBytes(list, kOldBytes);
    ASSERT_EQ(::chown(list.c_str(), kOwner, kTeam), 0);
    ASSERT_EQ(::chmod(list.c_str(), 0664), 0);
    FileIdentity known;
    const FilmTable edited = Loaded(list.string(), known);

    const auto planted = testsupport::RunAsUser({kMember, kMember, {kTeam}}, [&] {
        const fs::path x = shared / ".x";
        if (::symlink(precious.c_str(), x.c_str()) != 0) return std::string("symlink failed");
        if (::rename(x.c_str(), list.c_str()) != 0) return std::string("rename failed");
        return std::string();
    });
    if (!planted.ran) GTEST_SKIP() << planted.failure;
    ASSERT_EQ(planted.reply, "");
    // The question names the link and where it leads; told to write over
    // it, the save still does not follow it.
    const auto saved = testsupport::RunAsUser({kOwner, kOwner, {kTeam}}, [&] {
        try {
            table::SaveFilmFile(list.string(), edited, known, table::IfChanged::kRefuse);
        } catch (const table::SaveConflict& e) {
            return std::string(e.what()) + " | " + e.LinkTarget();
        } catch (const table::SaveError& e) {
            return std::string(e.what());
        }
        return std::string();
    });
    if (!saved.ran) GTEST_SKIP() << saved.failure;
    const std::string refused = "cannot save " + list.string() +
                                ": the name is now a link another user made, to " +
                                precious.string();
    EXPECT_EQ(saved.reply, refused + " | " + precious.string());
    const auto over = testsupport::RunAsUser({kOwner, kOwner, {kTeam}}, [&] {
        return Save(list.string(), edited, known, table::IfChanged::kOverwrite);
    });
    ASSERT_TRUE(over.ran) << over.failure;
    EXPECT_EQ(over.reply, refused + "; it is not followed");
    EXPECT_EQ(ReadBytes(precious), kOtherBytes) << "the private list was written over";
    EXPECT_EQ(Entries(home), std::set<std::string>{"precious.fff"});
}

// ---- The road in place when the disk fills ----

struct InPlaceFault {
    const char* name;
    int error;
    bool lasting;  // the put-back fails too
    int from;      // the first write that fails
};

const InPlaceFault kInPlaceFaults[] = {
    {"IoErrorOnce", EIO, false, 2},
    {"DiskFull", ENOSPC, true, 2},
    {"QuotaExceeded", EDQUOT, true, 2},
    // btrfs with little room: the room asked for first was given, yet a
    // copy-on-write overwrite finds none from the first byte on.
    {"NoRoomForAnOverwrite", ENOSPC, true, 1},
};

void PrintTo(const InPlaceFault& f, std::ostream* os) { *os << f.name; }

class SaveInPlaceFaultTest : public TempDirTest,
                             public ::testing::WithParamInterface<InPlaceFault> {
  protected:
    void TearDown() override {
        table::FailNthFileWriteForTest(0);
        TempDirTest::TearDown();
    }
};

TEST_P(SaveInPlaceFaultTest, NeverLosesTheOldList) {
    const fs::path path = dir_ / "films.fff";
    // Longer than the new list, so that a torn file shows its old tail.
    const std::string old = table::FilmFileBytes(ListOf('o', 30000));
    WriteBytes(path, old);
    fs::create_hard_link(path, dir_ / "other.fff");
    const FilmTable list = ListOf('n', 60000);
    if (GetParam().lasting) {
        table::FailFileWritesFromForTest(GetParam().from, GetParam().error);
    } else {
        table::FailNthFileWriteForTest(GetParam().from);
    }
    FileIdentity known = table::IdentityOfFile(path.string());
    std::string error;
    std::string damagedCopy;
    bool damaged = false;
    try {
        table::SaveFilmFile(path.string(), list, known);
    } catch (const table::SaveDamaged& e) {
        error = e.what();
        damaged = true;
        damagedCopy = e.CopyPath();
    } catch (const table::SaveError& e) {
        error = e.what();
    }
    table::FailNthFileWriteForTest(0);
    ASSERT_NE(error, "");
    EXPECT_NE(error.find(std::strerror(GetParam().error)), std::string::npos) << error;
    // Our own failed write is no change by another program: the next save
    // goes ahead without the question.
    EXPECT_EQ(known, table::IdentityOfFile(path.string()))
        << "the record does not follow the save's own writes";
    const auto copies = table::LeftoverCopiesOf(path.string());
    if (!GetParam().lasting) {
        EXPECT_FALSE(damaged) << "the old list was put back: " << error;
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_TRUE(copies.empty());
        EXPECT_EQ(Entries(dir_), (std::set<std::string>{"films.fff", "other.fff"}));
        EXPECT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "");
        return;
    }
    // The file is torn now; the error says so, and the old list is whole in
    // the copy it names.
    ASSERT_TRUE(damaged) << error;
    ASSERT_EQ(copies.size(), 1u) << error;
    EXPECT_EQ(damagedCopy, copies[0]);
    EXPECT_NE(error.find("the file is damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("the old content is kept in " + copies[0]), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(copies[0]), old);
    EXPECT_EQ(fs::path(copies[0]).parent_path(), dir_) << "the folder may be written: beside it";
    // The next save leaves the copy alone: only the user removes it.
    EXPECT_EQ(Save(path, list, known, table::IfChanged::kRefuse), "");
    EXPECT_EQ(table::LeftoverCopiesOf(path.string()), copies);
    EXPECT_EQ(ReadBytes(copies[0]), old);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveInPlaceFaultTest, ::testing::ValuesIn(kInPlaceFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk fails the road in place before the first byte changes: room
// for the new length is asked for first.
TEST_F(SaveRecordTest, InPlaceOnAFullDiskFailsBeforeWritingAnything) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    const fs::path folder = dir_ / "small";
    fs::create_directory(folder);
    testsupport::TestMount small = testsupport::TestMount::Tmpfs(folder.string(), 256 * 1024);
    if (!small.Ok()) GTEST_SKIP() << small.Why();
    const fs::path path = folder / "films.fff";
    const std::string old = table::FilmFileBytes(ListOf('o', 60));
    WriteBytes(path, old);
    fs::create_hard_link(path, folder / "other.fff");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string error;
    try {
        table::SaveFilmFile(path.string(), ListOf('n', 2000));  // about 500 KB
    } catch (const table::SaveError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Nanoseconds(after.st_mtim), Nanoseconds(before.st_mtim))
        << "the file was written before the disk was found full";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"films.fff", "other.fff"}));
}

// ---- Inode flags ----

TEST_F(SaveRecordTest, InodeFlagsStayWithTheList) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this file system has no inode flags: " << std::strerror(errno);
    }
    const int wanted = FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL;  // chattr +S +d +A
    int set = flags | wanted;
    const bool ok = ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    ::close(fd);
    if (!ok) GTEST_SKIP() << "cannot set +S +d +A here: " << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_NO_THROW(table::SaveFilmFile(path.string(), NewList()));
    const int after = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(after, 0);
    int now = 0;
    ASSERT_EQ(::ioctl(after, FS_IOC_GETFLAGS, &now), 0);
    ::close(after);
    EXPECT_EQ(now & wanted, wanted) << std::hex << now;
    EXPECT_EQ(ReadBytes(path), kNewBytes);
}

// ---- Clean-up of leftovers ----

TEST_F(SaveRecordTest, LeftoversALiveSaveHoldsStay) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    const fs::path live = dir_ / ".films.fff.filmbase-save-LIVE00";
    const fs::path dead = dir_ / ".films.fff.filmbase-save-DEAD00";
    WriteBytes(live, "half a list");
    WriteBytes(dead, "left by a kill");
    // Both unwritten for long: the lock alone keeps the live one.
    for (const fs::path& p : {live, dead}) {
        struct timespec times[2]{};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    const int held = ::open(live.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &fl), 0);
    ASSERT_NO_THROW(table::SaveFilmFile(path.string(), NewList()));
    ::close(held);
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"films.fff", live.filename().string()}));
    EXPECT_EQ(ReadBytes(live), "half a list");
}

// ---- setuid and setgid on the road in place ----

TEST_F(SaveRecordTest, InPlaceKeepsSetIdBitsOfAnOwnerWhoIsNotRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    fs::create_hard_link(path, dir_ / "other.fff");
    constexpr uid_t kOwner = 4252;
    ASSERT_EQ(::chown(dir_.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chown(path.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06750), 0);
    const auto result = testsupport::RunAsUser({kOwner, kOwner, {}}, [&] {
        try {
            table::SaveFilmFile(path.string(), NewList());
        } catch (const table::SaveError& e) {
            return std::string(e.what());
        }
        return std::string();
    });
    if (!result.ran) GTEST_SKIP() << result.failure;
    EXPECT_EQ(result.reply, "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 06750u);
    EXPECT_EQ(ReadBytes(dir_ / "other.fff"), kNewBytes);
}

// ---- A sync that fails ----

struct SyncFault {
    const char* name;
    bool exists;    // a list on disk (else a new one)
    bool linked;    // a second hard link: the road in place
    int sync;       // which sync fails
    bool newThere;  // the new list is at the name all the same
    const char* error;
};

// The syncs of each road, in order. By rename: the temporary, the folder.
// A new list: the same. In place: the copy, its folder, the list (a copy
// that fails goes to the user's state folder instead).
const SyncFault kSyncFaults[] = {
    {"RenameTemporary", true, false, 1, false, "cannot write PATH: Input/output error"},
    {"RenameFolderAfterTheRename", true, false, 2, true,
     "cannot save PATH for sure (its folder did not sync): Input/output error"},
    {"NewListFolder", false, false, 2, true,
     "cannot save PATH for sure (its folder did not sync): Input/output error"},
    {"InPlaceList", true, true, 3, false, "cannot write PATH: Input/output error"},
};

void PrintTo(const SyncFault& f, std::ostream* os) { *os << f.name; }

class SaveSyncFaultTest : public TempDirTest, public ::testing::WithParamInterface<SyncFault> {
  protected:
    void TearDown() override {
        table::FailNthSyncForTest(0, 0);
        TempDirTest::TearDown();
    }
};

// A save whose sync failed says so, whatever it had done by then: a save
// reported done must be on the disk.
TEST_P(SaveSyncFaultTest, IsReportedAndLeavesAWholeList) {
    const SyncFault& c = GetParam();
    const fs::path path = dir_ / "films.fff";
    std::set<std::string> names = {"films.fff"};
    if (c.exists) WriteBytes(path, kOldBytes);
    if (c.linked) {
        fs::create_hard_link(path, dir_ / "other.fff");
        names.insert("other.fff");
    }
    table::FailNthSyncForTest(c.sync, EIO);
    std::string error;
    try {
        table::SaveFilmFile(path.string(), NewList());
    } catch (const table::SaveError& e) {
        error = e.what();
    }
    table::FailNthSyncForTest(0, 0);
    std::string expected = c.error;
    expected.replace(expected.find("PATH"), 4, path.string());
    EXPECT_EQ(error, expected);
    EXPECT_EQ(ReadBytes(path), c.newThere ? kNewBytes : kOldBytes);
    EXPECT_EQ(Entries(dir_), names);
    EXPECT_TRUE(table::LeftoverCopiesOf(path.string()).empty());
}

INSTANTIATE_TEST_SUITE_P(Syncs, SaveSyncFaultTest, ::testing::ValuesIn(kSyncFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A new list's mode ----

struct UmaskCase {
    const char* name;
    mode_t umask;
    mode_t mode;
};

const UmaskCase kUmasks[] = {
    {"Umask022", 022, 0644},
    {"Umask002", 002, 0664},
    {"Umask077", 077, 0600},
};

void PrintTo(const UmaskCase& c, std::ostream* os) { *os << c.name; }

class SaveUmaskTest : public TempDirTest, public ::testing::WithParamInterface<UmaskCase> {};

// A new list is made as any new file of the user is: the umask decides,
// with and without /proc (a nameless temporary or a named one).
TEST_P(SaveUmaskTest, ANewListGetsTheModeTheUmaskGives) {
    for (const bool hidden : {false, true}) {
        const fs::path path = dir_ / (hidden ? "named.fff" : "nameless.fff");
        table::HideProcForTest(hidden);
        const mode_t old = ::umask(GetParam().umask);
        const std::string error = [&] {
            try {
                table::SaveFilmFile(path.string(), NewList());
            } catch (const table::SaveError& e) {
                return std::string(e.what());
            }
            return std::string();
        }();
        ::umask(old);
        table::HideProcForTest(false);
        ASSERT_EQ(error, "");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, GetParam().mode) << path << " " << std::oct << st.st_mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, SaveUmaskTest, ::testing::ValuesIn(kUmasks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A second view of the folder ----

// One copy of the program saves through a FUSE view of the folder (bindfs),
// another directly while the first is about to rename: the view's lock is
// not seen on the real folder, so the direct save's clean-up must not take
// the view's temporary for a dead save's. Both saves then end whole, one
// after the other, or the view's refuses the name the other put there.
// (Which of the two is last the view cannot tell: it sees the name through
// the view's cache.)
TEST_F(SaveRecordTest, ASecondViewWhoseLockIsUnseenKeepsItsTemporary) {
    const fs::path real = dir_ / "real";
    const fs::path view = dir_ / "view";
    fs::create_directory(real);
    fs::create_directory(view);
    testsupport::TestMount mount = testsupport::TestMount::Fuse(real.string(), view.string());
    if (!mount.Ok()) GTEST_SKIP() << mount.Why();
    WriteBytes(real / "films.fff", kOldBytes);
    FilmTable direct = NewList();
    direct.SetCells(1, 1, "direct");
    bool tempThere = false;
    std::string directError = "not run";
    table::HideProcForTest(true);  // a named temporary through the view
    table::SetLockWaitForTest(200);
    table::SetBeforeRenameHookForTest([&] {
        table::SetBeforeRenameHookForTest({});
        try {
            table::SaveFilmFile((real / "films.fff").string(), direct);
            directError.clear();
        } catch (const table::SaveError& e) {
            directError = e.what();
        }
        for (const std::string& name : Entries(real)) {
            tempThere = tempThere || name.rfind(".films.fff.filmbase-save-", 0) == 0;
        }
    });
    std::string viewError;
    try {
        table::SaveFilmFile((view / "films.fff").string(), NewList());
    } catch (const table::SaveError& e) {
        viewError = e.what();
    }
    table::SetBeforeRenameHookForTest({});
    table::SetLockWaitForTest(-1);
    table::HideProcForTest(false);
    if (directError.find("another program is saving it") != std::string::npos) {
        GTEST_SKIP() << "this view passes its locks on to the real folder";
    }
    EXPECT_EQ(directError, "");
    EXPECT_TRUE(tempThere) << "the direct save removed the view's live temporary";
    const std::string replaced =
        "cannot save " + (view / "films.fff").string() + ": the file was replaced meanwhile";
    EXPECT_TRUE(viewError.empty() || viewError == replaced) << viewError;
    const std::string now = ReadBytes(real / "films.fff");
    EXPECT_TRUE(now == table::FilmFileBytes(direct) || (viewError.empty() && now == kNewBytes))
        << "neither save's whole list is at the name";
    // FUSE keeps a replaced file that is still open (the view's old list,
    // closed a moment later) as .fuse_hidden*: its own, not a save's.
    std::set<std::string> left = Entries(real);
    std::erase_if(left, [](const std::string& n) { return n.rfind(".fuse_hidden", 0) == 0; });
    EXPECT_EQ(left, std::set<std::string>{"films.fff"});
}

// ---- Kept copies of the old list ----

// Saves a longer list in place over `path` with no room for any write, so
// that the old list cannot be put back: the kept copy's path, or why not.
std::string DamagingSave(const fs::path& path) {
    table::FailFileWritesFromForTest(1, ENOSPC);
    std::string result = "saved";
    try {
        table::SaveFilmFile(path.string(), ListOf('n', 600));
    } catch (const table::SaveDamaged& e) {
        result = e.CopyPath();
    } catch (const table::SaveError& e) {
        result = std::string("not damaged: ") + e.what();
    }
    table::FailNthFileWriteForTest(0);
    return result;
}

class KeptCopyTest : public TempDirTest {
  protected:
    void TearDown() override {
        table::FailNthFileWriteForTest(0);
        table::SetBeforeRenameHookForTest({});
        ::chmod(dir_.c_str(), 0700);
        TempDirTest::TearDown();
    }
};

// While a save in place runs, its copy of the old list is on disk; a load
// of the list meanwhile must not announce it as a copy kept by a failed
// save.
TEST_F(KeptCopyTest, ALiveSavesOwnCopyIsNotAnnounced) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    fs::create_hard_link(path, dir_ / "other.fff");
    bool copyThere = false;
    std::vector<std::string> announced;
    table::SetBeforeRenameHookForTest([&] {
        for (const std::string& name : Entries(dir_)) {
            copyThere = copyThere || name.rfind(".films.fff.filmbase-old-", 0) == 0;
        }
        announced = table::LeftoverCopiesOf(path.string());
    });
    ASSERT_NO_THROW(table::SaveFilmFile(path.string(), NewList()));
    ASSERT_TRUE(copyThere) << "the save in place made no copy beside the list";
    EXPECT_TRUE(announced.empty()) << announced.front();
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{"films.fff", "other.fff"}));
}

// The copy left by a failed save is as readable as the list was, no more:
// its group and mode bits (a shared group folder's list stays the group's).
TEST_F(KeptCopyTest, ACopyHasTheListsGroupAndMode) {
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, table::FilmFileBytes(ListOf('o', 300)));
    fs::create_hard_link(path, dir_ / "other.fff");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 0, 4360), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat list {};
    ASSERT_EQ(::stat(path.c_str(), &list), 0);
    const std::string copy = DamagingSave(path);
    ASSERT_EQ(copy.rfind(dir_.string() + "/", 0), 0u) << copy;
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_gid, list.st_gid);
}

// Where the list's group is one its user is not in, the copy cannot have
// it, and the user's own group is not the list's readers: the copy is
// opened to no group.
TEST_F(KeptCopyTest, ACopyDeniedTheListsGroupOpensToNoOtherGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a list a group its user is not in";
    constexpr uid_t kUser = 4273;
    constexpr gid_t kTeam = 4361;
    const fs::path folder = dir_ / "lists";
    fs::create_directory(folder);
    const fs::path path = folder / "films.fff";
    WriteBytes(path, table::FilmFileBytes(ListOf('o', 300)));
    fs::create_hard_link(path, folder / "other.fff");
    ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chown(path.c_str(), kUser, kTeam), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const auto result =
        testsupport::RunAsUser({kUser, kUser, {}}, [&] { return DamagingSave(path); });
    if (!result.ran) GTEST_SKIP() << result.failure;
    const std::string copy = result.reply;
    ASSERT_EQ(copy.rfind(folder.string() + "/", 0), 0u) << copy;
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_uid, kUser);
}

// A copy another user made beside the list, named as ours, is not the
// user's copy and is not announced.
TEST_F(KeptCopyTest, AStrangersPlantedCopyIsNotAnnounced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    const fs::path path = dir_ / "films.fff";
    WriteBytes(path, kOldBytes);
    const fs::path planted = dir_ / ".films.fff.filmbase-old-abcdef";
    WriteBytes(planted, "a stranger's words");
    ASSERT_EQ(::chown(planted.c_str(), 4271, 4271), 0);
    EXPECT_TRUE(table::LeftoverCopiesOf(path.string()).empty());
    ASSERT_EQ(::chown(planted.c_str(), 0, 0), 0);
    EXPECT_EQ(table::LeftoverCopiesOf(path.string()), std::vector<std::string>{planted.string()})
        << "the user's own copy is announced";
}

// A folder the user may not write keeps the copy in the user's state
// folder, named for the list's device and inode and for its path: after a
// remount (here: the list put back as a new file) it is found by the path.
TEST_F(KeptCopyTest, APrivateCopyIsFoundByTheListsPathAfterItsInodeChanged) {
    const fs::path folder = dir_ / "lists";
    const fs::path state = dir_ / "state";
    fs::create_directory(folder);
    fs::create_directory(state);
    const fs::path path = folder / "films.fff";
    const std::string old = table::FilmFileBytes(ListOf('o', 300));
    WriteBytes(path, old);
    fs::create_hard_link(path, folder / "other.fff");
    constexpr uid_t kUser = 4272;
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const fs::path& p : {folder, state, path})
            ASSERT_EQ(::chown(p.c_str(), kUser, kUser), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const char* before = std::getenv("XDG_STATE_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const auto asUser = [&](const std::function<std::string()>& work) {
        if (!root) return testsupport::AsUserResult{true, work(), ""};
        return testsupport::RunAsUser({kUser, kUser, {}}, work);
    };
    const auto failed = asUser([&] { return DamagingSave(path); });
    // Put back as a new file, as a restore from a backup or a remount would.
    ::chmod(folder.c_str(), 0755);
    WriteBytes(folder / "fresh", ReadBytes(path));
    fs::rename(folder / "fresh", path);
    const auto listed = asUser([&] {
        std::string all;
        for (const std::string& c : table::LeftoverCopiesOf(path.string())) all += c + "\n";
        return all;
    });
    if (before) {
        ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
    if (!failed.ran) GTEST_SKIP() << failed.failure;
    ASSERT_EQ(failed.reply.rfind((state / "filmbase/copies/").string(), 0), 0u) << failed.reply;
    EXPECT_EQ(ReadBytes(failed.reply), old);
    EXPECT_EQ(listed.reply, failed.reply + "\n");
}

// Another user who makes the folder of copies in /var/tmp first neither
// stops the road in place nor gets the user's copy: the user's own folder
// beside it takes the copy, and the copy is found there again.
TEST_F(KeptCopyTest, AStrangersFolderOfCopiesIsPassedBy) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t kUser = 4273;
    constexpr uid_t kStranger = 4274;
    const std::string taken = "/var/tmp/filmbase-copies-" + std::to_string(kUser);
    const auto clean = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/var/tmp", ec)) {
            if (e.path().string().rfind(taken, 0) == 0) fs::remove_all(e.path(), ec);
        }
    };
    clean();
    ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0) << std::strerror(errno);
    ASSERT_EQ(::chown(taken.c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
    const fs::path folder = dir_ / "lists";
    fs::create_directory(folder);
    const fs::path path = folder / "films.fff";
    const std::string old = table::FilmFileBytes(ListOf('o', 300));
    WriteBytes(path, old);
    fs::create_hard_link(path, folder / "other.fff");
    for (const fs::path& p : {folder, path}) ASSERT_EQ(::chown(p.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const auto result = testsupport::RunAsUser({kUser, kUser, {}}, [&] {
        // No home to keep a copy in: only the shared temporary folder.
        ::setenv("HOME", "/nonexistent", 1);
        ::unsetenv("XDG_STATE_HOME");
        const std::string copy = DamagingSave(path);
        const auto listed = table::LeftoverCopiesOf(path.string());
        if (listed != std::vector<std::string>{copy}) return "listed otherwise: " + copy;
        return copy;
    });
    const std::string copy = result.reply;
    const std::string bytes = result.ran && copy.rfind(taken + "-", 0) == 0 ? ReadBytes(copy) : "";
    clean();
    if (!result.ran) GTEST_SKIP() << result.failure;
    EXPECT_EQ(copy.rfind(taken + "-", 0), 0u) << copy;
    EXPECT_EQ(bytes, old);
}

}  // namespace

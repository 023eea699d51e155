// What a save must never do to the file it writes: follow a planted link,
// turn a special file into a list, give the file another identity (links,
// owner, group, mode bits, ACLs, attributes, its very name), or leave it
// harmed or a temporary file behind when it fails, on either of its roads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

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
using table::FilmTable;
using tabletest::Entries;
using tabletest::ReadBytes;
using tabletest::TempDirTest;
using tabletest::WriteBytes;
using testsupport::UserIds;

using tabletest::kOldBytes;

// Made-up ids, no accounts needed: owner A, another user B, an attacker C and
// a group A and B share.
constexpr uid_t kUserA = 4242;
constexpr uid_t kUserB = 4243;
constexpr uid_t kUserC = 4244;
constexpr gid_t kShared = 4300;

FilmTable NewList() {
    FilmTable t;
    t.Initialise();
    t.AddRow();
    t.SetCells(1, 1, "\xD1\xEE\xEB\xFF\xF0\xE8\xF1");
    t.SetCells(3, 1, "1972");
    t.SetCells(1, 2, "Stalker");
    return t;
}

// A list of `rows` rows of `fieldBytes` bytes: more than one write piece
// when over a megabyte.
FilmTable BigList(std::size_t fieldBytes, int rows) {
    FilmTable t;
    t.Initialise();
    for (int r = 2; r <= rows; ++r) t.AddRow();
    for (int r = 1; r <= rows; ++r) t.SetCells(2, r, std::string(fieldBytes, 'a' + r % 26));
    return t;
}

// "" after a save, else the SaveError's text.
std::string Save(const std::string& path, const FilmTable& t) {
    try {
        table::SaveFilmFile(path, t);
    } catch (const table::SaveError& e) {
        return e.what();
    }
    return "";
}

struct stat Lstat(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) st.st_ino = 0;
    return st;
}

// Everything a save could change in a folder: names, kinds, inodes, devices,
// link targets and the bytes of regular files.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& name : Entries(dir)) {
        const struct stat st = Lstat(dir / name);
        std::string what = std::to_string(st.st_mode) + "/" + std::to_string(st.st_ino) + "/" +
                           std::to_string(st.st_rdev) + "/" + std::to_string(st.st_nlink);
        if (S_ISLNK(st.st_mode)) what += "->" + fs::read_symlink(dir / name).string();
        if (S_ISREG(st.st_mode)) what += ":" + ReadBytes(dir / name);
        out[name] = what;
    }
    return out;
}

std::optional<std::string> Attr(const fs::path& p, const char* name) {
    char buf[4096];
    const ssize_t n = ::getxattr(p.c_str(), name, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

bool HaveSetfacl() { return std::system("command -v setfacl >/dev/null 2>&1") == 0; }

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Sets a /proc/sys value for the guard's lifetime.
class SysctlGuard {
  public:
    SysctlGuard(std::string file, const std::string& value) : file_(std::move(file)) {
        std::ifstream in(file_);
        ok_ = static_cast<bool>(std::getline(in, saved_));
        ok_ = ok_ && Write(value);
    }
    ~SysctlGuard() {
        if (ok_) Write(saved_);
    }
    SysctlGuard(const SysctlGuard&) = delete;
    SysctlGuard& operator=(const SysctlGuard&) = delete;
    bool Ok() const { return ok_; }

  private:
    bool Write(const std::string& value) {
        std::ofstream out(file_);
        out << value << "\n";
        out.flush();
        return out.good();
    }
    std::string file_;
    std::string saved_;
    bool ok_ = false;
};

// Makes a folder immutable for the guard's lifetime: nobody, root included,
// can then create, rename or remove a file in it, while the files already
// there stay writable.
class ImmutableFolderGuard {
  public:
    explicit ImmutableFolderGuard(const fs::path& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
        int set = flags_ | FS_IMMUTABLE_FL;
        ok_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &set) == 0;
    }
    ~ImmutableFolderGuard() {
        if (ok_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) ::close(fd_);
    }
    ImmutableFolderGuard(const ImmutableFolderGuard&) = delete;
    ImmutableFolderGuard& operator=(const ImmutableFolderGuard&) = delete;
    bool Ok() const { return ok_; }

  private:
    int fd_;
    int flags_ = 0;
    bool ok_ = false;
};

// ---- Files that are not lists are refused and left alone ----

struct RefusedCase {
    const char* name;
    // Makes the thing in `dir` and returns its name there; sets `skip` when
    // it cannot be made here.
    std::function<std::string(const fs::path& dir, std::string& skip)> make;
    // The SaveError's text around the path.
    const char* before;
    const char* after;
};

const RefusedCase kRefused[] = {
    {"Fifo",
     [](const fs::path& dir, std::string&) {
         EXPECT_EQ(::mkfifo((dir / "pipe.fff").c_str(), 0666), 0);
         return std::string("pipe.fff");
     },
     "cannot save ", ": not a regular file"},
    {"DeviceNode",
     [](const fs::path& dir, std::string& skip) {
         if (::mknod((dir / "null.fff").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
             skip = std::string("cannot make a device node here: ") + std::strerror(errno);
         }
         return std::string("null.fff");
     },
     "cannot save ", ": not a regular file"},
    {"LinkToDeviceNode",
     [](const fs::path& dir, std::string& skip) {
         // A node of our own, not /dev/null, so that a broken save harms nothing.
         if (::mknod((dir / "node").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
             skip = std::string("cannot make a device node here: ") + std::strerror(errno);
         }
         fs::create_symlink("node", dir / "dev.fff");
         return std::string("dev.fff");
     },
     "cannot save ", ": not a regular file"},
    {"Socket",
     [](const fs::path& dir, std::string& skip) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         const std::string p = (dir / "sock.fff").string();
         if (p.size() >= sizeof addr.sun_path) {
             skip = "the folder's path is too long for a socket";
         } else {
             std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
             EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         }
         ::close(s);
         return std::string("sock.fff");
     },
     "cannot open ", ": No such device or address"},
    {"LinkLoop",
     [](const fs::path& dir, std::string&) {
         fs::create_symlink("l2.fff", dir / "l1.fff");
         fs::create_symlink("l1.fff", dir / "l2.fff");
         return std::string("l1.fff");
     },
     "cannot open ", ": Too many levels of symbolic links"},
    {"LinkToMissingFile",
     [](const fs::path& dir, std::string&) {
         fs::create_symlink("gone.fff", dir / "link.fff");
         return std::string("link.fff");
     },
     "cannot save ", ": a link to a missing file"},
    {"Folder",
     [](const fs::path& dir, std::string&) {
         fs::create_directory(dir / "films.fff");
         return std::string("films.fff");
     },
     "cannot open ", ": Is a directory"},
};

class SaveRefusesTest : public TempDirTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SaveRefusesTest, WithASaveErrorAndLeavesItAsItWas) {
    std::string skip;
    const std::string name = GetParam().make(dir_, skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const auto before = Snapshot(dir_);
    const std::string path = PathOf(name);
    EXPECT_EQ(Save(path, NewList()), GetParam().before + path + GetParam().after);
    EXPECT_EQ(Snapshot(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SaveRefusesTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Saving as another user ----

// Saves in a child running as `ids`: "" after a save, else the error's text.
// Sets `skip` when the ids cannot be taken here.
std::string SaveAs(const UserIds& ids, const std::string& path, std::string& skip) {
    if (::geteuid() != 0) {
        skip = "needs root to act as other users";
        return "";
    }
    const auto result = testsupport::RunAsUser(ids, [&] { return Save(path, NewList()); });
    if (!result.ran) skip = result.failure;
    return result.reply;
}

// The kernel's fs.protected_symlinks setting during the test.
class SaveLinkTest : public TempDirTest, public ::testing::WithParamInterface<const char*> {};

// User C plants a link in a shared sticky folder to a file of user A; A
// saving through it must be refused as a plain open is when the kernel
// protects such links, whether or not it is told to.
TEST_P(SaveLinkTest, PlantedInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as three users and set the sysctl";
    SysctlGuard protect("/proc/sys/fs/protected_symlinks", GetParam());
    if (!protect.Ok()) GTEST_SKIP() << "cannot set fs.protected_symlinks here";
    const fs::path shared = dir_ / "shared";
    const fs::path home = dir_ / "home-a";
    fs::create_directory(shared);
    fs::create_directory(home);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(home.c_str(), kUserA, kUserA), 0);
    const fs::path victim = home / "important.fff";
    WriteBytes(victim, kOldBytes);
    ASSERT_EQ(::chown(victim.c_str(), kUserA, kUserA), 0);
    const fs::path link = shared / "films.fff";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), kUserC, kUserC), 0);

    std::string skip;
    const std::string error = SaveAs({kUserA, kUserA, {}}, link.string(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(error, "cannot save " + link.string() +
                         ": the name is now a link another user made, to " + victim.string() +
                         "; it is not followed");
    EXPECT_EQ(ReadBytes(victim), kOldBytes);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(Entries(shared), std::set<std::string>{"films.fff"});
    EXPECT_EQ(Entries(home), std::set<std::string>{"important.fff"});
}

INSTANTIATE_TEST_SUITE_P(ProtectedSymlinks, SaveLinkTest, ::testing::Values("1", "0"),
                         [](const auto& info) {
                             return std::string(info.param) == "1" ? "KernelProtects"
                                                                   : "KernelDoesNot";
                         });

// ---- The file keeps what it is ----

// What one case works on.
struct Scene {
    fs::path dir;                     // the test's folder
    fs::path path;                    // saved to
    fs::path other;                   // a second name or a second file, where the case has one
    struct stat before;               // of `path` before the save
    std::optional<std::string> attr;  // an attribute's value before the save
    std::optional<UserIds> as;        // the saver, when not this process
    bool bindOther = false;           // `other` is bound onto `path` for the save
    bool immutableFolder = false;     // the folder is made immutable for the save
    std::string skip;                 // why the case cannot run here
};

struct KeepCase {
    const char* name;
    std::function<void(Scene&)> setup;  // makes the old file at s.path
    std::function<void(const Scene&)> check;
};

const std::string kNewBytes = table::FilmFileBytes(NewList());

// Sets the case's skip when this process is not root, so that a case that
// gives files away stops before it touches anything.
bool NotRoot(Scene& s, const char* why) {
    if (::geteuid() == 0) return false;
    s.skip = why;
    return true;
}

void MakeOld(Scene& s, const fs::path& p) {
    WriteBytes(p, kOldBytes);
    s.path = p;
}

std::string LongName(std::size_t bytes) {
    std::string name(bytes - 4, 'n');
    return name + ".fff";
}

const KeepCase kKeep[] = {
    {"HardLink",
     [](Scene& s) {
         MakeOld(s, s.dir / "films.fff");
         s.other = s.dir / "second-name.fff";
         fs::create_hard_link(s.path, s.other);
     },
     [](const Scene& s) {
         EXPECT_EQ(ReadBytes(s.other), kNewBytes) << "the other name kept the old list";
         EXPECT_EQ(Lstat(s.path).st_ino, Lstat(s.other).st_ino);
         EXPECT_EQ(Lstat(s.path).st_nlink, 2u);
     }},
    {"OwnerAndGroupWhenRootSaves",
     [](Scene& s) {
         if (NotRoot(s, "needs root to give a file away")) return;
         MakeOld(s, s.dir / "films.fff");
         EXPECT_EQ(::chown(s.path.c_str(), kUserA, kShared), 0);
         EXPECT_EQ(::chmod(s.path.c_str(), 0640), 0);
     },
     [](const Scene& s) {
         const struct stat st = Lstat(s.path);
         EXPECT_EQ(st.st_uid, kUserA);
         EXPECT_EQ(st.st_gid, kShared);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
     }},
    {"OwnerAndGroupWhenAGroupMemberSaves",
     [](Scene& s) {
         if (NotRoot(s, "needs root to give a file away and save as its group")) return;
         const fs::path folder = s.dir / "group";
         fs::create_directory(folder);
         EXPECT_EQ(::chmod(folder.c_str(), 0777), 0);
         MakeOld(s, folder / "films.fff");
         EXPECT_EQ(::chown(s.path.c_str(), kUserA, kShared), 0);
         EXPECT_EQ(::chmod(s.path.c_str(), 0664), 0);
         s.as = UserIds{kUserB, kUserB, {kShared}};
     },
     [](const Scene& s) {
         const struct stat st = Lstat(s.path);
         EXPECT_EQ(st.st_uid, kUserA) << "the owner lost the file";
         EXPECT_EQ(st.st_gid, kShared) << "the group lost the file";
         EXPECT_EQ(st.st_mode & 07777, 0664u);
         EXPECT_EQ(Entries(s.path.parent_path()), std::set<std::string>{"films.fff"});
     }},
    {"SetgidSetuidAndStickyBits",
     [](Scene& s) {
         MakeOld(s, s.dir / "films.fff");
         EXPECT_EQ(::chmod(s.path.c_str(), 07755), 0);
     },
     [](const Scene& s) { EXPECT_EQ(Lstat(s.path).st_mode & 07777, 07755u); }},
    {"ExtendedAttribute",
     [](Scene& s) {
         MakeOld(s, s.dir / "films.fff");
         if (::setxattr(s.path.c_str(), "user.test", "kept", 4, 0) != 0) {
             s.skip =
                 std::string("the file system has no user attributes: ") + std::strerror(errno);
         }
     },
     [](const Scene& s) { EXPECT_EQ(Attr(s.path, "user.test"), std::string("kept")); }},
    {"Acl",
     [](Scene& s) {
         MakeOld(s, s.dir / "films.fff");
         if (!HaveSetfacl()) {
             s.skip = "setfacl is not installed (the acl package; scripts/setup.sh test)";
         } else if (!Run("setfacl -m u:4242:rw- '" + s.path.string() + "' 2>/dev/null")) {
             s.skip = "the file system has no ACLs";
         }
         s.attr = Attr(s.path, "system.posix_acl_access");
         if (s.skip.empty() && !s.attr) s.skip = "the ACL is not an attribute here";
     },
     [](const Scene& s) {
         EXPECT_EQ(Attr(s.path, "system.posix_acl_access"), s.attr) << "the ACL changed";
     }},
    {"NoAclGainedFromTheFolder",
     [](Scene& s) {
         MakeOld(s, s.dir / "films.fff");
         if (!HaveSetfacl()) {
             s.skip = "setfacl is not installed (the acl package; scripts/setup.sh test)";
         } else if (!Run("setfacl -d -m u:4243:r-- '" + s.dir.string() + "' 2>/dev/null")) {
             s.skip = "the file system has no ACLs";
         }
     },
     [](const Scene& s) {
         EXPECT_EQ(Attr(s.path, "system.posix_acl_access"), std::nullopt)
             << "the file took its folder's default ACL";
         EXPECT_EQ(Lstat(s.path).st_mode & 07777, s.before.st_mode & 07777);
     }},
    {"WritableFileInAFolderNotWritable",
     [](Scene& s) {
         if (NotRoot(s, "needs root to give a file and its folder away")) return;
         const fs::path folder = s.dir / "read-only";
         fs::create_directory(folder);
         MakeOld(s, folder / "films.fff");
         EXPECT_EQ(::chown(s.path.c_str(), kUserA, kUserA), 0);
         EXPECT_EQ(::chown(folder.c_str(), kUserA, kUserA), 0);
         EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
         s.as = UserIds{kUserA, kUserA, {}};
     },
     [](const Scene& s) {
         EXPECT_EQ(Entries(s.path.parent_path()), std::set<std::string>{"films.fff"});
         EXPECT_EQ(Lstat(s.path).st_uid, kUserA);
     }},
    {"AnotherUsersOpenFileInAStickyFolder",
     [](Scene& s) {
         if (NotRoot(s, "needs root to give a file away and save as another user")) return;
         const fs::path folder = s.dir / "shared";
         fs::create_directory(folder);
         EXPECT_EQ(::chmod(folder.c_str(), 01777), 0);
         MakeOld(s, folder / "films.fff");
         EXPECT_EQ(::chown(s.path.c_str(), kUserA, kUserA), 0);
         EXPECT_EQ(::chmod(s.path.c_str(), 0666), 0);
         s.as = UserIds{kUserB, kUserB, {}};
     },
     [](const Scene& s) {
         EXPECT_EQ(Lstat(s.path).st_uid, kUserA);
         EXPECT_EQ(Entries(s.path.parent_path()), std::set<std::string>{"films.fff"});
     }},
    {"FolderRefusingNewFiles",
     [](Scene& s) {
         MakeOld(s, s.dir / "films.fff");
         s.immutableFolder = true;
     },
     [](const Scene& s) { EXPECT_EQ(Entries(s.dir), std::set<std::string>{"films.fff"}); }},
    // A temporary beside a long name has a shortened name of its own, so the
    // list is still replaced whole: a new inode.
    {"Name252Bytes", [](Scene& s) { MakeOld(s, s.dir / LongName(252)); },
     [](const Scene& s) {
         EXPECT_EQ(Entries(s.dir), std::set<std::string>{LongName(252)});
         EXPECT_NE(Lstat(s.path).st_ino, s.before.st_ino) << "written in place";
     }},
    {"Name255Bytes", [](Scene& s) { MakeOld(s, s.dir / LongName(255)); },
     [](const Scene& s) {
         EXPECT_EQ(Entries(s.dir), std::set<std::string>{LongName(255)});
         EXPECT_NE(Lstat(s.path).st_ino, s.before.st_ino) << "written in place";
     }},
    {"Windows1251Name",
     [](Scene& s) {
         // "Мои фильмы.fff" and "Мои фильмы.ffа" in Windows-1251: not UTF-8,
         // the same length.
         MakeOld(s, s.dir / "\xCC\xEE\xE8 \xF4\xE8\xEB\xFC\xEC\xFB.fff");
         s.other = s.dir / "\xCC\xEE\xE8 \xF4\xE8\xEB\xFC\xEC\xFB.ff\xE0";
         WriteBytes(s.other, "other");
     },
     [](const Scene& s) {
         EXPECT_EQ(Entries(s.dir), (std::set<std::string>{s.path.filename().string(),
                                                          s.other.filename().string()}));
         EXPECT_EQ(ReadBytes(s.other), "other");
     }},
    {"BindMountedFile",
     [](Scene& s) {
         if (NotRoot(s, "needs root to bind-mount")) return;
         MakeOld(s, s.dir / "films.fff");
         s.other = s.dir / "real.fff";
         WriteBytes(s.other, kOldBytes);
         s.bindOther = true;
     },
     [](const Scene& s) {
         EXPECT_EQ(ReadBytes(s.other), kNewBytes) << "the bound file kept the old list";
         EXPECT_EQ(Entries(s.dir), (std::set<std::string>{"films.fff", "real.fff"}));
     }},
};

class SaveKeepsTest : public TempDirTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(SaveKeepsTest, TheFileWhatItIsWithTheNewList) {
    Scene s;
    s.dir = dir_;
    GetParam().setup(s);
    if (!s.skip.empty()) GTEST_SKIP() << s.skip;
    s.before = Lstat(s.path);

    std::optional<testsupport::TestMount> bound;
    if (s.bindOther) {
        bound.emplace(testsupport::TestMount::Bind(s.other.string(), s.path.string()));
        if (!bound->Ok()) GTEST_SKIP() << bound->Why();
    }
    std::string error;
    if (s.as) {
        std::string skip;
        error = SaveAs(*s.as, s.path.string(), skip);
        if (!skip.empty()) GTEST_SKIP() << skip;
    } else if (s.immutableFolder) {
        ImmutableFolderGuard immutable(dir_);
        if (!immutable.Ok()) {
            GTEST_SKIP() << "cannot make the folder immutable here (needs CAP_LINUX_IMMUTABLE "
                            "and a file system with the flag)";
        }
        error = Save(s.path.string(), NewList());
    } else {
        error = Save(s.path.string(), NewList());
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadBytes(s.path), kNewBytes);
    GetParam().check(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveKeepsTest, ::testing::ValuesIn(kKeep),
                         [](const auto& info) { return std::string(info.param.name); });

using SaveNameTest = TempDirTest;

TEST_F(SaveNameTest, NewWindows1251NamesAreMadeExactlySoAndApart) {
    const std::string a = "\xCC\xEE\xE8 \xF4\xE8\xEB\xFC\xEC\xFB.fff";
    const std::string b = "\xD2\xE2\xEE\xE8 \xF4\xE8\xEB\xFC\xEC\xFB.fff";
    const std::string c = "\xD2\xE2\xEE\xE9 \xF4\xE8\xEB\xFC\xEC\xFB.fff";  // as long as b
    FilmTable other = NewList();
    other.SetCells(1, 1, "other");
    EXPECT_EQ(Save(PathOf(a), NewList()), "");
    EXPECT_EQ(Save(PathOf(b), NewList()), "");
    EXPECT_EQ(Save(PathOf(c), other), "");
    EXPECT_EQ(Entries(dir_), (std::set<std::string>{a, b, c}));
    EXPECT_EQ(ReadBytes(dir_ / a), kNewBytes);
    EXPECT_EQ(ReadBytes(dir_ / b), kNewBytes);
    EXPECT_EQ(ReadBytes(dir_ / c), table::FilmFileBytes(other));
}

// Makes `path` look as if nobody had written it for an hour.
void AgeByAnHour(const fs::path& path) {
    struct timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(SaveNameTest, LeftoversOfThisListGoAndNothingElse) {
    const std::string path = PathOf("films.fff");
    WriteBytes(path, kOldBytes);
    const std::set<std::string> others = {
        ".other.fff.filmbase-save-Ab12Cd",    // another list's
        "films.fff.filmbase-save-Ab12Cd",     // not a hidden name
        ".films.fff.filmbase-save-Ab12",      // not six letters
        ".films.fff.filmbase-save-Ab12C!",    // not letters
        ".films.fff.filmbase-save-abc1234",   // seven
        ".films.fff.filmbase-save-backup01",  // a user's own backup
        ".films.fff.filmbase-save-Fresh0",    // a live save's through another view
    };
    for (const std::string& name : others) {
        WriteBytes(dir_ / name, "x");
        if (name != ".films.fff.filmbase-save-Fresh0") AgeByAnHour(dir_ / name);
    }
    for (const char* name :
         {".films.fff.filmbase-save-Ab12Cd", ".films.fff.filmbase-save-zzzzzz"}) {
        WriteBytes(dir_ / name, "killed save");
        AgeByAnHour(dir_ / name);
    }
    EXPECT_EQ(Save(path, NewList()), "");
    std::set<std::string> expected = others;
    expected.insert("films.fff");
    EXPECT_EQ(Entries(dir_), expected);
    EXPECT_EQ(ReadBytes(path), kNewBytes);
}

// ---- Failures on both roads leave the old list and nothing else ----

enum class Road { kRename, kInPlace };
enum class Fault { kDiskFull, kFirstWrite, kLaterWrite, kFileSizeLimit };

struct FailCase {
    Road road;
    Fault fault;
};

std::string CaseName(const FailCase& c) {
    static const char* roads[] = {"Rename", "InPlace"};
    static const char* faults[] = {"DiskFull", "FirstWriteFails", "LaterWriteFails",
                                   "FileSizeLimit"};
    return std::string(roads[static_cast<int>(c.road)]) + faults[static_cast<int>(c.fault)];
}

class SaveFailsTest : public TempDirTest, public ::testing::WithParamInterface<FailCase> {
  protected:
    void TearDown() override {
        table::FailNthFileWriteForTest(0);
        TempDirTest::TearDown();
    }
};

TEST_P(SaveFailsTest, KeepsTheOldListAndLeavesNoTemporary) {
    const FailCase c = GetParam();
    fs::path folder = dir_;
    std::optional<testsupport::TestMount> small;
    if (c.fault == Fault::kDiskFull) {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
        folder = dir_ / "small";
        fs::create_directory(folder);
        small.emplace(testsupport::TestMount::Tmpfs(folder.string(), 256 * 1024));
        if (!small->Ok()) GTEST_SKIP() << small->Why();
    }
    const fs::path path = folder / "films.fff";
    // Old lists of a few pages, so that the in-place road has blocks to
    // write back into on a full disk.
    std::string old;
    for (int i = 0; old.size() < 16 * 1024; ++i) old += kOldBytes;
    WriteBytes(path, old);
    if (c.road == Road::kInPlace) fs::create_hard_link(path, folder / "second-name.fff");
    const auto before = Snapshot(folder);

    // 2 MB in two rows: two write pieces, past the tmpfs and the size limit.
    const FilmTable big = BigList(1024 * 1024, 2);
    std::string error;
    std::string expected;
    if (c.fault == Fault::kFileSizeLimit) {
        struct sigaction ignore {};
        struct sigaction saved {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit savedLimit = limit;
        limit.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        error = Save(path.string(), big);
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        sigaction(SIGXFSZ, &saved, nullptr);
        expected = "cannot write " + path.string() + ": File too large";
    } else {
        if (c.fault == Fault::kFirstWrite) table::FailNthFileWriteForTest(1);
        if (c.fault == Fault::kLaterWrite) table::FailNthFileWriteForTest(2);
        error = Save(path.string(), big);
        expected = "cannot write " + path.string() + ": " +
                   (c.fault == Fault::kDiskFull ? "No space left on device" : "Input/output error");
    }
    EXPECT_EQ(error, expected);
    EXPECT_EQ(Snapshot(folder), before) << "the old list or its folder changed";
    EXPECT_TRUE(ReadBytes(path) == old);
}

std::vector<FailCase> AllFailCases() {
    std::vector<FailCase> all;
    for (Road r : {Road::kRename, Road::kInPlace}) {
        for (Fault f :
             {Fault::kDiskFull, Fault::kFirstWrite, Fault::kLaterWrite, Fault::kFileSizeLimit}) {
            all.push_back({r, f});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Roads, SaveFailsTest, ::testing::ValuesIn(AllFailCases()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace

// Replacing a file's content. Which road a save takes, and why:
//
// - The name is looked up by hand from its folder, which is opened once: the
//   last part is opened without following a link (O_NOFOLLOW), and a link
//   there is read and followed one step at a time, each step relative to
//   the folder it lies in. So a link a stranger planted in a shared sticky
//   folder is refused whatever the kernel's own setting, nothing needs /proc,
//   and no path is too long. A FIFO, device, socket, folder or link loop is
//   refused and never touched.
// - The file found is locked for the whole save (an OFD lock, flock where
//   there is none), so that two saves take turns; a save that waited checks
//   that the name still leads to the file it locked. A list that knows the
//   file it came from is checked against it here, after the lock, and
//   nothing is written when the name leads elsewhere or someone wrote to it.
// - A missing file is written under a temporary name (or none) and put in
//   place only when complete, never over anything that appeared meanwhile.
// - Replace by rename, when the file keeps what it is that way: the new
//   content goes to a temporary file in the real file's folder, which gets
//   the old file's owner, group, mode bits (setuid, setgid, sticky too),
//   ACLs, extended attributes and inode flags, is synced, renamed over it
//   relative to the folder's descriptor, and the folder is synced. A kill or
//   power cut at any moment leaves either the old or the new content.
// - Write in place, when a rename would make another file of it or cannot be
//   done: hard links (the other names would keep the old list), an owner or
//   group we may not give the new file, attributes, flags or mode bits we
//   cannot set, a folder we may not write, a name too long for a temporary
//   beside it (a long name gets a shortened temporary name first, so only a
//   file system with short names ends here), a file that is a mount point or
//   on another file system than its folder. Room for the new length is
//   reserved first, so that a full disk fails before anything is overwritten;
//   then a whole copy of the old content is written and synced (beside the
//   file, or in the user's own state folder when that folder may not be
//   written) before the first byte of the file changes, and removed only
//   once the new content is synced. On a failure the old content is put back
//   from memory; when even that fails the copy stays, and the next open of
//   the name points to it.
// - Named temporaries are locked while written, so that the clean-up of a
//   killed save's leftovers never takes the temporary of a live one.
#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace table {
namespace {

// Writes left until the test fault; 0: no fault.
int writesUntilFault = 0;

// The error number of the test fault.
int faultError = EIO;

// True when every write from the fault on fails.
bool faultLasts = false;

// Run just before the rename road checks the name again, for tests.
std::function<void()> beforeRename;

// True while a test has /proc taken away.
bool procHidden = false;

// How long a save waits for another one, in milliseconds; negative: the usual.
int lockWaitMs = -1;

// How long a save waits for another program's save: 3 s, or what a test
// set.
int LockWaitMs() { return lockWaitMs >= 0 ? lockWaitMs : 3000; }

// The error number when the write about to be made is the one a test wants
// to fail, else 0.
int FaultNow() {
    if (writesUntilFault <= 0) return 0;
    if (--writesUntilFault > 0) return 0;
    if (faultLasts) writesUntilFault = 1;
    return faultError;
}

}  // namespace

void FailNthFileWriteForTest(int n) {
    writesUntilFault = n;
    faultError = EIO;
    faultLasts = false;
}
void FailFileWritesFromForTest(int n, int err) {
    writesUntilFault = n;
    faultError = err;
    faultLasts = true;
}
void SetBeforeRenameHookForTest(std::function<void()> hook) { beforeRename = std::move(hook); }
void HideProcForTest(bool hidden) { procHidden = hidden; }
void SetLockWaitForTest(int milliseconds) { lockWaitMs = milliseconds; }

}  // namespace table

// Windows has its own file, FileReplaceWin.cpp.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif
#ifdef __APPLE__
#include <sys/acl.h>
#include <sys/param.h>
#endif

namespace table {
namespace {

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

// An open file descriptor, closed with its owner.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        reset(o.release());
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Writes all of `size` bytes at `offset`; 0 or the error number. A write
// of the list counts towards the tests' planted fault; one that is not
// (`listWrite` false) passes it by.
int WriteAt(int fd, const char* data, std::size_t size, off_t offset, bool listWrite = true) {
    while (size > 0) {
        if (listWrite) {
            if (const int fault = FaultNow()) return fault;
        }
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

// Hands the new content to `write` and puts it into `fd` from its start;
// returns its length.
off_t WriteContent(int fd, const ContentWriter& write, const std::string& path) {
    off_t at = 0;
    write([&](std::string_view piece) {
        if (const int err = WriteAt(fd, piece.data(), piece.size(), at)) {
            ThrowErrno(err, "cannot write " + path);
        }
        at += static_cast<off_t>(piece.size());
    });
    return at;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::int64_t Nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.known = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.file = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
#ifdef __APPLE__
    id.modified = Nanoseconds(st.st_mtimespec);
    id.changed = Nanoseconds(st.st_ctimespec);
#else
    id.modified = Nanoseconds(st.st_mtim);
    id.changed = Nanoseconds(st.st_ctim);
#endif
    return id;
}

// The identity of an open file; unknown when it cannot be looked at.
FileIdentity IdentityOfFd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return IdentityOf(st);
}

// True when nameless temporaries can be given a name through /proc.
bool ProcUsable() {
#ifdef __linux__
    return !procHidden && ::access("/proc/self/fd", X_OK) == 0;
#else
    return false;
#endif
}

// ---- Locks ----

// Takes an exclusive lock on the whole open file without waiting: 0, EAGAIN
// when another holds it, or the error number.
int TryLock(int fd) {
#ifdef F_OFD_SETLK
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return EAGAIN;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EWOULDBLOCK) return EAGAIN;
    return errno;
}

// Locks the open file, waiting a little for another save to finish; 0,
// EAGAIN when it did not, or the error number. A file system that has no
// locks at all (some network ones) is saved without.
int Lock(int fd) {
    const int waitMs = LockWaitMs();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int err = TryLock(fd);
        if (err == 0 || err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) return 0;
        if (err != EAGAIN) return err;
        if (std::chrono::steady_clock::now() >= until) return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ---- Temporary file names ----

constexpr std::string_view kTempMark = ".filmbase-save-";
constexpr std::size_t kRandomChars = 6;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The start of every temporary name of a save of `base`: ".NAME.filmbase-save-"
// (or another mark).
// A name too long for that keeps its beginning (whole UTF-8 characters) and
// a checksum of all of it, so that two long names starting alike still have
// temporaries of their own.
std::string TempPrefix(const std::string& base, std::size_t nameMax,
                       std::string_view mark = kTempMark) {
    std::string prefix = "." + base + std::string(mark);
    if (prefix.size() + kRandomChars <= nameMax) return prefix;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const unsigned char c : base) hash = (hash ^ c) * 16777619u;
    char sum[9];
    std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(hash));
    const std::size_t fixed = 1 + 1 + 8 + mark.size() + kRandomChars;  // . ~ sum mark XXXXXX
    std::size_t keep = nameMax > fixed ? nameMax - fixed : 0;
    keep = std::min(keep, base.size());
    while (keep > 0 && keep < base.size() &&
           (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a
    // chain of operator+ here.
    std::string shortened = ".";
    shortened.append(base, 0, keep).append("~").append(sum).append(mark);
    return shortened;
}

std::string RandomChars() {
    static std::minstd_rand rng(static_cast<std::minstd_rand::result_type>(
        std::random_device{}() ^ static_cast<unsigned>(::getpid()) ^
        static_cast<unsigned>(::time(nullptr))));
    std::string s(kRandomChars, 'x');
    for (char& c : s) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
}

bool IsOwnLeftover(const char* name, const std::string& prefix) {
    const std::size_t len = std::strlen(name);
    if (len != prefix.size() + kRandomChars ||
        prefix.compare(0, prefix.size(), name, prefix.size()))
        return false;
    for (std::size_t i = prefix.size(); i < len; ++i) {
        if (!std::strchr(kAlphabet, name[i])) return false;
    }
    return true;
}

// Removes the temporary files a killed save of the same name left behind.
// A live save keeps its temporary locked; that one stays.
void RemoveLeftovers(int dir, const std::string& prefix) {
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (!IsOwnLeftover(e->d_name, prefix) ||
            ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        Fd held(::openat(dir, e->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (held) {
            struct stat now {};
            if (TryLock(held.get()) == EAGAIN) continue;  // a save is writing it
            if (::fstat(held.get(), &now) != 0 || !SameFile(now, st)) continue;
        }
        ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
}

std::size_t NameMax(int dir) {
    const long n = ::fpathconf(dir, _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

// A new file in a folder, removed again unless kept. It may start without a
// name (O_TMPFILE), so that a killed save leaves nothing behind; one with a
// name is locked while it lives, so that no other save takes it for a
// leftover.
class TempFile {
  public:
    TempFile(int dir, std::string prefix) : dir_(dir), prefix_(std::move(prefix)) {}
    ~TempFile() {
        if (!name_.empty() && !kept_) ::unlinkat(dir_, name_.c_str(), 0);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Makes the file with `mode` (the umask applies); 0 or the error number.
    int Create(mode_t mode) {
#ifdef O_TMPFILE
        // A nameless file can only be named through /proc.
        if (ProcUsable()) {
            const int anon = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (anon >= 0) {
                fd_.reset(anon);
                return 0;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = prefix_ + RandomChars();
            const int fd = ::openat(dir_, name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_.reset(fd);
                name_ = name;
                (void)TryLock(fd);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    // Gives a nameless file its temporary name; 0 or the error number.
    int Name() {
        if (!name_.empty()) return 0;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = prefix_ + RandomChars();
            if (::linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = name;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    // Puts the file at `base`, where nothing may be; 0 or the error number.
    int PlaceAsNew(const std::string& base) {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            if (::linkat(AT_FDCWD, self.c_str(), dir_, base.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                kept_ = true;
                return 0;
            }
            if (errno == EEXIST) return errno;
            if (const int err = Name()) return err;
        }
#ifdef __linux__
        if (::renameat2(dir_, name_.c_str(), dir_, base.c_str(), RENAME_NOREPLACE) == 0) {
            kept_ = true;
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
        // No renaming without replacing here: a second name, then the
        // temporary one goes.
        if (::linkat(dir_, name_.c_str(), dir_, base.c_str(), 0) != 0) return errno;
        ::unlinkat(dir_, name_.c_str(), 0);
        kept_ = true;
        return 0;
    }

    // Renames the file over `base`; 0 or the error number.
    int PlaceOver(const std::string& base) {
        if (const int err = Name()) return err;
        if (::renameat(dir_, name_.c_str(), dir_, base.c_str()) != 0) return errno;
        kept_ = true;
        return 0;
    }

    int fd() const { return fd_.get(); }

  private:
    int dir_;
    std::string prefix_;
    Fd fd_;
    std::string name_;  // empty while the file has none
    bool kept_ = false;
};

// ---- Attributes ----

#if defined(__linux__) || defined(__APPLE__)
#ifdef __APPLE__
ssize_t ListAttrs(int fd, char* buf, std::size_t size) { return ::flistxattr(fd, buf, size, 0); }
ssize_t GetAttr(int fd, const char* name, char* buf, std::size_t size) {
    return ::fgetxattr(fd, name, buf, size, 0, 0);
}
int SetAttr(int fd, const char* name, const char* value, std::size_t size) {
    return ::fsetxattr(fd, name, value, size, 0, 0);
}
int RemoveAttr(int fd, const char* name) { return ::fremovexattr(fd, name, 0); }
#else
ssize_t ListAttrs(int fd, char* buf, std::size_t size) { return ::flistxattr(fd, buf, size); }
ssize_t GetAttr(int fd, const char* name, char* buf, std::size_t size) {
    return ::fgetxattr(fd, name, buf, size);
}
int SetAttr(int fd, const char* name, const char* value, std::size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}
int RemoveAttr(int fd, const char* name) { return ::fremovexattr(fd, name); }
#endif

// The names of a file's extended attributes; nothing when they cannot be
// listed. A file system without them has none.
std::optional<std::vector<std::string> > AttrNames(int fd) {
    std::vector<char> buf;
    for (;;) {
        const ssize_t need = ListAttrs(fd, nullptr, 0);
        if (need < 0) {
            if (errno == ENOTSUP || errno == ENOSYS) return std::vector<std::string>{};
            return std::nullopt;
        }
        buf.resize(static_cast<std::size_t>(need));
        const ssize_t got = ListAttrs(fd, buf.data(), buf.size());
        if (got >= 0) {
            buf.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < buf.size();) {
        const std::size_t len = ::strnlen(buf.data() + at, buf.size() - at);
        if (len > 0) names.emplace_back(buf.data() + at, len);
        at += len + 1;
    }
    return names;
}

// Gives `to` exactly the extended attributes of `from`. On Linux the ACLs are
// attributes too (system.posix_acl_access), so they come along. False when
// that cannot be done.
bool CopyAttrs(int from, int to) {
    const auto names = AttrNames(from);
    if (!names) return false;
    std::vector<char> value;
    for (const std::string& name : *names) {
        ssize_t got;
        for (;;) {
            const ssize_t need = GetAttr(from, name.c_str(), nullptr, 0);
            if (need < 0) return false;
            value.resize(static_cast<std::size_t>(need) + 1);
            got = GetAttr(from, name.c_str(), value.data(), value.size());
            if (got >= 0 || errno != ERANGE) break;
        }
        if (got < 0 || SetAttr(to, name.c_str(), value.data(), static_cast<std::size_t>(got)) != 0)
            return false;
    }
    // What the new file got from its folder (a default ACL) and the old one
    // did not have goes.
    const auto own = AttrNames(to);
    if (!own) return false;
    for (const std::string& name : *own) {
        bool wanted = false;
        for (const std::string& n : *names) wanted = wanted || n == name;
        if (!wanted && RemoveAttr(to, name.c_str()) != 0 && errno != ENODATA) return false;
    }
#ifdef __APPLE__
    // ACLs are not attributes there.
    if (acl_t acl = ::acl_get_fd_np(from, ACL_TYPE_EXTENDED)) {
        const int set = ::acl_set_fd_np(to, acl, ACL_TYPE_EXTENDED);
        ::acl_free(acl);
        if (set != 0) return false;
    }
#endif
    return true;
}
#else
bool CopyAttrs(int, int) { return true; }
#endif

// ---- Inode flags ----

#ifdef __linux__
// The flags that say how a file is kept and that a rename would lose: sync
// writes, no dump, no atime, no copy on write, compression.
constexpr long kKeptFlags =
    FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOW_FL | FS_COMPR_FL | FS_NOCOMP_FL;

// The inode flags of an open file; 0 where the file system has none.
std::optional<long> InodeFlags(int fd) {
    int flags = 0;  // the kernel reads and writes an int here
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return static_cast<long>(flags);
    if (errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) return 0L;
    return std::nullopt;
}

// Gives the empty `to` the kept flags of `from` (no-COW only sticks to an
// empty file, so this comes before the content); false when that cannot be
// done.
bool CopyInodeFlags(int from, int to) {
    const auto want = InodeFlags(from);
    const auto have = InodeFlags(to);
    if (!want || !have) return false;
    const long wanted = (*have & ~kKeptFlags) | (*want & kKeptFlags);
    if (wanted == *have) return true;
    int set = static_cast<int>(wanted);
    if (::ioctl(to, FS_IOC_SETFLAGS, &set) != 0) return false;
    const auto now = InodeFlags(to);
    return now && (*now & kKeptFlags) == (*want & kKeptFlags);
}
#else
bool CopyInodeFlags(int, int) { return true; }
#endif

// ---- Where the file is ----

struct PathParts {
    std::string dir;
    std::string base;
};

PathParts Split(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Opens folder `path` relative to `at`; a path too long for one call is
// walked a part at a time. A folder we may search but not read is opened
// for the path alone where the system can.
Fd OpenFolder(int at, const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    Fd whole(::openat(at, path.c_str(), kFlags));
    if (whole || (errno != ENAMETOOLONG && errno != EACCES)) return whole;
#ifdef O_PATH
    if (errno == EACCES) {
        Fd searchOnly(::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (searchOnly || errno != ENAMETOOLONG) return searchOnly;
    }
#endif
    Fd cur(::openat(at, path[0] == '/' ? "/" : ".", kFlags));
    for (std::size_t from = 0; cur && from < path.size();) {
        std::size_t to = path.find('/', from);
        if (to == std::string::npos) to = path.size();
        const std::string part = path.substr(from, to - from);
        from = to + 1;
        if (part.empty() || part == ".") continue;
        Fd next(::openat(cur.get(), part.c_str(), kFlags));
#ifdef O_PATH
        if (!next && errno == EACCES)
            next.reset(::openat(cur.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#endif
        if (!next) return next;
        cur = std::move(next);
    }
    return cur;
}

// The file a save goes to: the folder it lies in, its name there, and the
// file opened (none when it is missing).
struct Located {
    Fd dir;
    std::string dirPath;  // the folder's path, for messages
    std::string base;
    Fd file;
    struct stat st {};
};

// True when following the link `link` in the folder `folder` would trust a
// stranger: a link in a sticky folder others may write to, owned neither by
// us nor by the folder's owner. The kernel refuses those only when told to.
bool StrangersLink(const struct stat& folder, const struct stat& link) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid() &&
           link.st_uid != folder.st_uid;
}

// Finds the file `path` leads to, following links by hand. False with the
// folder and name it would have when there is nothing at the name.
bool Locate(const std::string& path, Located& out, int access = O_RDWR) {
    PathParts parts = Split(path);
    if (parts.base.empty()) ThrowErrno(EISDIR, "cannot open " + path);
    out.dir = OpenFolder(AT_FDCWD, parts.dir);
    if (!out.dir) ThrowErrno(errno, "cannot open the folder of " + path);
    out.base = std::move(parts.base);
    out.dirPath = parts.dir;
    for (int hop = 0;; ++hop) {
        out.file.reset(::openat(out.dir.get(), out.base.c_str(),
                                access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (out.file) {
            if (::fstat(out.file.get(), &out.st) != 0) ThrowErrno(errno, "cannot open " + path);
            return true;
        }
        const int err = errno;
        struct stat link {};
        const bool isLink =
            ::fstatat(out.dir.get(), out.base.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode);
        if (err == ENOENT) {
            if (isLink || hop > 0) {
                throw std::runtime_error("cannot save " + path + ": a link to a missing file");
            }
            return false;
        }
        if (!isLink || (err != ELOOP && err != EMLINK)) ThrowErrno(err, "cannot open " + path);
        if (hop >= 40) ThrowErrno(ELOOP, "cannot open " + path);
        struct stat folder {};
        if (::fstat(out.dir.get(), &folder) != 0) ThrowErrno(errno, "cannot open " + path);
        // Refused as the kernel refuses it when it protects such links.
        if (StrangersLink(folder, link)) ThrowErrno(EACCES, "cannot open " + path);
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1,
                           '\0');
        for (;;) {
            const ssize_t n =
                ::readlinkat(out.dir.get(), out.base.c_str(), target.data(), target.size());
            if (n < 0) ThrowErrno(errno, "cannot open " + path);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        PathParts next = Split(target);
        if (next.base.empty()) ThrowErrno(EISDIR, "cannot open " + path);
        if (next.dir != ".") {
            Fd dir = OpenFolder(out.dir.get(), next.dir);
            if (!dir) ThrowErrno(errno, "cannot open " + path);
            out.dir = std::move(dir);
            out.dirPath = next.dir[0] == '/' ? next.dir : out.dirPath + "/" + next.dir;
        }
        out.base = std::move(next.base);
    }
}

// True when the open file is the root of a mount (a file bound onto another).
bool IsMountRoot(int fd) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
#endif
    (void)fd;
    return false;
}

// The existing file being saved.
struct Target {
    const std::string& path;  // as given, for messages
    int fd;
    struct stat st;
    int dir;                  // the folder it lies in
    const std::string& base;  // its name there
    bool checked;             // refuse a change made meanwhile by others
};

// Errors of making a file in a folder that mean "not here", not "failed".
bool RefusedHere(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

// A folder that may be read and written: one opened for its path alone
// (O_PATH) can be neither listed nor synced.
bool UsableFolder(int dir) {
    const int flags = ::fcntl(dir, F_GETFL);
#ifdef O_PATH
    if (flags < 0 || (flags & O_PATH)) return false;
#endif
    return flags >= 0;
}

// The rename road; false, with nothing left behind, where it would not keep
// the file what it is. `saved` is the new file once in place.
bool ReplaceByRename(const Target& t, const ContentWriter& write, FileIdentity& saved) {
    if (t.st.st_nlink > 1 || IsMountRoot(t.fd) || !UsableFolder(t.dir)) return false;
    struct stat folder {};
    if (::fstat(t.dir, &folder) != 0 || folder.st_dev != t.st.st_dev) return false;
    const std::string prefix = TempPrefix(t.base, NameMax(t.dir));
    if (prefix.size() + kRandomChars > NameMax(t.dir)) return false;
    RemoveLeftovers(t.dir, prefix);

    TempFile temp(t.dir, prefix);
    if (const int err = temp.Create(S_IRUSR | S_IWUSR)) {
        if (RefusedHere(err)) return false;
        ThrowErrno(err, "cannot make a temporary file beside " + t.path);
    }
    struct stat now {};
    if (::fstat(temp.fd(), &now) != 0) ThrowErrno(errno, "cannot save " + t.path);
    // Owner and group first: only then is it known whether they can be kept,
    // and changing them would clear the setuid and setgid bits set below.
    if ((now.st_uid != t.st.st_uid || now.st_gid != t.st.st_gid) &&
        ::fchown(temp.fd(), t.st.st_uid, t.st.st_gid) != 0) {
        if (errno == EPERM) return false;
        ThrowErrno(errno, "cannot save " + t.path);
    }
    if (!CopyInodeFlags(t.fd, temp.fd())) return false;
    WriteContent(temp.fd(), write, t.path);
    if (!CopyAttrs(t.fd, temp.fd())) return false;
    const mode_t bits = t.st.st_mode & 07777;
    if (::fchmod(temp.fd(), bits) != 0) {
        if (errno == EPERM) return false;
        ThrowErrno(errno, "cannot save " + t.path);
    }
    // A setgid bit for a group we are not in is dropped without an error.
    if (::fstat(temp.fd(), &now) != 0 || (now.st_mode & 07777) != bits ||
        now.st_uid != t.st.st_uid || now.st_gid != t.st.st_gid) {
        return false;
    }
    if (::fsync(temp.fd()) != 0) ThrowErrno(errno, "cannot write " + t.path);

    if (beforeRename) beforeRename();
    // The name must still be the file opened, or another file would go; and
    // one that knows its file must not lose a write made meanwhile.
    struct stat there {};
    if (::fstatat(t.dir, t.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(there, t.st)) {
        throw std::runtime_error("cannot save " + t.path + ": the file was replaced meanwhile");
    }
    if (t.checked && !(IdentityOf(there) == IdentityOf(t.st))) {
        throw FileChangedError(FileChangedError::Kind::kChanged,
                               "cannot save " + t.path + ": the file was written meanwhile");
    }
    if (const int err = temp.PlaceOver(t.base)) {
        if (err == EBUSY || err == EXDEV) return false;  // a mount point after all
        if (RefusedHere(err)) return false;
        ThrowErrno(err, "cannot save " + t.path);
    }
    if (::fsync(t.dir) != 0 && errno != EINVAL) {
        ThrowErrno(errno, "cannot save " + t.path + " for sure (its folder did not sync)");
    }
    saved = IdentityOfFd(temp.fd());
    return true;
}

// Reads the whole file from its start.
std::string ReadAll(int fd, off_t sizeHint, const std::string& path) {
    std::string bytes(static_cast<std::size_t>(sizeHint) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, "cannot read " + path + " to keep its content");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// ---- The copy of the old content kept during a save in place ----

constexpr std::string_view kCopyMark = ".filmbase-old-";

// The user's own folders for copies that cannot lie beside their file: the
// state folder, then one of the user's own in a shared temporary folder that
// outlives a restart (for a user whose home is not theirs to write).
std::vector<std::string> PrivateCopyFolders() {
    std::vector<std::string> folders;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        folders.push_back(std::string(xdg) + "/filmbase/copies");
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        folders.push_back(std::string(home) + "/.local/state/filmbase/copies");
    }
    folders.push_back("/var/tmp/filmbase-copies-" + std::to_string(::geteuid()));
    return folders;
}

// Makes every folder of `path` that is missing, private to the user, and
// checks that the last one is the user's alone (not a link, nobody else's):
// a copy of a list must not go where others may read or swap it.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The start of the name of a kept copy of the file `st` in the private folder.
std::string PrivateCopyPrefix(const struct stat& st) {
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + "-";
}

// A synced whole copy of the old content, removed once it is not needed.
class KeptCopy {
  public:
    ~KeptCopy() {
        if (!name_.empty() && !keep_) ::unlinkat(dir_.get(), name_.c_str(), 0);
    }

    // Writes `old` to a new file beside the target, or in the private folder
    // when its folder refuses; an empty string or why it could not.
    std::string Make(const Target& t, const std::string& dirPath, const std::string& old) {
        std::string why;
        if (UsableFolder(t.dir)) {
            // Written as a save's temporary: one a kill cut short is cleaned
            // up by the next save, never shown to the user as a copy.
            why = TryIn(t.dir, dirPath, TempPrefix(t.base, NameMax(t.dir), kCopyMark),
                        TempPrefix(t.base, NameMax(t.dir)), old);
            if (why.empty()) return {};
        }
        for (const std::string& folder : PrivateCopyFolders()) {
            if (!MakeFolders(folder)) continue;
            Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!dir) continue;
            why = TryIn(dir.get(), folder, PrivateCopyPrefix(t.st),
                        "writing-" + PrivateCopyPrefix(t.st), old);
            if (why.empty()) return {};
        }
        return why.empty() ? std::string("no folder for a copy of it") : why;
    }

    // Leaves the copy where it is; its path.
    const std::string& Keep() {
        keep_ = true;
        return path_;
    }

  private:
    // Writes the copy under a name starting `writing`, locked while it is
    // written, and gives it a name starting `prefix`, the one the next open
    // looks for, only once it is whole and synced.
    std::string TryIn(int dir, const std::string& dirPath, const std::string& prefix,
                      const std::string& writing, const std::string& old) {
        Fd fd;
        std::string temp;
        for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
            temp = writing + RandomChars();
            fd.reset(::openat(dir, temp.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd && errno != EEXIST) break;
        }
        if (!fd) return std::string("cannot make a copy of it: ") + std::strerror(errno);
        (void)TryLock(fd.get());  // another save's clean-up passes a locked one by
        // Written without the test fault: that one counts the list's writes.
        int err = WriteAt(fd.get(), old.data(), old.size(), 0, false);
        if (!err && ::fsync(fd.get()) != 0) err = errno;
        std::string name;
        if (!err) {
            // A link, so that no other file of that name is ever replaced;
            // a rename where the file system has no links.
            err = EEXIST;
            for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
                name = prefix + RandomChars();
                err = ::linkat(dir, temp.c_str(), dir, name.c_str(), 0) == 0 ? 0 : errno;
                if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) {
                    err = ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0 ? 0 : errno;
                }
            }
        }
        ::unlinkat(dir, temp.c_str(), 0);
        if (!err && ::fsync(dir) != 0 && errno != EINVAL) err = errno;
        if (err) {
            if (!name.empty()) ::unlinkat(dir, name.c_str(), 0);
            return std::string("cannot make a copy of it: ") + std::strerror(err);
        }
        if (dir_.get() < 0) dir_.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        name_ = name;
        path_ = dirPath + "/" + name;
        return {};
    }

    Fd dir_;
    std::string name_;
    std::string path_;
    bool keep_ = false;
};

// The road in place: the new length reserved, a synced copy of the old
// content made, then the file overwritten; on a failure the old content is
// written back, and kept in the copy when that fails too.
void WriteInPlace(const Target& t, const std::string& dirPath, const ContentWriter& write,
                  FileIdentity& saved) {
    const std::string old = ReadAll(t.fd, t.st.st_size, t.path);
    off_t length = 0;
    write([&](std::string_view piece) { length += static_cast<off_t>(piece.size()); });
#ifdef __linux__
    if (length > static_cast<off_t>(old.size()) &&
        ::fallocate(t.fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL) {
        ThrowErrno(errno, "cannot write " + t.path);
    }
#endif
    // What a killed save left: a temporary, or a copy cut short (a copy
    // gets its kept name only once it is whole).
    if (UsableFolder(t.dir)) RemoveLeftovers(t.dir, TempPrefix(t.base, NameMax(t.dir)));
    KeptCopy copy;
    if (const std::string why = copy.Make(t, dirPath, old); !why.empty()) {
        throw std::runtime_error("cannot save " + t.path + " in place: " + why);
    }
    try {
        const off_t written = WriteContent(t.fd, write, t.path);
        if (::ftruncate(t.fd, written) != 0) ThrowErrno(errno, "cannot write " + t.path);
        if (::fsync(t.fd) != 0) ThrowErrno(errno, "cannot write " + t.path);
    } catch (const std::exception& e) {
        int err = WriteAt(t.fd, old.data(), old.size(), 0);
        if (!err && ::ftruncate(t.fd, static_cast<off_t>(old.size())) != 0) err = errno;
        if (!err && ::fsync(t.fd) != 0) err = errno;
        if (err) {
            throw std::runtime_error(std::string(e.what()) +
                                     "; its old content could not be put back: " +
                                     std::strerror(err) + "; it is kept in " + copy.Keep());
        }
        throw;
    }
    // Writing clears the setuid and setgid bits of a file not our own to set;
    // where we may, they come back.
    struct stat now {};
    if (::fstat(t.fd, &now) == 0 && (now.st_mode & 07777) != (t.st.st_mode & 07777)) {
        ::fchmod(t.fd, t.st.st_mode & 07777);
    }
    saved = IdentityOfFd(t.fd);
}

// A missing file: written aside and put in place only when complete.
void CreateFresh(const std::string& path, const Located& loc, const ContentWriter& write,
                 FileIdentity& saved) {
    const int dir = loc.dir.get();
    const std::string prefix = TempPrefix(loc.base, NameMax(dir));
    if (UsableFolder(dir)) RemoveLeftovers(dir, prefix);

    TempFile temp(dir, prefix);
    if (const int err = temp.Create(0666)) ThrowErrno(err, "cannot create " + path);
    WriteContent(temp.fd(), write, path);
    if (::fsync(temp.fd()) != 0) ThrowErrno(errno, "cannot write " + path);
    if (const int err = temp.PlaceAsNew(loc.base)) {
        if (err == EEXIST) {
            throw std::runtime_error("cannot save " + path + ": the file was made meanwhile");
        }
        ThrowErrno(err, "cannot create " + path);
    }
    if (UsableFolder(dir) && ::fsync(dir) != 0 && errno != EINVAL) {
        ThrowErrno(errno, "cannot save " + path + " for sure (its folder did not sync)");
    }
    saved = IdentityOfFd(temp.fd());
}

// The old file, once the rename has put the new one at its name, is freed by
// the system when its last descriptor closes: for a large list that takes a
// good part of the time the writing did. The save is complete and safe on
// disk by then, so the close is left to a thread of its own and the save
// returns. A small file, or no thread to be had, is closed here.
void CloseReplaced(Fd old, const struct stat& st) {
    constexpr off_t kWorthAThread = off_t{4} << 20;
    if (st.st_size < kWorthAThread || st.st_nlink > 1) return;
#ifdef __linux__
    // Only where a replaced file that is still open leaves nothing behind:
    // FUSE keeps it as a .fuse_hidden file and NFS as a .nfs one until the
    // close, which someone listing the folder just after the save would see.
    struct statfs fs {};
    if (::fstatfs(old.get(), &fs) != 0) return;
    constexpr long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994;
    const long type = static_cast<long>(fs.f_type);
    if (type != kExt4 && type != kXfs && type != kBtrfs && type != kTmpfs) return;
#else
    return;
#endif
    try {
        const int fd = old.get();
        std::thread closer([fd] { ::close(fd); });
        (void)old.release();
        closer.detach();
    } catch (const std::system_error&) {
    }
}

void Replace(const std::string& path, const ContentWriter& write, FileIdentity* known,
             IfChanged ifChanged) {
    const bool check = known && known->known && ifChanged == IfChanged::kRefuse;
    // Each save by rename puts a new file at the name, so a save that waited
    // for another may find the name moved on and start again, as often as
    // the other saves; it gives up, busy, only when the usual wait is over.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMs());
    for (;;) {
        Located loc;
        FileIdentity saved;
        if (!Locate(path, loc)) {
            if (check) {
                throw FileChangedError(FileChangedError::Kind::kGone,
                                       "cannot save " + path + ": the file is gone");
            }
            CreateFresh(path, loc, write, saved);
            if (known) *known = saved;
            return;
        }
        const int fd = loc.file.get();
        if (!S_ISREG(loc.st.st_mode))
            throw std::runtime_error("cannot save " + path + ": not a regular file");
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (const int err = Lock(fd)) {
            if (err == EAGAIN) {
                throw FileBusyError("cannot save " + path + ": another program is saving it");
            }
            ThrowErrno(err, "cannot lock " + path);
        }
        // While we waited, another save may have put a new file at the name.
        struct stat there {};
        if (::fstatat(loc.dir.get(), loc.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameFile(there, loc.st)) {
            if (std::chrono::steady_clock::now() < until) continue;
            throw FileBusyError("cannot save " + path + ": another program keeps saving it");
        }
        if (::fstat(fd, &loc.st) != 0) ThrowErrno(errno, "cannot open " + path);
        if (check) {
            const FileIdentity now = IdentityOf(loc.st);
            if (now.device != known->device || now.file != known->file) {
                throw FileChangedError(FileChangedError::Kind::kReplaced,
                                       "cannot save " + path + ": the name leads to another file");
            }
            if (!(now == *known)) {
                throw FileChangedError(FileChangedError::Kind::kChanged,
                                       "cannot save " + path + ": the file was written since");
            }
        }
        const Target t{path, fd, loc.st, loc.dir.get(), loc.base, check};
        if (ReplaceByRename(t, write, saved)) {
            CloseReplaced(std::move(loc.file), loc.st);
        } else {
            WriteInPlace(t, loc.dirPath, write, saved);
        }
        if (known) *known = saved;
        return;
    }
}

}  // namespace

void ReplaceFileContent(const std::string& path, const ContentWriter& write) {
    Replace(path, write, nullptr, IfChanged::kOverwrite);
}

void ReplaceFileContent(const std::string& path, const ContentWriter& write, FileIdentity& known,
                        IfChanged ifChanged) {
    Replace(path, write, &known, ifChanged);
}

FileIdentity IdentityOfFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return IdentityOf(st);
}

FileIdentity IdentityOfOpenFile(int fd) { return IdentityOfFd(fd); }

std::vector<std::string> LeftoverCopiesOf(const std::string& path) {
    std::vector<std::string> found;
    Located loc;
    try {
        if (!Locate(path, loc, O_RDONLY)) return found;
    } catch (const std::exception&) {
        return found;
    }
    const auto scan = [&](const std::string& folder, const std::string& prefix) {
        DIR* d = ::opendir(folder.c_str());
        if (!d) return;
        while (const dirent* e = ::readdir(d)) {
            if (IsOwnLeftover(e->d_name, prefix)) found.push_back(folder + "/" + e->d_name);
        }
        ::closedir(d);
    };
    scan(loc.dirPath, TempPrefix(loc.base, NameMax(loc.dir.get()), kCopyMark));
    for (const std::string& folder : PrivateCopyFolders()) scan(folder, PrivateCopyPrefix(loc.st));
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace table

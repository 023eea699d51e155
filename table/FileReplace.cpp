// Replacing a file's content. Which road a save takes, and why:
//
// - The name is opened as it stands, by the kernel, without creating it and
//   without blocking: the kernel follows links with its own protections (a
//   link planted in a shared sticky folder is refused), and a FIFO, device,
//   socket, folder or link loop is refused here and never touched.
// - A missing file is written under a temporary name (or none) and put in
//   place only when complete, never over anything that appeared meanwhile.
// - Replace by rename, when the file keeps what it is that way: the new
//   content goes to a temporary file beside the real file (links resolved by
//   the kernel), which gets the old file's owner, group, mode bits (setuid,
//   setgid, sticky too), ACLs and extended attributes, is synced, renamed over
//   it, and the folder is synced. A kill or power cut at any moment leaves
//   either the old or the new content.
// - Write in place, when a rename would make another file of it or cannot be
//   done: hard links (the other names would keep the old list), an owner or
//   group we may not give the new file, attributes or mode bits we cannot set,
//   a folder we may not write, a name too long for a temporary beside it (a
//   long name gets a shortened temporary name first, so only a file system
//   with short names ends here), a file that is a mount point or on another
//   file system than its folder, or a real name the kernel cannot tell.
//   The old content is kept in memory; the new one overwrites it from the
//   start and the file is cut to its length and synced. On any failure the
//   old content is written back and cut to its old length. This road cannot
//   survive a kill or power cut in the middle of the write.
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

// True when the write about to be made is the one a test wants to fail.
bool FaultNow() { return writesUntilFault > 0 && --writesUntilFault == 0; }

}  // namespace

void FailNthFileWriteForTest(int n) { writesUntilFault = n; }

}  // namespace table

// Windows has its own file, FileReplaceWin.cpp.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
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
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// Writes all of `size` bytes at `offset`; 0 or the error number.
int WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        if (FaultNow()) return EIO;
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

// ---- Temporary file names ----

constexpr std::string_view kTempMark = ".filmbase-save-";
constexpr std::size_t kRandomChars = 6;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The start of every temporary name of a save of `base`: ".NAME.filmbase-save-".
// A name too long for that keeps its beginning (whole UTF-8 characters) and
// a checksum of all of it, so that two long names starting alike still have
// temporaries of their own.
std::string TempPrefix(const std::string& base, std::size_t nameMax) {
    std::string prefix = "." + base + std::string(kTempMark);
    if (prefix.size() + kRandomChars <= nameMax) return prefix;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const unsigned char c : base) hash = (hash ^ c) * 16777619u;
    char sum[9];
    std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(hash));
    const std::size_t fixed = 1 + 1 + 8 + kTempMark.size() + kRandomChars;  // . ~ sum mark XXXXXX
    std::size_t keep = nameMax > fixed ? nameMax - fixed : 0;
    keep = std::min(keep, base.size());
    while (keep > 0 && keep < base.size() &&
           (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a
    // chain of operator+ here.
    std::string shortened = ".";
    shortened.append(base, 0, keep).append("~").append(sum).append(kTempMark);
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
// A save running at the same moment in another process would lose its
// temporary too and fail; it reports that like any other failed save.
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
        if (IsOwnLeftover(e->d_name, prefix) &&
            ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            ::unlinkat(dir, e->d_name, 0);
        }
    }
    ::closedir(d);
}

std::size_t NameMax(int dir) {
    const long n = ::fpathconf(dir, _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

// A new file in a folder, removed again unless kept. It may start without a
// name (O_TMPFILE), so that a killed save leaves nothing behind.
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
        const int anon = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (anon >= 0) {
            fd_.reset(anon);
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = prefix_ + RandomChars();
            const int fd = ::openat(dir_, name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_.reset(fd);
                name_ = name;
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

// ---- Where the file really is ----

// The path the kernel has for an open file, links resolved; nothing when it
// cannot tell.
std::optional<std::string> KernelPathOf(int fd) {
#if defined(__linux__)
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(self.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    if (buf.empty() || buf[0] != '/') return std::nullopt;
    return buf;
#elif defined(__APPLE__)
    char buf[MAXPATHLEN];
    if (::fcntl(fd, F_GETPATH, buf) == -1) return std::nullopt;
    return std::string(buf);
#else
    (void)fd;
    return std::nullopt;
#endif
}

struct PathParts {
    std::string dir;
    std::string base;
};

PathParts Split(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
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
};

// The folder and name the file can be renamed over, checked to be the very
// file opened; false when there is none.
bool FindRealName(const Target& t, Fd& dir, std::string& base) {
    const auto real = KernelPathOf(t.fd);
    if (!real) return false;
    PathParts parts = Split(*real);
    dir.reset(::open(parts.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return false;
    struct stat there {};
    struct stat folder {};
    if (::fstatat(dir.get(), parts.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(there, t.st) || ::fstat(dir.get(), &folder) != 0 ||
        folder.st_dev != t.st.st_dev) {
        return false;
    }
    base = std::move(parts.base);
    return true;
}

// Errors of making a file in a folder that mean "not here", not "failed".
bool RefusedHere(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

// The rename road; false, with nothing left behind, where it would not keep
// the file what it is.
bool ReplaceByRename(const Target& t, const ContentWriter& write) {
    if (t.st.st_nlink > 1 || IsMountRoot(t.fd)) return false;
    Fd dir;
    std::string base;
    if (!FindRealName(t, dir, base)) return false;
    const std::string prefix = TempPrefix(base, NameMax(dir.get()));
    if (prefix.size() + kRandomChars > NameMax(dir.get())) return false;
    RemoveLeftovers(dir.get(), prefix);

    TempFile temp(dir.get(), prefix);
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

    // The name must still be the file opened, or another file would go.
    struct stat there {};
    if (::fstatat(dir.get(), base.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(there, t.st)) {
        throw std::runtime_error("cannot save " + t.path + ": the file was replaced meanwhile");
    }
    if (const int err = temp.PlaceOver(base)) {
        if (err == EBUSY || err == EXDEV) return false;  // a mount point after all
        if (RefusedHere(err)) return false;
        ThrowErrno(err, "cannot save " + t.path);
    }
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        ThrowErrno(errno, "cannot save " + t.path + " for sure (its folder did not sync)");
    }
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

// The road in place, with the old content written back on any failure.
void WriteInPlace(const Target& t, const ContentWriter& write) {
    const std::string old = ReadAll(t.fd, t.st.st_size, t.path);
    try {
        const off_t length = WriteContent(t.fd, write, t.path);
        if (::ftruncate(t.fd, length) != 0) ThrowErrno(errno, "cannot write " + t.path);
        if (::fsync(t.fd) != 0) ThrowErrno(errno, "cannot write " + t.path);
    } catch (const std::exception& e) {
        int err = WriteAt(t.fd, old.data(), old.size(), 0);
        if (!err && ::ftruncate(t.fd, static_cast<off_t>(old.size())) != 0) err = errno;
        if (!err && ::fsync(t.fd) != 0) err = errno;
        if (err) {
            throw std::runtime_error(
                std::string(e.what()) +
                "; its old content could not be put back: " + std::strerror(err));
        }
        throw;
    }
    // Writing clears the setuid and setgid bits of a file not our own to set;
    // where we may, they come back.
    struct stat now {};
    if (::fstat(t.fd, &now) == 0 && (now.st_mode & 07777) != (t.st.st_mode & 07777)) {
        ::fchmod(t.fd, t.st.st_mode & 07777);
    }
}

// A missing file: written aside and put in place only when complete.
void CreateFresh(const std::string& path, const ContentWriter& write) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        throw std::runtime_error("cannot save " + path + ": a link to a missing file");
    }
    PathParts parts = Split(path);
    if (parts.base.empty()) ThrowErrno(EISDIR, "cannot open " + path);
    Fd dir(::open(parts.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) ThrowErrno(errno, "cannot open the folder of " + path);
    const std::string prefix = TempPrefix(parts.base, NameMax(dir.get()));
    RemoveLeftovers(dir.get(), prefix);

    TempFile temp(dir.get(), prefix);
    if (const int err = temp.Create(0666)) ThrowErrno(err, "cannot create " + path);
    WriteContent(temp.fd(), write, path);
    if (::fsync(temp.fd()) != 0) ThrowErrno(errno, "cannot write " + path);
    if (const int err = temp.PlaceAsNew(parts.base)) {
        if (err == EEXIST) {
            throw std::runtime_error("cannot save " + path + ": the file was made meanwhile");
        }
        ThrowErrno(err, "cannot create " + path);
    }
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        ThrowErrno(errno, "cannot save " + path + " for sure (its folder did not sync)");
    }
}

}  // namespace

void ReplaceFileContent(const std::string& path, const ContentWriter& write) {
    Fd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return CreateFresh(path, write);
        ThrowErrno(errno, "cannot open " + path);
    }
    Target t{path, fd.get(), {}};
    if (::fstat(fd.get(), &t.st) != 0) ThrowErrno(errno, "cannot open " + path);
    if (!S_ISREG(t.st.st_mode))
        throw std::runtime_error("cannot save " + path + ": not a regular file");
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (!ReplaceByRename(t, write)) WriteInPlace(t, write);
}

}  // namespace table

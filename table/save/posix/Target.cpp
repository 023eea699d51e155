// The POSIX steps of a save. Which road fits, and why:
//
// - Replace by rename, when the file keeps what it is that way: the
//   temporary beside it gets the old file's owner, group, mode bits
//   (setuid, setgid, sticky too), ACLs, extended attributes and inode
//   flags, and is renamed over it relative to the folder's descriptor.
// - Otherwise in place: hard links (the other names would keep the old
//   list), an owner or group we may not give the new file, attributes,
//   flags or mode bits we cannot set, a folder we may not write, a name too
//   long for a temporary beside it (a long name gets a shortened temporary
//   name first, so only a file system with short names ends here), a file
//   that is a mount point or on another file system than its folder.
// - Temporaries with a name are locked while written, and the lock between
//   savers is an OFD lock on the list (flock where there is none).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/vfs.h>
#endif

#include "save/SaveSystem.h"
#include "save/posix/Attributes.h"
#include "save/posix/KeptCopies.h"
#include "save/posix/Locate.h"
#include "save/posix/PosixFile.h"
#include "save/posix/TempFiles.h"

namespace table::save {

using posix::Fd;

struct Target::State {
    std::string path;
    posix::Located loc;
    bool exists = false;
};

struct Replacement::State {
    State(int dir, std::string prefix) : temp(dir, std::move(prefix)) {}
    posix::TempFile temp;
    int old = -1;  // the file replaced; -1 for a new one
    struct stat st {};
    std::string base;
    std::string path;  // the list's, for messages
};

namespace {

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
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

FileIdentity IdentityOfFd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return posix::IdentityOf(st);
}

}  // namespace

Target::Target(const std::string& path) : s_(std::make_unique<State>()) {
    s_->path = path;
    s_->exists = posix::Locate(path, s_->loc, O_RDWR);
    if (s_->exists) {
        // Opened without waiting (a FIFO must not hang the save); written
        // as a file is.
        const int flags = ::fcntl(s_->loc.file.get(), F_GETFL);
        if (flags >= 0) ::fcntl(s_->loc.file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
}

Target::~Target() = default;

const std::string& Target::Path() const { return s_->path; }
bool Target::Exists() const { return s_->exists; }
bool Target::Regular() const { return S_ISREG(s_->loc.st.st_mode); }
const std::string& Target::LinkTarget() const { return s_->loc.linkTarget; }
bool Target::StrangersLink() const { return s_->loc.strangersLink; }

int Target::Lock(int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int err = posix::TryLock(s_->loc.file.get());
        // A file system that has no locks at all (some network ones) is
        // saved without.
        if (err == 0 || err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) return 0;
        if (err != EAGAIN) return err;
        if (std::chrono::steady_clock::now() >= until) return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileIdentity Target::Identity() const {
    if (::fstat(s_->loc.file.get(), &s_->loc.st) != 0) return {};
    return posix::IdentityOf(s_->loc.st);
}

bool Target::StillAtName() const {
    struct stat there {};
    return ::fstatat(s_->loc.dir.get(), s_->loc.base.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           posix::SameFile(there, s_->loc.st);
}

void Target::RemoveLeftovers() {
    const int dir = s_->loc.dir.get();
    if (posix::UsableFolder(dir)) {
        posix::RemoveLeftovers(dir, posix::TempPrefix(s_->loc.base, posix::NameMax(dir)));
    }
}

std::unique_ptr<Replacement> Target::MakeReplacement() {
    const posix::Located& loc = s_->loc;
    const int dir = loc.dir.get();
    const int fd = loc.file.get();
    if (loc.st.st_nlink > 1 || IsMountRoot(fd) || !posix::UsableFolder(dir)) return nullptr;
    struct stat folder {};
    if (::fstat(dir, &folder) != 0 || folder.st_dev != loc.st.st_dev) return nullptr;
    const std::string prefix = posix::TempPrefix(loc.base, posix::NameMax(dir));
    if (prefix.size() + posix::kRandomChars > posix::NameMax(dir)) return nullptr;
    posix::RemoveLeftovers(dir, prefix);

    auto s = std::make_unique<Replacement::State>(dir, prefix);
    s->old = fd;
    s->st = loc.st;
    s->base = loc.base;
    s->path = s_->path;
    if (const int err = s->temp.Create(S_IRUSR | S_IWUSR)) {
        if (posix::RefusedHere(err)) return nullptr;
        ThrowErrno(err, "cannot make a temporary file beside " + s_->path);
    }
    const int temp = s->temp.fd();
    struct stat now {};
    if (::fstat(temp, &now) != 0) ThrowErrno(errno, "cannot save " + s_->path);
    // Owner and group first: only then is it known whether they can be kept,
    // and changing them would clear the setuid and setgid bits set later.
    if ((now.st_uid != loc.st.st_uid || now.st_gid != loc.st.st_gid) &&
        ::fchown(temp, loc.st.st_uid, loc.st.st_gid) != 0) {
        if (errno == EPERM) return nullptr;
        ThrowErrno(errno, "cannot save " + s_->path);
    }
    if (!posix::CopyInodeFlags(fd, temp)) return nullptr;
    return std::make_unique<Replacement>(std::move(s));
}

std::unique_ptr<Replacement> Target::MakeNew() {
    const int dir = s_->loc.dir.get();
    auto s = std::make_unique<Replacement::State>(
        dir, posix::TempPrefix(s_->loc.base, posix::NameMax(dir)));
    s->base = s_->loc.base;
    if (const int err = s->temp.Create(0666)) ThrowErrno(err, "cannot create " + s_->path);
    return std::make_unique<Replacement>(std::move(s));
}

int Target::ReadAll(std::string& bytes) {
    const int fd = s_->loc.file.get();
    bytes.assign(static_cast<std::size_t>(s_->loc.st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return 0;
}

int Target::Reserve(std::uint64_t length) {
#ifdef __linux__
    if (::fallocate(s_->loc.file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        return errno;
    }
#else
    (void)length;
#endif
    return 0;
}

std::unique_ptr<KeptCopy> Target::KeepCopy(const std::string& old, std::string& why) {
    const posix::Located& loc = s_->loc;
    return posix::MakeKeptCopy({loc.dir.get(), loc.dirPath, loc.base, loc.st, s_->path}, old, why);
}

int Target::WriteAt(std::string_view bytes, std::uint64_t offset) {
    return posix::WriteAt(s_->loc.file.get(), bytes.data(), bytes.size(),
                          static_cast<off_t>(offset));
}

int Target::Truncate(std::uint64_t length) {
    return ::ftruncate(s_->loc.file.get(), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int Target::Sync() { return posix::Sync(s_->loc.file.get()); }

void Target::RestoreModeBits() {
    // Writing clears the setuid and setgid bits of a file not our own to
    // set; where we may, they come back.
    const int fd = s_->loc.file.get();
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (s_->loc.st.st_mode & 07777)) {
        ::fchmod(fd, s_->loc.st.st_mode & 07777);
    }
}

// The old file, once the rename has put the new one at its name, is freed by
// the system when its last descriptor closes: for a large list that takes a
// good part of the time the writing did. The save is complete and safe on
// disk by then, so the close is left to a thread of its own and the save
// returns. A small file, or no thread to be had, is closed here.
void Target::Release() {
    Fd old = std::move(s_->loc.file);
    const struct stat& st = s_->loc.st;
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

Replacement::Replacement(std::unique_ptr<State> s) : s_(std::move(s)) {}
Replacement::~Replacement() = default;

int Replacement::WriteAt(std::string_view bytes, std::uint64_t offset) {
    return posix::WriteAt(s_->temp.fd(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

bool Replacement::Finish() {
    const int temp = s_->temp.fd();
    if (!posix::CopyAttrs(s_->old, temp)) return false;
    const mode_t bits = s_->st.st_mode & 07777;
    if (::fchmod(temp, bits) != 0) {
        if (errno == EPERM) return false;
        ThrowErrno(errno, "cannot save " + s_->path);
    }
    // A setgid bit for a group we are not in is dropped without an error.
    struct stat now {};
    return ::fstat(temp, &now) == 0 && (now.st_mode & 07777) == bits &&
           now.st_uid == s_->st.st_uid && now.st_gid == s_->st.st_gid;
}

int Replacement::Sync() { return posix::Sync(s_->temp.fd()); }

int Replacement::PlaceOver() {
    const int err = s_->temp.PlaceOver(s_->base);
    if (err == EBUSY || err == EXDEV || posix::RefusedHere(err)) return kRoadClosed;
    return err;
}

int Replacement::PlaceAsNew() { return s_->temp.PlaceAsNew(s_->base); }

int Replacement::SyncFolder() {
    const int dir = s_->temp.dir();
    return posix::UsableFolder(dir) ? posix::Sync(dir) : 0;
}

FileIdentity Replacement::Identity() const { return IdentityOfFd(s_->temp.fd()); }

}  // namespace table::save

namespace table {

FileIdentity IdentityOfFile(const std::string& path) {
    // Walked like a save's own lookup, so that a path longer than the
    // system's limit has an identity too.
    const std::size_t slash = path.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const save::posix::Fd folder = save::posix::OpenFolder(AT_FDCWD, dir);
    if (!folder) return {};
    struct stat st {};
    if (::fstatat(folder.get(), base.empty() ? "." : base.c_str(), &st, 0) != 0) return {};
    return save::posix::IdentityOf(st);
}

FileIdentity IdentityOfOpenFile(int fd) { return save::IdentityOfFd(fd); }

}  // namespace table

#include "save/posix/Attributes.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__) || defined(__APPLE__)
#include <sys/xattr.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#ifdef __APPLE__
#include <sys/acl.h>
#endif

namespace table::save::posix {
#if defined(__linux__) || defined(__APPLE__)
namespace {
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
}  // namespace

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

#ifdef __linux__
namespace {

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

}  // namespace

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

}  // namespace table::save::posix

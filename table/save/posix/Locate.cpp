// A name is looked up by hand from its folder, opened once: the last part
// is opened without following a link (O_NOFOLLOW), and a link there is read
// and followed one step at a time, each step relative to the folder it lies
// in. So a link a stranger planted in a shared folder is never followed
// whatever the kernel's own setting, and a FIFO, device, socket, folder or
// link loop is refused and never touched.
#include "save/posix/Locate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace table::save::posix {
namespace {

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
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

// True when following the link `link` in the folder `folder` would trust a
// stranger: a link in a folder others than its owner may write to (a
// sticky /tmp, a shared group folder), made neither by us nor by the
// folder's owner. The kernel refuses only some of those, and only when
// told to.
bool StrangersLink(const struct stat& folder, const struct stat& link) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) && link.st_uid != ::geteuid() &&
           link.st_uid != folder.st_uid;
}

std::string ReadLink(int dir, const std::string& name, const struct stat& link,
                     const std::string& path) {
    std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
        if (n < 0) ThrowErrno(errno, "cannot open " + path);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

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

bool Locate(const std::string& path, Located& out, int access) {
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
            if (hop > 0) out.linkTarget = out.dirPath + "/" + out.base;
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
        const std::string target = ReadLink(out.dir.get(), out.base, link, path);
        if (StrangersLink(folder, link)) {
            out.strangersLink = true;
            out.linkTarget = target;
            return false;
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

}  // namespace table::save::posix

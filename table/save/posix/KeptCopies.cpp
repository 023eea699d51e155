// A copy is the user's alone to read or remove: the next open names it, and
// only the user removes it. So only copies and folders the user (or the
// list's owner) owns are made, used or named: a stranger can neither plant
// a "copy" the program would announce nor take the folder first to stop the
// road in place. A private copy's name holds both the list's device and
// inode and a checksum of the list's path, so that it is found again after
// a remount gave the list another inode.
#include "save/posix/KeptCopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "save/posix/Locate.h"
#include "save/posix/PosixFile.h"
#include "save/posix/TempFiles.h"

namespace table::save {

struct KeptCopy::State {
    posix::Fd dir;
    posix::Fd fd;  // open and locked while the save lives
    std::string name;
    std::string path;
    bool keep = false;
};

KeptCopy::KeptCopy(std::unique_ptr<State> s) : s_(std::move(s)) {}

KeptCopy::~KeptCopy() {
    if (!s_->keep) ::unlinkat(s_->dir.get(), s_->name.c_str(), 0);
}

const std::string& KeptCopy::Keep() {
    s_->keep = true;
    return s_->path;
}

namespace posix {
namespace {

// The absolute form of the path as given (not resolved: the user opens the
// list again by the same name), as a checksum.
std::string PathTag(const std::string& path) {
    std::string whole = path;
    if (path.empty() || path[0] != '/') {
        std::vector<char> cwd(4096);
        if (::getcwd(cwd.data(), cwd.size())) whole = std::string(cwd.data()) + "/" + path;
    }
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : whole) hash = (hash ^ c) * 1099511628211ull;
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
    return tag;
}

// The start of the name of a private copy of the list `st` at `path`:
// "DEVICE-INODE-PATHSUM-".
std::string PrivateCopyPrefix(const struct stat& st, const std::string& path) {
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + "-" + PathTag(path) + "-";
}

// True when `name` is a private copy of the list with `devIno` ("DEV-INO-",
// empty when the list is not there) or of the path with checksum `tag`.
bool IsPrivateCopyOf(const std::string& name, const std::string& devIno, const std::string& tag) {
    const std::size_t third = name.find('-', name.find('-') + 1);
    if (third == std::string::npos || name.size() != third + 1 + 16 + 1 + kRandomChars ||
        name[third + 17] != '-') {
        return false;
    }
    if (!IsOwnLeftover(name.c_str(), name.substr(0, third + 18))) return false;
    return (!devIno.empty() && name.compare(0, devIno.size(), devIno) == 0) ||
           name.compare(third + 1, 16, tag) == 0;
}

// True when `path` is a folder of the user's alone: not a link, theirs,
// closed to everyone else.
bool OwnPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Makes every folder of `path` that is missing, private to the user, and
// checks that the last one is the user's alone.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return OwnPrivateFolder(path);
}

// The user's state folder for copies, or nothing without a home.
std::string StateFolder() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/filmbase/copies";
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/.local/state/filmbase/copies";
    }
    return {};
}

constexpr const char* kSharedTemp = "/var/tmp";

// "filmbase-copies-UID": the user's folder in the shared temporary folder
// that outlives a restart; when a stranger made that name first, the user's
// own "filmbase-copies-UID-XXXXXX" beside it.
std::string SharedName() { return "filmbase-copies-" + std::to_string(::geteuid()); }

// The user's own folders of copies in the shared temporary folder.
std::vector<std::string> OwnSharedFolders() {
    std::vector<std::string> found;
    const std::string name = SharedName();
    DIR* d = ::opendir(kSharedTemp);
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry != name && entry.compare(0, name.size() + 1, name + "-") != 0) continue;
        const std::string folder = std::string(kSharedTemp) + "/" + entry;
        if (OwnPrivateFolder(folder)) found.push_back(folder);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

// Every private folder a copy may be in.
std::vector<std::string> PrivateFolders() {
    std::vector<std::string> folders;
    if (const std::string state = StateFolder(); !state.empty() && OwnPrivateFolder(state)) {
        folders.push_back(state);
    }
    for (std::string& f : OwnSharedFolders()) folders.push_back(std::move(f));
    return folders;
}

// The user's own folder in the shared temporary folder to write a copy in,
// made when missing; empty when none can be had.
std::string SharedFolderToWrite() {
    std::vector<std::string> shared = OwnSharedFolders();
    if (!shared.empty()) return shared.front();
    const std::string base = std::string(kSharedTemp) + "/" + SharedName();
    if (MakeFolders(base)) return base;
    std::string made = base + "-XXXXXX";
    return ::mkdtemp(made.data()) ? made : std::string();
}

// Writes the copy in `dir` under a name starting `writing`, locked, and
// gives it a name starting `prefix`, the one the next open looks for, only
// once it is whole and synced; the list's group and mode bits go with it,
// so that whoever may read the list may read its copy.
std::unique_ptr<KeptCopy> TryIn(int dir, const std::string& dirPath, const std::string& prefix,
                                const std::string& writing, const struct stat& list,
                                const std::string& old, std::string& why) {
    Fd fd;
    std::string temp;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = writing + RandomChars();
        fd.reset(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) {
        why = std::string("cannot make a copy of it: ") + std::strerror(errno);
        return nullptr;
    }
    (void)TryLock(fd.get());  // others' clean-up and listing pass a locked one by
    // A group the copy may not have (one its user is not in) leaves it in
    // the user's own, whose members are not the list's readers: then it
    // keeps no group bits.
    const bool grouped = ::fchown(fd.get(), ::geteuid() == 0 ? list.st_uid : static_cast<uid_t>(-1),
                                  list.st_gid) == 0;
    (void)::fchmod(fd.get(), list.st_mode & (grouped ? 0666 : 0606));
    // Written without the test fault: that one counts the list's writes.
    int err = WriteAt(fd.get(), old.data(), old.size(), 0, false);
    if (!err) err = Sync(fd.get());
    std::string name;
    if (!err) {
        // A link, so that no other file of that name is ever replaced; a
        // rename where the file system has no links.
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
    if (!err) err = Sync(dir);
    if (err) {
        if (!name.empty()) ::unlinkat(dir, name.c_str(), 0);
        why = std::string("cannot make a copy of it: ") + std::strerror(err);
        return nullptr;
    }
    auto s = std::make_unique<KeptCopy::State>();
    s->dir.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    s->fd = std::move(fd);
    s->name = name;
    s->path = dirPath + "/" + name;
    return std::make_unique<KeptCopy>(std::move(s));
}

}  // namespace

std::unique_ptr<KeptCopy> MakeKeptCopy(const CopyPlace& place, const std::string& old,
                                       std::string& why) {
    if (UsableFolder(place.dir)) {
        // Written as a save's temporary: one a kill cut short is cleaned up
        // by a later save, never shown to the user as a copy.
        const std::size_t max = NameMax(place.dir);
        if (auto copy = TryIn(place.dir, place.dirPath, TempPrefix(place.base, max, kCopyMark),
                              TempPrefix(place.base, max), place.st, old, why)) {
            return copy;
        }
    }
    const std::string prefix = PrivateCopyPrefix(place.st, place.path);
    const auto tryFolder = [&](const std::string& folder) -> std::unique_ptr<KeptCopy> {
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) return nullptr;
        return TryIn(dir.get(), folder, prefix, "writing-" + prefix, place.st, old, why);
    };
    // The shared temporary folder only when the state folder cannot be had.
    if (const std::string state = StateFolder(); !state.empty() && MakeFolders(state)) {
        if (auto copy = tryFolder(state)) return copy;
    }
    if (const std::string shared = SharedFolderToWrite(); !shared.empty()) {
        if (auto copy = tryFolder(shared)) return copy;
    }
    if (why.empty()) why = "no folder for a copy of it";
    return nullptr;
}

}  // namespace posix

}  // namespace table::save

namespace table {

std::vector<std::string> LeftoverCopiesOf(const std::string& path) {
    using namespace save::posix;
    std::vector<std::string> found;
    Located loc;
    bool there = false;
    try {
        there = Locate(path, loc, O_RDONLY) && S_ISREG(loc.st.st_mode);
    } catch (const std::exception&) {
        if (!loc.dir) return found;
    }
    // A copy a live save holds (locked) is that save's, not one kept; one
    // made by a stranger is no copy of ours.
    const auto usable = [&](int dir, const char* name) {
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (st.st_uid != ::geteuid() && !(there && st.st_uid == loc.st.st_uid)) return false;
        Fd held(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return !(held && LockedByAnother(held.get()));
    };
    const auto scan = [&](int dir, const std::string& folder, const auto& matches) {
        Fd copy(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* d = copy ? ::fdopendir(copy.get()) : nullptr;
        if (!d) return;
        (void)copy.release();
        while (const dirent* e = ::readdir(d)) {
            if (matches(e->d_name) && usable(::dirfd(d), e->d_name)) {
                found.push_back(folder + "/" + e->d_name);
            }
        }
        ::closedir(d);
    };
    if (loc.dir && !loc.strangersLink) {
        const std::string prefix = TempPrefix(loc.base, NameMax(loc.dir.get()), kCopyMark);
        scan(loc.dir.get(), loc.dirPath,
             [&](const char* name) { return IsOwnLeftover(name, prefix); });
    }
    const std::string devIno =
        there ? std::to_string(static_cast<unsigned long long>(loc.st.st_dev)) + "-" +
                    std::to_string(static_cast<unsigned long long>(loc.st.st_ino)) + "-"
              : std::string();
    const std::string tag = PathTag(path);
    for (const std::string& folder : PrivateFolders()) {
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) continue;
        scan(dir.get(), folder,
             [&](const char* name) { return IsPrivateCopyOf(name, devIno, tag); });
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace table

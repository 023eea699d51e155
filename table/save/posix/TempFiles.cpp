#include "save/posix/TempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "save/SaveFaults.h"

namespace table::save::posix {
namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A save writes its temporary from start to end without a pause and renames
// it as soon as it is synced: one nobody has written for this long is no
// live save's. The age decides, not only the lock: a save through another
// view of the folder (FUSE, a network mount) holds a lock this one may not
// see.
constexpr std::time_t kLeftoverAgeSeconds = 10 * 60;

// True while a test has /proc taken away or where it is not there: a
// nameless file can only be given a name through it.
bool ProcUsable() {
#ifdef __linux__
    return !ProcHidden() && ::access("/proc/self/fd", X_OK) == 0;
#else
    return false;
#endif
}

}  // namespace

std::string TempPrefix(const std::string& base, std::size_t nameMax, std::string_view mark) {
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

void RemoveLeftovers(int dir, const std::string& prefix) {
    const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (!IsOwnLeftover(e->d_name, prefix) ||
            ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            now - st.st_mtime < kLeftoverAgeSeconds) {
            continue;
        }
        Fd held(::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (held) {
            struct stat again {};
            if (LockedByAnother(held.get())) continue;  // a save is writing it
            if (::fstat(held.get(), &again) != 0 || !SameFile(again, st)) continue;
        }
        ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
}

TempFile::~TempFile() {
    if (!name_.empty() && !kept_) ::unlinkat(dir_, name_.c_str(), 0);
}

int TempFile::Create(mode_t mode) {
#ifdef O_TMPFILE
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

int TempFile::Name() {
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

int TempFile::PlaceAsNew(const std::string& base) {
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

int TempFile::PlaceOver(const std::string& base) {
    if (const int err = Name()) return err;
    if (::renameat(dir_, name_.c_str(), dir_, base.c_str()) != 0) return errno;
    kept_ = true;
    return 0;
}

}  // namespace table::save::posix

/*
 * Carries out a save's descriptor-level work with plain system calls: writing, syncing, locking
 * and comparing files. WriteAt, Sync and TryLock hand failures back as error numbers, so callers
 * need not read errno. TryLock and LockedByAnother must keep trying OFD locks first and flock
 * second, since a probe of one kind may miss a lock of the other.
 */
#include "save/posix/PosixFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "save/SaveFaults.h"

namespace table::save::posix {

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int WriteAt(int fd, const char* data, std::size_t size, off_t offset, bool listWrite) {
    while (size > 0) {
        if (listWrite) {
            // Asked on every pass, so a retry after EINTR or a short write counts again.
            if (const int fault = WriteFaultNow()) return fault;
        }
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) return EIO;
        // If 4 of 10 bytes at offset 100 are taken, the next pass writes 6 at 104.
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

int Sync(int fd) {
    if (const int fault = SyncFaultNow()) return fault;
    if (::fsync(fd) == 0 || errno == EINVAL) return 0;
    return errno;
}

namespace {
// A write lock on the whole file.
struct flock WholeFile() {
    // Zeroed start and length cover the file to its end, however it grows; OFD calls also require
    // l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fl;
}
}  // namespace

int TryLock(int fd) {
#ifdef F_OFD_SETLK
    struct flock fl = WholeFile();
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return EAGAIN;
    // EINVAL or ENOSYS suggests no OFD support here, so flock gets its turn.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EWOULDBLOCK) return EAGAIN;
    return errno;
}

bool LockedByAnother(int fd) {
#ifdef F_OFD_GETLK
    struct flock fl = WholeFile();
    // The call overwrites `fl` with a conflicting lock, or sets F_UNLCK if there is none.
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
#endif
    // flock asks nothing of the open mode.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {
std::int64_t Nanoseconds(const struct timespec& t) {
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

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

std::size_t NameMax(int dir) {
    const long n = ::fpathconf(dir, _PC_NAME_MAX);
    // No limit and a failed query both give -1, hence 255.
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

bool UsableFolder(int dir) {
    const int flags = ::fcntl(dir, F_GETFL);
#ifdef O_PATH
    if (flags < 0 || (flags & O_PATH)) return false;
#endif
    return flags >= 0;
}

bool RefusedHere(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ENAMETOOLONG;
}

}  // namespace table::save::posix

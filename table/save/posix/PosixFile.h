// Small POSIX helpers the save's steps share: an owned descriptor, whole
// writes, syncs, locks, and a file's identity.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "save/FileReplace.h"

namespace table::save::posix {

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
    void reset(int fd = -1);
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
int WriteAt(int fd, const char* data, std::size_t size, off_t offset, bool listWrite = true);

// Syncs a file or folder to the disk; 0 or the error number (a folder's
// file system that cannot sync one, EINVAL, counts as done).
int Sync(int fd);

// Takes an exclusive lock on the whole open file without waiting: 0, EAGAIN
// when another holds it, or the error number. An OFD lock where there is
// one (so that two descriptors of one process exclude each other too),
// flock where not.
int TryLock(int fd);

// True when another open file holds a lock on `fd`'s file that TryLock
// would meet; a file opened for reading only can be asked too.
bool LockedByAnother(int fd);

// True when both are the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// The identity a stat gives.
FileIdentity IdentityOf(const struct stat& st);

// The longest name the folder takes.
std::size_t NameMax(int dir);

// A folder that may be read and written: one opened for its path alone
// (O_PATH) can be neither listed nor synced.
bool UsableFolder(int dir);

// Errors of making a file in a folder that mean "not here", not "failed".
bool RefusedHere(int err);

}  // namespace table::save::posix

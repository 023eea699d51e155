// Loading a film file: reading it whole, then the line rules over the bytes.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "file/FilmImport.h"
#include "file/PartedRead.h"
#include "file/ReadBuffer.h"
#include "save/SaveLock.h"
#include "text/LineEndMask.h"
#ifdef _WIN32
#include "save/win/WinPath.h"
#endif

namespace table {
namespace {

constexpr char kLf = '\n';

// Run before every read of a file, for tests, one read at a time.
std::function<void()> readHook;
std::mutex readHookMutex;
// A read fault planted by a test: the byte a read stops before, and the
// error a read that starts there fails with (0: none).
std::atomic<std::uint64_t> faultAt{0};
std::atomic<int> faultError{0};
// Files of this size or more are read in this many parts, for tests (0
// parts: as ReadParts says).
std::size_t partedFrom = 0;
int partedParts = 0;
// How long a load waits for a save in place to let go of the file.
int saveWaitMs = save::kLockWaitMs;
constexpr char kEof = '\x1A';  // Ctrl+Z

// Owns the bytes of a film file while it is read and applies the line rules
// to them. They go to the table as they are: a row of six lines each ended
// by CR LF, as the film files are (or each by LF alone), is handed over as
// its place in the text and its six lengths. Any other row (a lone CR, ends
// of both kinds, a Ctrl+Z, a field too long for the compact record, the end
// of the file within a row) has its text moved down over the line ends
// within its own bytes, and is handed over field by field.
class FilmFileLoader {
  public:
    // `buf` (malloc'ed, `size` bytes) goes to `table` at once, which must
    // not be touched until Fill returns.
    FilmFileLoader(FilmTable& table, char* buf, std::size_t size)
        : table_(table), buf_(buf), size_(size) {
        table_.StartLoad(buf, size);
    }

    // Fills the table. On an exception the rows filled so far stay in it.
    void Fill() {
        Reserve();
        try {
            Run();
        } catch (...) {
            table_.FinishLoad(size_);
            throw;
        }
        table_.FinishLoad(size_);
    }

  private:
    // The first CR, LF or Ctrl+Z at or after `from`, or size_. Bytes at or
    // after the read position are never written, so a block's mask stays
    // true while a row's text moves down behind it.
    std::size_t NextSpecial(std::size_t from) {
        while (from < size_) {
            const std::size_t block = from - from % linemask::kBlock;
            if (block != maskBlock_) {
                maskBlock_ = block;
                mask_ = linemask::Mask(buf_ + block, std::min(linemask::kBlock, size_ - block));
            }
            const std::uint64_t m = mask_ & (~std::uint64_t{0} << (from - block));
            if (m) return block + static_cast<std::size_t>(std::countr_zero(m));
            from = block + linemask::kBlock;
        }
        return size_;
    }

    bool AtEnd() const { return p_ >= size_ || buf_[p_] == kEof; }

    // Reads one line: its text, with every CR dropped, up to an LF, a Ctrl+Z
    // or the end, moved down to w_. A Ctrl+Z is consumed and the rest of its
    // physical line skipped; an LF is consumed. The skip stops short of a
    // second Ctrl+Z, so that the end-of-file test after the line still sees
    // it.
    void ReadLine() {
        for (;;) {
            const std::size_t stop = NextSpecial(p_);
            if (stop > p_) {
                if (w_ != p_) std::memmove(buf_ + w_, buf_ + p_, stop - p_);
                w_ += stop - p_;
                p_ = stop;
            }
            if (p_ >= size_) return;
            const char c = buf_[p_++];
            if (c == kLf) return;
            if (c == kEof) break;
            // A CR: mostly the first half of a CR LF, ending the line here.
            if (p_ < size_ && buf_[p_] == kLf) {
                ++p_;
                return;
            }
        }
        // After a Ctrl+Z: skip to and over the next LF, or up to a Ctrl+Z.
        for (;;) {
            const std::size_t stop = NextSpecial(p_);
            if (stop >= size_) {
                p_ = size_;
                return;
            }
            if (buf_[stop] == kLf) {
                p_ = stop + 1;
                return;
            }
            if (buf_[stop] == kEof) {
                p_ = stop;
                return;
            }
            p_ = stop + 1;  // a CR
        }
    }

    // Room for the rows up front, so that they are not moved as they come.
    // Counting the line ends first would cost a pass over the whole file;
    // a guess of one row in 32 bytes covers the film lists there are, and
    // the room never written costs no memory. A list of shorter rows grows
    // as it goes.
    void Reserve() { (void)table_.ReserveLoadedRows(size_ / 32 + 16); }

    // A row of six lines all ended by CR LF, or all by LF alone, each shorter
    // than the record's limit, from p_: handed to the table and true, or
    // false with nothing done.
    bool PlainRow() {
        FilmTable::FieldLengths lengths{};
        std::size_t p = p_;
        // The first line's end says which the row should have.
        const std::size_t first = NextSpecial(p);
        const bool lfOnly = first < size_ && buf_[first] == kLf;
        const std::size_t end = lfOnly ? 1 : 2;
        for (std::size_t f = 0; f < lengths.size(); ++f) {
            const std::size_t stop = f == 0 ? first : NextSpecial(p);
            const bool ended =
                lfOnly ? stop < size_ && buf_[stop] == kLf
                       : stop + 1 < size_ && buf_[stop] == '\r' && buf_[stop + 1] == kLf;
            if (!ended || stop - p >= FilmTable::kLongField) return false;
            lengths[f] = static_cast<std::uint8_t>(stop - p);
            p = stop + end;
        }
        table_.AppendLoadedRow(p_, lengths, lfOnly);
        p_ = p;
        return true;
    }

    // Any other row from p_, by the line rules, its text moved down within
    // its own bytes.
    void OddRow() {
        FilmTable::FieldStarts starts{};
        FilmTable::FieldSizes sizes{};
        w_ = p_;
        for (std::size_t f = 0; f < starts.size(); ++f) {
            starts[f] = w_;
            ReadLine();
            sizes[f] = w_ - starts[f];
            if (sizes[f] > std::numeric_limits<std::uint32_t>::max()) {
                // The row keeps the fields read before; the others stay
                // empty.
                for (std::size_t g = f; g < starts.size(); ++g) starts[g] = sizes[g] = 0;
                table_.AppendLoadedFields(starts, sizes);
                throw std::length_error("field too long");
            }
        }
        table_.AppendLoadedFields(starts, sizes);
    }

    void Run() {
        for (;;) {
            if (!PlainRow()) OddRow();
            if (AtEnd()) return;
        }
    }

    FilmTable& table_;
    char* buf_;
    std::size_t size_;
    std::size_t p_ = 0;  // next byte to read
    std::size_t w_ = 0;  // end of the odd row's text moved down so far
    std::size_t maskBlock_ = std::numeric_limits<std::size_t>::max();
    std::uint64_t mask_ = 0;
};

// The bytes read so far, in a malloc'ed block that the table can take over.
struct MallocBuffer {
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    MallocBuffer() = default;
    MallocBuffer(const MallocBuffer&) = delete;
    MallocBuffer& operator=(const MallocBuffer&) = delete;
    ~MallocBuffer() { std::free(data); }
    void Reserve(std::size_t n) {
        if (n <= capacity) return;
        char* p = data ? static_cast<char*>(std::realloc(data, n)) : AllocateReadBuffer(n);
        if (!p) throw std::bad_alloc();
        data = p;
        capacity = n;
    }
    char* Release() {
        char* p = data;
        data = nullptr;
        capacity = size = 0;
        return p;
    }
};

#ifndef _WIN32
// The folder a name's file is in, and the file's name within it. A name the
// system takes whole is used as it is; a longer one (past PATH_MAX, as a save
// that walks folders one at a time may leave a list) is walked in pieces the
// system takes, each folder opened from the one before, links followed and
// ".." taken in the folder it is met in, as the system reads the whole name.
struct Folder {
    explicit Folder(const std::string& path) : leaf(path.c_str()) {
        const std::size_t slash = path.rfind('/');
        if (path.size() < PATH_MAX || slash == std::string::npos) return;
        leaf = path.c_str() + slash + 1;
        std::size_t at = 0;
        if (path[0] == '/') {
            fd = Open(AT_FDCWD, "/");
            at = 1;
        }
        while (err == 0 && at < slash) {
            // The longest run of whole folder names shorter than PATH_MAX.
            std::size_t end = slash;
            while (end > at && end - at >= PATH_MAX) {
                const std::size_t before = path.rfind('/', end - 1);
                end = before == std::string::npos || before < at ? at : before;
            }
            if (end <= at) {
                err = ENAMETOOLONG;  // one folder's name alone is too long
                break;
            }
            const int next = Open(fd, path.substr(at, end - at).c_str());
            if (fd != AT_FDCWD) ::close(fd);
            fd = next;
            if (fd < 0) {
                err = errno;
                fd = AT_FDCWD;
            }
            at = end + 1;
        }
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd != AT_FDCWD) ::close(fd);
    }

    // A folder one may search but not read still leads to its files.
    static int Open(int at, const char* name) {
#ifdef O_PATH
        return ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
        return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    }

    int fd = AT_FDCWD;
    const char* leaf;
    int err = 0;  // errno of the folder that could not be opened
};
#endif

// A file opened for reading, which is known to be a regular file: a FIFO, a
// device (a link to /dev/zero), a socket or a folder is refused, so that
// opening never waits for a writer and reading always ends.
class RegularFile {
  public:
    // Throws InOutError when the file cannot be opened or is not regular.
    explicit RegularFile(const std::string& path) {
        errno = 0;
#ifdef _WIN32
        // The save's own wide form of the name, so that what it saved under a
        // name of any length opens again.
        const std::wstring wide = WidePath(path);
        if (wide.empty()) throw InOutError(InOutError::kInvalidFilename);
        fd_ = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
#else
        Folder folder(path);
        if (folder.err) throw InOutError(InOutError::CodeForOpenError(folder.err, path));
        // Looked at before it is opened, so that a device is not even opened
        // (opening some has effects of its own); checked again once open,
        // since the name may have changed hands in between.
        struct stat before {};
        if (::fstatat(folder.fd, folder.leaf, &before, 0) == 0 && !S_ISREG(before.st_mode)) {
            throw InOutError(InOutError::kAccessDenied);
        }
        // Without O_NONBLOCK a FIFO that took the place of the file would
        // block here until someone writes to it.
        fd_ = ::openat(folder.fd, folder.leaf, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A walked folder is known to be there: the file alone is missing.
        if (fd_ < 0 && errno == ENOENT && folder.fd != AT_FDCWD) {
            throw InOutError(InOutError::kFileNotFound);
        }
#endif
        if (fd_ < 0) throw InOutError(InOutError::CodeForOpenError(errno, path));
        WaitForSaves();
        StatBuf st{};
        if (Fstat(fd_, &st) != 0 || !IsRegular(st)) {
            Close();
            throw InOutError(InOutError::kAccessDenied);
        }
        size_ = static_cast<std::uintmax_t>(st.st_size);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() { Close(); }

    // The file as it was when opened, for a save to know it by.
    FileIdentity Identity() const { return IdentityOfOpenFile(fd_); }

    // The size the file had when it was opened: what is read, and no more.
    std::uintmax_t size() const { return size_; }

    // True when a save was still writing the file when the wait for it ended.
    bool HeldBySave() const { return heldBySave_; }

    // Reads up to `n` bytes; 0 at the end, -1 on a read error.
    std::ptrdiff_t Read(char* to, std::size_t n) {
        n = std::min(n, kMostAtOnce);
        RunReadHook();
        for (;;) {
            const int planted = PlantedFault(pos_, n);
#ifdef _WIN32
            const int got = planted ? -1 : _read(fd_, to, static_cast<unsigned>(n));
            if (planted) errno = planted;
#else
            const ssize_t got = planted ? -1 : ::read(fd_, to, n);
            if (planted) errno = planted;
            if (got < 0 && errno == EINTR) continue;
#endif
            if (got > 0) pos_ += static_cast<std::uint64_t>(got);
            return static_cast<std::ptrdiff_t>(got);
        }
    }

#ifndef _WIN32
    // Reads up to `n` bytes at offset `at`, leaving the file's position as
    // it is; 0 at the end, -1 on a read error. Several threads may read at
    // once.
    std::ptrdiff_t ReadAt(char* to, std::size_t n, std::uint64_t at) {
        n = std::min(n, kMostAtOnce);
        RunReadHook();
        for (;;) {
            const int planted = PlantedFault(at, n);
            const ssize_t got = planted ? -1 : ::pread(fd_, to, n, static_cast<off_t>(at));
            if (planted) errno = planted;
            if (got < 0 && errno == EINTR) continue;
            return static_cast<std::ptrdiff_t>(got);
        }
    }
#endif

    void Close() {
        if (fd_ < 0) return;
#ifdef _WIN32
        _close(fd_);
#else
        ::close(fd_);
#endif
        fd_ = -1;
    }

  private:
    // One call reads at most a little under 2 GB on every system.
    static constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

    static void RunReadHook() {
        if (!readHook) return;
        const std::lock_guard<std::mutex> one(readHookMutex);
        if (readHook) readHook();
    }

    // The error a test planted for a read of up to `n` bytes at `at` (0 for
    // none), `n` made shorter where the read would reach the bad byte.
    static int PlantedFault(std::uint64_t at, std::size_t& n) {
        int err = faultError.load();
        if (err == 0) return 0;
        const std::uint64_t bad = faultAt.load();
        if (at < bad) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, bad - at));
            return 0;
        }
        if (at > bad) return 0;
        // A signal comes once; a bad block stays bad.
        if (err == EINTR && !faultError.compare_exchange_strong(err, 0)) return 0;
        return err;
    }

    // A save in place of this program holds the file locked while it writes:
    // a read waits a little for it, so as not to take half of each list. A
    // save that takes longer leaves the file half written, which is read but
    // is no whole list; a file without locks is read as it is.
    void WaitForSaves() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(saveWaitMs);
        for (;;) {
            const int got = TakeReadLock();
            if (got >= 0) return;  // taken, or a file without locks
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        heldBySave_ = true;
    }

    // 0 when the read lock is taken, 1 when the file takes no locks, -1 when
    // a save holds it.
    int TakeReadLock() {
#ifdef _WIN32
        // A save on Windows locks one byte far past any list's end (Windows
        // enforces a lock on reads of its range, so none is on the list's
        // bytes); a shared lock of that byte keeps a save from starting
        // while the file is read, and it goes with the handle.
        OVERLAPPED at{};
        at.OffsetHigh = save::kWinLockOffsetHigh;
        const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
        if (::LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
        const DWORD err = ::GetLastError();
        return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? -1 : 1;
#elif defined(F_OFD_SETLK)
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 0;
        return errno == EAGAIN || errno == EACCES ? -1 : 1;
#else
        return 1;
#endif
    }

#ifdef _WIN32
    using StatBuf = struct _stat64;
    static int Fstat(int fd, StatBuf* st) { return _fstat64(fd, st); }
    static bool IsRegular(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
#else
    using StatBuf = struct stat;
    static int Fstat(int fd, StatBuf* st) { return ::fstat(fd, st); }
    static bool IsRegular(const StatBuf& st) { return S_ISREG(st.st_mode); }
#endif

    int fd_ = -1;
    std::uintmax_t size_ = 0;
    std::uint64_t pos_ = 0;  // where Read reads next
    bool heldBySave_ = false;
};

// Reads the file up to the size it had when opened; a file that grows in the
// meantime, or lies about its size, ends there. Returns false on a read
// error, with the bytes read until then in `buf`.
bool ReadAll(RegularFile& f, MallocBuffer& buf) {
    if (f.size() >= std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    const std::size_t size = static_cast<std::size_t>(f.size());
    try {
        buf.Reserve(size + 1);
    } catch (const std::bad_alloc&) {
        // Not all of it fits: read what does, growing as it goes, so that
        // the rows before memory ran out can still be shown.
    }
#ifndef _WIN32
    // A big file is read by a few threads at once into its whole buffer; one
    // whose buffer did not fit is read below, the buffer growing as it goes.
    const int parts = partedParts > 0 ? (size >= partedFrom ? partedParts : 1) : ReadParts(size);
    if (parts > 1 && buf.capacity > size) {
        buf.size = ReadInParts(
            buf.data, size, parts,
            [&f](char* to, std::size_t n, std::uint64_t at) { return f.ReadAt(to, n, at); });
        // A part cut short or broken off ends the list where it stopped.
        if (buf.size < size) return false;
        char probe = 0;
        return f.ReadAt(&probe, 1, size) >= 0;
    }
#endif
    while (buf.size < size) {
        if (buf.size == buf.capacity) {
            buf.Reserve(std::min(size + 1, buf.capacity + buf.capacity / 2 + 65536));
        }
        const std::ptrdiff_t got =
            f.Read(buf.data + buf.size, std::min(size, buf.capacity) - buf.size);
        if (got < 0) return false;
        // Cut short while read: the end is not the list's end, and what is
        // there may stop in the middle of a field.
        if (got == 0) return false;
        buf.size += static_cast<std::size_t>(got);
    }
    // One byte past the size tells a plain end from a read error, which a
    // file that has no size of its own (in /proc) gives only here. What it
    // reads is not kept.
    char probe = 0;
    return f.Read(&probe, 1) >= 0;
}

void Fill(FilmTable& table, MallocBuffer& buf) {
    const std::size_t size = buf.size;
    FilmFileLoader(table, buf.Release(), size).Fill();
}

// Loads what a read got: all of the file when `complete`, else the bytes
// before a read error or before memory ran out. Returns false unless the
// whole file was read and loaded.
bool LoadRead(MallocBuffer& buf, bool complete, FilmTable& table) {
    if (!complete) {
        // The line a read broke off in is not a line of the file: a field
        // must never show half its text. Only whole lines count.
        std::size_t keep = buf.size;
        while (keep > 0 && buf.data[keep - 1] != kLf) --keep;
        buf.size = keep;
    }
    try {
        Fill(table, buf);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return complete;
}

void CopyInto(const std::string& bytes, MallocBuffer& buf) {
    buf.Reserve(bytes.size() + 1);
    std::memcpy(buf.data, bytes.data(), bytes.size());
    buf.size = bytes.size();
}

}  // namespace

void LoadFilmBytes(std::string bytes, FilmTable& table) {
    MallocBuffer buf;
    CopyInto(bytes, buf);
    bytes = std::string();
    Fill(table, buf);
}

bool LoadFilmBytesReadBrokenOff(std::string bytes, FilmTable& table) {
    MallocBuffer buf;
    CopyInto(bytes, buf);
    bytes = std::string();
    return LoadRead(buf, false, table);
}

void SetFileReadHookForTest(std::function<void()> hook) { readHook = std::move(hook); }

void FailFileReadAtForTest(std::uint64_t offset, int err) {
    faultError = 0;
    faultAt = offset;
    faultError = err;
}

void SetPartedReadForTest(std::size_t fromBytes, int parts) {
    partedFrom = fromBytes;
    partedParts = parts;
}

void SetLoadSaveWaitForTest(int milliseconds) {
    saveWaitMs = milliseconds < 0 ? save::kLockWaitMs : milliseconds;
}

bool LoadFilmFile(const std::string& path, FilmTable& table, FileIdentity& from) {
    RegularFile f(path);
    // Refused before a byte is read: its rows' places would not fit their
    // records, and the rows past the limit would show others' bytes.
    if (f.size() >= FilmTable::kPlaceLimit) throw InOutError(InOutError::kFileTooLarge);
    const FileIdentity before = f.Identity();
    MallocBuffer buf;
    bool complete = true;
    try {
        complete = ReadAll(f, buf);
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    // Another program that wrote the file while it was read (a save in place
    // that outlasted the wait, an editor) left rows of two versions mixed:
    // what was read is no whole list. The file's record is taken as it is
    // now, the version a save would write over.
    from = f.Identity();
    if (f.HeldBySave() || !(from == before)) complete = false;
    f.Close();
    return LoadRead(buf, complete, table);
}

bool LoadFilmFile(const std::string& path, FilmTable& table) {
    FileIdentity unused;
    return LoadFilmFile(path, table, unused);
}

std::string ReadImportFile(const std::string& path) {
    // Opened as a list is, so that a FIFO or a device named in the dialog
    // is refused rather than waited on or read for ever.
    RegularFile f(path);
    MallocBuffer buf;
    if (!ReadAll(f, buf)) throw InOutError(InOutError::kReadFault);
    return std::string(buf.data ? buf.data : "", buf.size);
}

}  // namespace table

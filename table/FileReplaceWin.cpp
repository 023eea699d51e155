// Replacing a file's content on Windows (the build uses this file there in
// place of FileReplace.cpp). The roads, as on the other systems:
//
// - The name is opened for reading and writing, as the system gives it
//   (UTF-16): a read-only file, or one we may not write, is refused there
//   and left alone; anything that is not a file on a disk is refused too.
// - A missing file is written under a temporary name beside it, flushed, and
//   only then moved to its name, never over a file that appeared meanwhile.
// - Replace: the new content goes to a temporary file beside the real one,
//   is flushed to the disk, and ReplaceFileW puts it in the old file's place,
//   which keeps what Windows counts as the file: its attributes, ACLs, named
//   streams, creation time and short name. The old file goes to a backup
//   name for the moment of the swap, so that a swap failing half-way can put
//   it back. A kill or power cut at any moment leaves the old or the new.
// - Write in place, where the replace would make another file of it: a file
//   with hard links (its other names would keep the old list), or a folder we
//   may not make the temporary file in. The old content is kept in memory and
//   written back on any failure.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>

#include "FileReplace.h"
#include "WinPath.h"

namespace table {
namespace {

// Writes left until the test fault; 0: no fault.
int writesUntilFault = 0;

// True when every write from the fault on fails.
bool faultLasts = false;

// True when the write about to be made is the one a test wants to fail.
bool FaultNow() {
    if (writesUntilFault <= 0 || --writesUntilFault > 0) return false;
    if (faultLasts) writesUntilFault = 1;
    return true;
}

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

[[noreturn]] void ThrowWin32(DWORD err, const std::string& what) {
    ThrowErrno(ErrnoForWin32Error(err), what);
}

// An open file handle, closed with its owner.
class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = h;
    }

  private:
    HANDLE h_;
};

// Writes all of `size` bytes at the handle's position; 0 or a Win32 error.
DWORD WriteAll(HANDLE h, const char* data, std::size_t size) {
    while (size > 0) {
        if (FaultNow()) return ERROR_WRITE_FAULT;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
        DWORD done = 0;
        if (!::WriteFile(h, data, chunk, &done, nullptr)) return ::GetLastError();
        if (done == 0) return ERROR_WRITE_FAULT;
        data += done;
        size -= done;
    }
    return 0;
}

// Hands the new content to `write` and puts it into `h` from its position.
void WriteContent(HANDLE h, const ContentWriter& write, const std::string& path) {
    write([&](std::string_view piece) {
        if (const DWORD err = WriteAll(h, piece.data(), piece.size())) {
            ThrowWin32(err, "cannot write " + path);
        }
    });
}

struct PathParts {
    std::wstring dir;  // with its trailing separator, or empty
    std::wstring base;
};

PathParts Split(const std::wstring& path) {
    const std::size_t sep = path.find_last_of(L"\\/");
    if (sep != std::wstring::npos) return {path.substr(0, sep + 1), path.substr(sep + 1)};
    if (path.size() >= 2 && path[1] == L':') return {path.substr(0, 2), path.substr(2)};
    return {L"", path};
}

constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";

std::wstring RandomChars() {
    static std::minstd_rand rng(static_cast<std::minstd_rand::result_type>(
        std::random_device{}() ^ ::GetCurrentProcessId() ^
        static_cast<unsigned>(::GetTickCount64())));
    std::wstring s(8, L'x');
    for (wchar_t& c : s) c = kAlphabet[rng() % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)];
    return s;
}

// A name beside `parts.base` nobody uses: ".NAME.filmbase-MARK-XXXXXXXX". A
// long name is left out of it, so that the temporary name is never too long
// where the real one was not.
std::wstring SideName(const PathParts& parts, const wchar_t* mark) {
    const std::wstring base = parts.base.size() <= 200 ? L"." + parts.base : std::wstring();
    return parts.dir + base + L".filmbase-" + mark + L"-" + RandomChars();
}

// A new file beside the one saved, removed again unless kept.
class TempFile {
  public:
    explicit TempFile(const PathParts& parts) : parts_(parts) {}
    ~TempFile() {
        handle_.reset();
        if (!name_.empty() && !kept_) ::DeleteFileW(name_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Makes the file; 0 or a Win32 error.
    DWORD Create() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring name = SideName(parts_, L"save");
            HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                handle_.reset(h);
                name_ = name;
                return 0;
            }
            const DWORD err = ::GetLastError();
            if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return err;
        }
        return ERROR_FILE_EXISTS;
    }

    // Writes the content, flushes it to the disk and closes the file.
    void Fill(const ContentWriter& write, const std::string& path) {
        WriteContent(handle_.get(), write, path);
        if (!::FlushFileBuffers(handle_.get()))
            ThrowWin32(::GetLastError(), "cannot write " + path);
        handle_.reset();
    }

    const std::wstring& name() const { return name_; }
    void Keep() { kept_ = true; }

  private:
    PathParts parts_;
    Handle handle_;
    std::wstring name_;
    bool kept_ = false;
};

// Errors of making a file in a folder that mean "not here", not "failed".
bool RefusedHere(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT ||
           err == ERROR_FILENAME_EXCED_RANGE || err == ERROR_INVALID_NAME;
}

// The replace road; false, with nothing left behind, where the folder does
// not let it be taken.
bool ReplaceByTemporary(const std::string& path, const std::wstring& wide,
                        const BY_HANDLE_FILE_INFORMATION& old, const ContentWriter& write) {
    const PathParts parts = Split(wide);
    TempFile temp(parts);
    if (const DWORD err = temp.Create()) {
        if (RefusedHere(err)) return false;
        ThrowWin32(err, "cannot make a temporary file beside " + path);
    }
    temp.Fill(write, path);

    const std::wstring backup = SideName(parts, L"old");
    if (!::ReplaceFileW(wide.c_str(), temp.name().c_str(), backup.c_str(), 0, nullptr, nullptr)) {
        const DWORD err = ::GetLastError();
        // The old file was moved to the backup name and the new one could
        // not take its place: the old one goes back.
        if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            !::MoveFileExW(backup.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
            throw std::runtime_error("cannot save " + path +
                                     ": the old list could not be put back from its backup");
        }
        // Neither file moved: the old file cannot be removed from its folder
        // or its security not given to the new one, and writing in place
        // keeps it whole.
        if (err == ERROR_UNABLE_TO_REMOVE_REPLACED || err == ERROR_ACCESS_DENIED) return false;
        ThrowWin32(err, "cannot save " + path);
    }
    temp.Keep();
    ::DeleteFileW(backup.c_str());

    // ReplaceFileW gives the new file the old one's attributes and creation
    // time; where it does not (emulations of it), they are given here.
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = ::GetFileAttributesW(wide.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kept) != (old.dwFileAttributes & kept)) {
        ::SetFileAttributesW(wide.c_str(), (now & ~kept) | (old.dwFileAttributes & kept));
    }
    Handle file(::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) ::SetFileTime(file.get(), &old.ftCreationTime, nullptr, nullptr);
    return true;
}

// Puts the handle's position at the file's start; 0 or a Win32 error.
DWORD Rewind(HANDLE h) {
    LARGE_INTEGER zero{};
    return ::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) ? 0 : ::GetLastError();
}

// The list file opened to be read and written, shared with every other
// opener so that nothing else is locked out; INVALID_HANDLE_VALUE on failure.
HANDLE OpenForSave(const std::wstring& wide) {
    return ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads the whole file from its start.
std::string ReadAll(HANDLE h, const std::string& path) {
    std::string bytes;
    char buf[65536];
    if (const DWORD err = Rewind(h)) {
        ThrowWin32(err, "cannot read " + path + " to keep its content");
    }
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(h, buf, sizeof buf, &got, nullptr))
            ThrowWin32(::GetLastError(), "cannot read " + path + " to keep its content");
        if (got == 0) break;
        bytes.append(buf, got);
    }
    return bytes;
}

// The road in place, with the old content written back on any failure.
void WriteInPlace(HANDLE h, const std::string& path, const ContentWriter& write) {
    const std::string old = ReadAll(h, path);
    try {
        if (const DWORD err = Rewind(h)) ThrowWin32(err, "cannot write " + path);
        WriteContent(h, write, path);
        if (!::SetEndOfFile(h) || !::FlushFileBuffers(h))
            ThrowWin32(::GetLastError(), "cannot write " + path);
    } catch (const std::exception& e) {
        DWORD err = Rewind(h);
        if (!err) err = WriteAll(h, old.data(), old.size());
        if (!err && (!::SetEndOfFile(h) || !::FlushFileBuffers(h))) err = ::GetLastError();
        if (err) {
            throw std::runtime_error(std::string(e.what()) +
                                     "; its old content could not be put back: " +
                                     std::strerror(ErrnoForWin32Error(err)));
        }
        throw;
    }
}

// A missing file: written aside and moved to its name only when complete.
void CreateFresh(const std::string& path, const std::wstring& wide, const ContentWriter& write) {
    const PathParts parts = Split(wide);
    if (parts.base.empty()) ThrowErrno(EISDIR, "cannot open " + path);
    TempFile temp(parts);
    if (const DWORD err = temp.Create()) ThrowWin32(err, "cannot create " + path);
    temp.Fill(write, path);
    // Without MOVEFILE_REPLACE_EXISTING: a file made under that name since
    // it was found missing is not overwritten.
    if (!::MoveFileExW(temp.name().c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) {
            throw std::runtime_error("cannot save " + path + ": the file was made meanwhile");
        }
        ThrowWin32(err, "cannot create " + path);
    }
    temp.Keep();
}

}  // namespace

void FailNthFileWriteForTest(int n) {
    writesUntilFault = n;
    faultLasts = false;
}
void FailFileWritesFromForTest(int n, int) {
    writesUntilFault = n;
    faultLasts = true;
}
// What these seams reach on other systems (a rename relative to a folder,
// /proc, a lock's wait) has no counterpart in this file.
void SetBeforeRenameHookForTest(std::function<void()>) {}
void HideProcForTest(bool) {}
void SetLockWaitForTest(int) {}

namespace {

// 100 ns ticks since 1601 as ns since 1970.
std::int64_t UnixNs(LARGE_INTEGER t) {
    constexpr std::int64_t k1601To1970 = 116444736000000000LL;
    return (t.QuadPart - k1601To1970) * 100;
}

FileIdentity IdentityOfHandle(HANDLE h) {
    FileIdentity id;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info) ||
        !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
        return id;
    }
    id.known = true;
    id.device = info.dwVolumeSerialNumber;
    id.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    id.modified = UnixNs(basic.LastWriteTime);
    id.changed = UnixNs(basic.ChangeTime);
    return id;
}

}  // namespace

FileIdentity IdentityOfFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return {};
    Handle h(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return IdentityOfHandle(h.get());
}

FileIdentity IdentityOfOpenFile(int fd) {
    return IdentityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

// A save here never leaves a copy of the old list behind: the in-place road
// writes the old bytes back from memory.
std::vector<std::string> LeftoverCopiesOf(const std::string&) { return {}; }

void ReplaceFileContent(const std::string& path, const ContentWriter& write, FileIdentity& known,
                        IfChanged ifChanged) {
    if (known.known && ifChanged == IfChanged::kRefuse) {
        const FileIdentity now = IdentityOfFile(path);
        if (!now.known) {
            throw FileChangedError(FileChangedError::Kind::kGone, "cannot save " + path + ": gone");
        }
        if (now.device != known.device || now.file != known.file) {
            throw FileChangedError(FileChangedError::Kind::kReplaced,
                                   "cannot save " + path + ": another file is there now");
        }
        if (now != known) {
            throw FileChangedError(FileChangedError::Kind::kChanged,
                                   "cannot save " + path + ": changed since it was loaded");
        }
    }
    ReplaceFileContent(path, write);
    known = IdentityOfFile(path);
}

void ReplaceFileContent(const std::string& path, const ContentWriter& write) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) ThrowErrno(EINVAL, "cannot open " + path);
    // Opened to write, as on the other systems: a read-only file is refused
    // here. Others may go on reading, writing or renaming it meanwhile.
    Handle file(OpenForSave(wide));
    if (!file) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return CreateFresh(path, wide, write);
        ThrowWin32(err, "cannot open " + path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        throw std::runtime_error("cannot save " + path + ": not a regular file");
    }
    // The attribute decides, not what the handle was given: an administrator
    // (or root under Wine) may open a read-only file for writing.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ThrowErrno(EACCES, "cannot open " + path);
    if (info.nNumberOfLinks <= 1) {
        // Closed first: the swap needs the file free of our own handle.
        file.reset();
        if (ReplaceByTemporary(path, wide, info, write)) return;
        file.reset(OpenForSave(wide));
        if (!file) ThrowWin32(::GetLastError(), "cannot open " + path);
    }
    WriteInPlace(file.get(), path, write);
}

}  // namespace table

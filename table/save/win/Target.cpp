// The Windows steps of a save. As on the other systems:
//
// - The name is opened for reading and writing, as the system gives it
//   (UTF-16, long names through the \\?\ form): a read-only file, or one we
//   may not write, is refused there and left alone; anything that is not a
//   file on a disk is refused too.
// - Saves of one file take turns by a LockFileEx lock on one byte far past
//   any list's end, so that the lock, which Windows enforces on reads and
//   writes of its range, never stops another program reading the list. The
//   identity is checked under that lock, on the handle that is written.
// - The rename road: the new content goes to a temporary file beside the
//   real one, is flushed to the disk, and ReplaceFileW puts it in the old
//   file's place, which keeps what Windows counts as the file: its
//   attributes, ACLs, named streams, creation time and short name. The old
//   file goes to a backup name for the moment of the swap, so that a swap
//   failing half-way can put it back.
// - In place, where the replace would make another file of it: a file with
//   hard links (its other names would keep the old list), or a folder we may
//   not make the temporary file in.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwctype>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "save/SaveFaults.h"
#include "save/SaveLock.h"
#include "save/SaveSystem.h"
#include "save/win/Handle.h"
#include "save/win/KeptCopies.h"
#include "save/win/WinPath.h"

namespace table::save {

using win::Handle;

struct Target::State {
    std::string path;
    std::wstring wide;
    Handle file;
    BY_HANDLE_FILE_INFORMATION info{};
    bool exists = false;
    bool regular = false;
};

struct Replacement::State {
    std::string path;
    std::wstring target;
    win::PathParts parts;
    Handle temp;
    std::wstring name;
    BY_HANDLE_FILE_INFORMATION old{};
    bool placed = false;
};

namespace win {

int WriteAt(HANDLE h, std::string_view bytes, std::uint64_t offset, bool listWrite) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        if (listWrite) {
            if (const int fault = WriteFaultNow()) return fault;
        }
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        if (!::WriteFile(h, data, chunk, &done, &at)) return ErrnoForWin32Error(::GetLastError());
        if (done == 0) return EIO;
        data += done;
        size -= done;
        offset += done;
    }
    return 0;
}

int Sync(HANDLE h) {
    if (const int fault = SyncFaultNow()) return fault;
    return ::FlushFileBuffers(h) ? 0 : ErrnoForWin32Error(::GetLastError());
}

namespace {
// 100 ns ticks since 1601 as ns since 1970.
std::int64_t UnixNs(LARGE_INTEGER t) {
    constexpr std::int64_t k1601To1970 = 116444736000000000LL;
    return (t.QuadPart - k1601To1970) * 100;
}

constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
}  // namespace

std::wstring RandomChars() {
    static std::minstd_rand rng(static_cast<std::minstd_rand::result_type>(
        std::random_device{}() ^ ::GetCurrentProcessId() ^
        static_cast<unsigned>(::GetTickCount64())));
    std::wstring s(6, L'x');
    for (wchar_t& c : s) c = kAlphabet[rng() % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)];
    return s;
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

PathParts Split(const std::wstring& path) {
    const std::size_t sep = path.find_last_of(L"\\/");
    if (sep != std::wstring::npos) return {path.substr(0, sep + 1), path.substr(sep + 1)};
    if (path.size() >= 2 && path[1] == L':') return {path.substr(0, 2), path.substr(2)};
    return {L"", path};
}

std::wstring SidePrefix(const PathParts& parts, const wchar_t* mark) {
    const std::wstring base = parts.base.size() <= 200 ? L"." + parts.base : std::wstring();
    return parts.dir + base + L".filmbase-" + mark + L"-";
}

std::wstring SideName(const PathParts& parts, const wchar_t* mark) {
    return SidePrefix(parts, mark) + RandomChars();
}

}  // namespace win

namespace {

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

[[noreturn]] void ThrowWin32(DWORD err, const std::string& what) {
    ThrowErrno(ErrnoForWin32Error(err), what);
}

// The list file opened to be read and written, shared with every other
// opener so that nothing else is locked out; INVALID_HANDLE_VALUE on failure.
HANDLE OpenForSave(const std::wstring& wide) {
    return ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file at a name, opened only to be looked at.
HANDLE OpenToLook(const std::wstring& wide) {
    return ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Errors of making a file in a folder that mean "not here", not "failed".
bool RefusedHere(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT ||
           err == ERROR_FILENAME_EXCED_RANGE || err == ERROR_INVALID_NAME;
}

// Makes a new temporary beside `parts.base`; 0 or a Win32 error.
DWORD CreateTemp(Replacement::State& s) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = win::SideName(s.parts, L"save");
        HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            s.temp.reset(h);
            s.name = name;
            return 0;
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return err;
    }
    return ERROR_FILE_EXISTS;
}

}  // namespace

Target::Target(const std::string& path) : s_(std::make_unique<State>()) {
    s_->path = path;
    s_->wide = WidePath(path);
    if (s_->wide.empty()) ThrowErrno(EINVAL, "cannot open " + path);
    if (win::Split(s_->wide).base.empty()) ThrowErrno(EISDIR, "cannot open " + path);
    // Opened to write, as on the other systems: a read-only file is refused
    // here. Others may go on reading, writing or renaming it meanwhile.
    s_->file.reset(OpenForSave(s_->wide));
    if (!s_->file) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND) return;
        ThrowWin32(err, "cannot open " + path);
    }
    s_->exists = true;
    BY_HANDLE_FILE_INFORMATION& info = s_->info;
    s_->regular = ::GetFileType(s_->file.get()) == FILE_TYPE_DISK &&
                  ::GetFileInformationByHandle(s_->file.get(), &info) &&
                  !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    // The attribute decides, not what the handle was given: an administrator
    // (or root under Wine) may open a read-only file for writing.
    if (s_->regular && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        ThrowErrno(EACCES, "cannot open " + path);
    }
}

Target::~Target() = default;

const std::string& Target::Path() const { return s_->path; }
bool Target::Exists() const { return s_->exists; }
bool Target::Regular() const { return s_->regular; }
const std::string& Target::LinkTarget() const {
    static const std::string none;
    return none;
}
bool Target::StrangersLink() const { return false; }

int Target::Lock(int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        OVERLAPPED at{};
        at.OffsetHigh = kWinLockOffsetHigh;
        if (::LockFileEx(s_->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                         0, &at)) {
            return 0;
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) {
            // A file system without locks (some network ones) is saved
            // without.
            if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) return 0;
            return ErrnoForWin32Error(err);
        }
        if (std::chrono::steady_clock::now() >= until) return EAGAIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileIdentity Target::Identity() const {
    ::GetFileInformationByHandle(s_->file.get(), &s_->info);
    return win::IdentityOfHandle(s_->file.get());
}

bool Target::StillAtName() const {
    Handle there(OpenToLook(s_->wide));
    BY_HANDLE_FILE_INFORMATION now{};
    return there && ::GetFileInformationByHandle(there.get(), &now) &&
           now.dwVolumeSerialNumber == s_->info.dwVolumeSerialNumber &&
           now.nFileIndexHigh == s_->info.nFileIndexHigh &&
           now.nFileIndexLow == s_->info.nFileIndexLow;
}

// What a killed save left: a temporary nobody has written for ten minutes
// (a live save writes its own from start to end and then moves it) and
// that can be deleted at all (a live save holds its own open without
// letting it go). Only names a save gives: six letters or digits after the
// mark, so ".NAME.filmbase-save-backup01" stays.
void Target::RemoveLeftovers() {
    const std::wstring prefix = win::SidePrefix(win::Split(s_->wide), L"save");
    const std::wstring dir = win::Split(prefix).dir;
    const std::wstring start = win::Split(prefix).base;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    };
    constexpr std::uint64_t kTenMinutes = 10ull * 60 * 10000000;  // 100 ns ticks
    WIN32_FIND_DATAW e{};
    HANDLE find = ::FindFirstFileW((prefix + L"*").c_str(), &e);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = e.cFileName;
        if ((e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.size() != start.size() + 6 ||
            name.compare(0, start.size(), start) != 0 ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start.size()), name.end(),
                         [](wchar_t c) { return std::iswalnum(c) && c < 128; }) ||
            ticks(now) < ticks(e.ftLastWriteTime) + kTenMinutes) {
            continue;
        }
        ::DeleteFileW((dir + name).c_str());
    } while (::FindNextFileW(find, &e));
    ::FindClose(find);
}

std::unique_ptr<Replacement> Target::MakeReplacement() {
    if (s_->info.nNumberOfLinks > 1) return nullptr;
    RemoveLeftovers();
    auto s = std::make_unique<Replacement::State>();
    s->path = s_->path;
    s->target = s_->wide;
    s->parts = win::Split(s_->wide);
    s->old = s_->info;
    if (const DWORD err = CreateTemp(*s)) {
        if (RefusedHere(err)) return nullptr;
        ThrowWin32(err, "cannot make a temporary file beside " + s_->path);
    }
    return std::make_unique<Replacement>(std::move(s));
}

std::unique_ptr<Replacement> Target::MakeNew() {
    auto s = std::make_unique<Replacement::State>();
    s->path = s_->path;
    s->target = s_->wide;
    s->parts = win::Split(s_->wide);
    if (const DWORD err = CreateTemp(*s)) ThrowWin32(err, "cannot create " + s_->path);
    return std::make_unique<Replacement>(std::move(s));
}

int Target::ReadAll(std::string& bytes) {
    bytes.clear();
    char buf[65536];
    for (std::uint64_t at = 0;;) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(s_->file.get(), buf, sizeof buf, &got, &where)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_HANDLE_EOF) break;
            return ErrnoForWin32Error(err);
        }
        if (got == 0) break;
        bytes.append(buf, got);
        at += got;
    }
    return 0;
}

int Target::Reserve(std::uint64_t) { return 0; }

std::unique_ptr<KeptCopy> Target::KeepCopy(const std::string& old, std::string& why) {
    return win::MakeKeptCopy(s_->wide, old, why);
}

int Target::WriteAt(std::string_view bytes, std::uint64_t offset) {
    return win::WriteAt(s_->file.get(), bytes, offset);
}

int Target::Truncate(std::uint64_t length) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFilePointerEx(s_->file.get(), at, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(s_->file.get())) {
        return ErrnoForWin32Error(::GetLastError());
    }
    return 0;
}

int Target::Sync() { return win::Sync(s_->file.get()); }

void Target::RestoreModeBits() {}

void Target::Release() { s_->file.reset(); }

Replacement::Replacement(std::unique_ptr<State> s) : s_(std::move(s)) {}

Replacement::~Replacement() {
    s_->temp.reset();
    if (!s_->name.empty() && !s_->placed) ::DeleteFileW(s_->name.c_str());
}

int Replacement::WriteAt(std::string_view bytes, std::uint64_t offset) {
    return win::WriteAt(s_->temp.get(), bytes, offset);
}

bool Replacement::Finish() { return true; }

int Replacement::Sync() { return win::Sync(s_->temp.get()); }

int Replacement::PlaceOver() {
    // Closed first: the swap needs the temporary free of our own handle.
    s_->temp.reset();
    const std::wstring& wide = s_->target;
    const std::wstring backup = win::SideName(s_->parts, L"swap");
    if (!::ReplaceFileW(wide.c_str(), s_->name.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
        const DWORD err = ::GetLastError();
        // The old file was moved to the backup name and the new one could
        // not take its place: the old one goes back.
        if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            !::MoveFileExW(backup.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
            throw std::runtime_error("cannot save " + s_->path +
                                     ": the old list could not be put back from its backup");
        }
        // Neither file moved: the old file cannot be removed from its folder
        // or its security not given to the new one, and writing in place
        // keeps it whole.
        if (err == ERROR_UNABLE_TO_REMOVE_REPLACED || err == ERROR_ACCESS_DENIED)
            return kRoadClosed;
        return ErrnoForWin32Error(err);
    }
    s_->placed = true;
    ::DeleteFileW(backup.c_str());

    // ReplaceFileW gives the new file the old one's attributes and creation
    // time; where it does not (emulations of it), they are given here.
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = ::GetFileAttributesW(wide.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kept) != (s_->old.dwFileAttributes & kept)) {
        ::SetFileAttributesW(wide.c_str(), (now & ~kept) | (s_->old.dwFileAttributes & kept));
    }
    Handle file(::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) ::SetFileTime(file.get(), &s_->old.ftCreationTime, nullptr, nullptr);
    return 0;
}

int Replacement::PlaceAsNew() {
    s_->temp.reset();
    // Without MOVEFILE_REPLACE_EXISTING: a file made under that name since
    // it was found missing is not overwritten.
    if (!::MoveFileExW(s_->name.c_str(), s_->target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return EEXIST;
        return ErrnoForWin32Error(err);
    }
    s_->placed = true;
    return 0;
}

// MOVEFILE_WRITE_THROUGH and ReplaceFileW leave nothing to sync here.
int Replacement::SyncFolder() { return SyncFaultNow(); }

FileIdentity Replacement::Identity() const {
    Handle h(OpenToLook(s_->target));
    return win::IdentityOfHandle(h.get());
}

}  // namespace table::save

namespace table {

FileIdentity IdentityOfFile(const std::string& path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return {};
    save::win::Handle h(save::OpenToLook(wide));
    return save::win::IdentityOfHandle(h.get());
}

FileIdentity IdentityOfOpenFile(int fd) {
    return save::win::IdentityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

}  // namespace table

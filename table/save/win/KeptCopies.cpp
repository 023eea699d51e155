// A copy is written under a save's temporary name and renamed through its
// own handle to the name the next open looks for only once it is whole and
// flushed. The handle stays open, without sharing writes, while the save
// lives: the listing passes a copy it cannot open that way by, so that a
// live save's copy is never announced as kept.
#include "save/win/KeptCopies.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "save/win/Handle.h"
#include "save/win/WinPath.h"

namespace table::save {

struct KeptCopy::State {
    win::Handle file;
    std::wstring name;
    std::string path;
    bool keep = false;
};

KeptCopy::KeptCopy(std::unique_ptr<State> s) : s_(std::move(s)) {}

KeptCopy::~KeptCopy() {
    s_->file.reset();
    if (!s_->keep) ::DeleteFileW(s_->name.c_str());
}

const std::string& KeptCopy::Keep() {
    s_->keep = true;
    return s_->path;
}

namespace win {
namespace {

// A checksum of the list's full path, naming its private copies.
std::wstring PathTag(const std::wstring& wide) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const wchar_t c : wide) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    wchar_t tag[17];
    std::swprintf(tag, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return tag;
}

// The user's own folder for copies that cannot lie beside their list, made
// when missing; empty without one.
std::wstring PrivateFolder(bool make) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return {};
    std::wstring folder = std::wstring(local) + L"\\filmbase";
    if (make) ::CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\copies";
    if (make) ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\";
}

// Writes the copy at a temporary name and renames it to one starting
// `prefix` once flushed.
std::unique_ptr<KeptCopy> TryIn(const PathParts& temp, const std::wstring& prefix,
                                const std::string& old, std::string& why) {
    auto s = std::make_unique<KeptCopy::State>();
    std::wstring writing;
    for (int attempt = 0; attempt < 100 && !s->file; ++attempt) {
        writing = SideName(temp, L"save");
        s->file.reset(::CreateFileW(writing.c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!s->file && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!s->file) {
        why = std::string("cannot make a copy of it: ") +
              std::strerror(ErrnoForWin32Error(::GetLastError()));
        return nullptr;
    }
    int err = WriteAt(s->file.get(), old, 0, false);
    if (!err) err = Sync(s->file.get());
    if (!err) {
        err = EEXIST;
        // A move without replacing: no file of that name is ever taken.
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            const std::wstring name = prefix + RandomChars();
            if (::MoveFileExW(writing.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
                s->name = name;
                err = 0;
            } else {
                const DWORD e = ::GetLastError();
                err = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? EEXIST
                                                                          : ErrnoForWin32Error(e);
            }
        }
    }
    if (err) {
        s->file.reset();
        ::DeleteFileW(writing.c_str());
        why = std::string("cannot make a copy of it: ") + std::strerror(err);
        return nullptr;
    }
    s->path = Utf8Path(s->name);
    return std::make_unique<KeptCopy>(std::move(s));
}

}  // namespace

std::unique_ptr<KeptCopy> MakeKeptCopy(const std::wstring& wide, const std::string& old,
                                       std::string& why) {
    const PathParts parts = Split(wide);
    const std::wstring beside = SidePrefix(parts, L"old");
    if (auto copy = TryIn(parts, beside, old, why)) return copy;
    const std::wstring folder = PrivateFolder(true);
    if (!folder.empty()) {
        if (auto copy = TryIn({folder, L"copy"}, folder + PathTag(wide) + L"-", old, why)) {
            return copy;
        }
    }
    if (why.empty()) why = "no folder for a copy of it";
    return nullptr;
}

}  // namespace win
}  // namespace table::save

namespace table {

std::vector<std::string> LeftoverCopiesOf(const std::string& path) {
    using namespace save::win;
    std::vector<std::string> found;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return found;
    const PathParts parts = Split(wide);
    const auto scan = [&](const std::wstring& dir, const std::wstring& start) {
        WIN32_FIND_DATAW e{};
        HANDLE find = ::FindFirstFileW((dir + start + L"*").c_str(), &e);
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring name = dir + e.cFileName;
            // A copy a live save holds cannot be opened without sharing
            // writes: that save's, not one kept.
            Handle h(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (h) found.push_back(Utf8Path(name));
        } while (::FindNextFileW(find, &e));
        ::FindClose(find);
    };
    const std::wstring beside = SidePrefix(parts, L"old");
    scan(Split(beside).dir, Split(beside).base);
    if (const std::wstring folder = PrivateFolder(false); !folder.empty()) {
        scan(folder, PathTag(wide) + L"-");
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace table

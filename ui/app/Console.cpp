#include "app/Console.h"

#include <QString>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

namespace {

// Whether all of `bytes` went out through `handle`.
bool WriteAll(HANDLE handle, const QByteArray& bytes) {
    qsizetype put = 0;
    while (put < bytes.size()) {
        DWORD n = 0;
        if (!::WriteFile(handle, bytes.constData() + put, static_cast<DWORD>(bytes.size() - put),
                         &n, nullptr) ||
            n == 0) {
            return false;
        }
        put += n;
    }
    return true;
}

// Writes `text` to `handle`: as characters when it is a console, as UTF-8
// when it is a file or a pipe (Wine's terminal among them).
bool WriteText(HANDLE handle, const QString& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = text.toStdWString();
        DWORD n = 0;
        return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr) !=
               0;
    }
    return WriteAll(handle, text.toUtf8());
}

}  // namespace

void TellUser(const QString& text, bool error) {
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    // A handle the starter gave (a redirection) comes first.
    if (WriteText(::GetStdHandle(which), text)) return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool told = WriteText(console, text);
        if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
        ::FreeConsole();
        if (told) return;
    }
    const std::wstring wide = text.trimmed().toStdWString();
    ::MessageBoxW(nullptr, wide.c_str(), L"База фильмов",
                  MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

#else

void TellUser(const QString& text, bool error) {
    std::fputs(text.toLocal8Bit().constData(), error ? stderr : stdout);
    std::fflush(error ? stderr : stdout);
}

#endif

// Peak memory of loading hostile and odd list files, as a multiple of each
// file's size.
//
// Every load runs in a freshly started copy of this program (re-executed with
// --measure), so that neither generating the files nor an earlier load is in
// its peak. Prints one JSON object a file on standard output and a table on
// standard error; exits 1 when a file with a target misses it.
#include <FileBytes.h>
#include <file/FilmFile.h>
#include <file/FilmFileBytes.h>
#include <model/FilmTable.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FilmData.h"

extern char** environ;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// Peak growth allowed for the files that are read as lists, times their size.
constexpr double kLimit = 2.5;

int Measure(const std::string& path) {
    table::FilmTable t;
    t.Initialise();
    // Growth is counted from the resident size, not the peak, before the
    // load: a start-up peak above it would otherwise hide part of the load's.
    const long long rssBefore = bench::StatusBytes("VmRSS");
    const bool ok = table::LoadFilmFile(path, t);
    const long long hwmAfter = bench::StatusBytes("VmHWM");
    const long long rssAfter = bench::StatusBytes("VmRSS");
    const std::string_view last = t.Cells(1, t.RowCount() - 1);
    std::printf("%d %lld %lld %lld %zu\n", ok ? 1 : 0, static_cast<long long>(t.RowCount() - 1),
                hwmAfter - rssBefore, rssAfter - rssBefore, last.size());
    return 0;
}

struct Result {
    bool ok = false;
    long long rows = 0, peakGrowth = 0, kept = 0;
    std::size_t lastTitle = 0;
};

// Runs `self --measure path` and reads back what it measured.
bool MeasureInChild(const std::string& path, Result& r) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = "/proc/self/exe", flag = "--measure", file = path;
    char* args[] = {self.data(), flag.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return false;
    }
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    int ok = 0;
    if (std::sscanf(out.c_str(), "%d %lld %lld %lld %zu", &ok, &r.rows, &r.peakGrowth, &r.kept,
                    &r.lastTitle) != 5) {
        return false;
    }
    r.ok = ok != 0;
    return true;
}

// A file `size` bytes long of the byte `fill` repeated, written once.
std::string Filled(const std::string& name, std::size_t size, const std::string& unit) {
    const std::string path = bench::BenchDir() + "/" + name;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && bench::FileSize(path) == size) return path;
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) bytes += unit;
    bytes.resize(size);
    testsupport::WriteBytes(path, bytes);
    return path;
}

std::string RandomBytes(std::size_t size) {
    const std::string path = bench::BenchDir() + "/hostile-binary-" + std::to_string(size) + ".fff";
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && bench::FileSize(path) == size) return path;
    std::mt19937_64 random(20240611);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, std::min<std::size_t>(8, size - i));
    }
    testsupport::WriteBytes(path, bytes);
    return path;
}

// A short list whose last line, a seventh one, is `size` bytes long.
std::string LongLastLine(std::size_t size) {
    const std::string path =
        bench::BenchDir() + "/hostile-longline-" + std::to_string(size) + ".fff";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    std::string bytes = "Title\r\nGenre\r\n1979\r\n163\r\nDirector\r\n5\r\n";
    const std::string words = "\xC4\xEB\xE8\xED\xED\xE0\xFF \xF1\xF2\xF0\xEE\xEA\xE0 ";
    std::string line;
    line.reserve(size);
    while (line.size() < size) line += words;
    line.resize(size);
    testsupport::WriteBytes(path, bytes + line);
    return path;
}

// The generated list of `films` films with its lines ended by LF alone, as
// a list saved by a Linux editor may be.
std::string LfList(std::size_t films) {
    const std::string path = bench::BenchDir() + "/films-lf-" + std::to_string(films) + ".fff";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    std::string bytes = testsupport::ReadBytes(bench::FilmFile(films));
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
    testsupport::WriteBytes(path, bytes);
    return path;
}

// Rows the loader gives for the file's bytes, loaded here in the parent.
long long RowsOfBytes(const std::string& path) {
    std::string bytes = testsupport::ReadBytes(path);
    table::FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(std::move(bytes), t);
    return t.RowCount() - 1;
}

struct Case {
    std::string name;
    std::string path;
    bool target;            // judged against kLimit
    long long rows;         // rows the load must give
    std::size_t lastTitle;  // bytes in the last row's title; 0: not checked
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) return Measure(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    const std::size_t films = bench::DefaultFilmCount();
    // 64 MiB, large enough that page and allocator granularity stay below
    // a hundredth of the figures.
    const std::size_t kSmall = 64 * kMiB;
    // A generated film averages about 67.4 bytes, so this makes about 200 MiB.
    const std::size_t bigFilms = 3112000;
    const std::string binary = RandomBytes(kSmall);
    const std::vector<Case> cases = {
        {"binary (random bytes)", binary, true, RowsOfBytes(binary), 0},
        {"only Ctrl+Z", Filled("hostile-ctrlz.fff", kSmall, "\x1A"), true, 1, 0},
        {"only CR", Filled("hostile-cr.fff", kSmall, "\r"), true, 1, 0},
        {"list of about 200 MiB", bench::FilmFile(bigFilms), true, (long long)bigFilms, 0},
        {"10 MiB last line", LongLastLine(10 * kMiB), true, 2, 10 * kMiB},
        {"list of " + std::to_string(films) + " films", bench::FilmFile(films), true,
         (long long)films, 0},
        {"the same with LF line ends", LfList(films), true, (long long)films, 0},
        // Not a target: every empty field costs its index entry, far more
        // than its two bytes.
        {"only CR LF pairs (no target)", Filled("hostile-crlf.fff", kSmall, "\r\n"), false,
         (long long)((kSmall / 2 + 5) / 6), 0},
    };

    bool missed = false;
    std::fprintf(stderr, "%-32s %10s %10s %12s %8s %8s  %s\n", "file", "MiB", "rows", "peak MiB",
                 "peak/size", "kept/size", "verdict");
    for (const Case& c : cases) {
        Result r;
        const double size = static_cast<double>(bench::FileSize(c.path));
        if (!MeasureInChild(c.path, r)) {
            std::fprintf(stderr, "%s: the measuring process failed\n", c.name.c_str());
            missed = true;
            continue;
        }
        const double ratio = static_cast<double>(r.peakGrowth) / size;
        const double kept = static_cast<double>(r.kept) / size;
        // A load that stopped short or read the file wrongly says nothing
        // about the memory a real load takes.
        const bool right =
            r.ok && r.rows == c.rows && (c.lastTitle == 0 || r.lastTitle == c.lastTitle);
        const char* verdict = !right            ? "WRONG LOAD"
                              : !c.target       ? "not judged"
                              : ratio <= kLimit ? "met (<= 2.5)"
                                                : "MISSED (> 2.5)";
        if (!right || (c.target && ratio > kLimit)) missed = true;
        std::fprintf(stderr, "%-32s %10.1f %10lld %12.1f %8.3f %8.3f  %s\n", c.name.c_str(),
                     size / kMiB, r.rows, static_cast<double>(r.peakGrowth) / kMiB, ratio, kept,
                     verdict);
        std::printf(
            "{\"file\": \"%s\", \"file_bytes\": %.0f, \"rows\": %lld, \"complete\": %s, "
            "\"peak_growth_bytes\": %lld, \"peak_growth_ratio\": %.3f, \"retained_ratio\": %.3f, "
            "\"target\": %s}\n",
            c.name.c_str(), size, r.rows, r.ok ? "true" : "false", r.peakGrowth, ratio, kept,
            c.target ? "true" : "false");
        std::fflush(stdout);
    }
    return missed ? 1 : 0;
}

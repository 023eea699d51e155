/*
 * Finds or makes the generated lists and reads memory figures from /proc. A list's path is built
 * from the folder, the generator's version and the film count, and a file already there is reused
 * unchecked by content.
 */
#include "FilmData.h"

#include <FilmListGenerator.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bench {

std::size_t DefaultFilmCount() {
    if (const char* v = std::getenv("FILMBASE_BENCH_FILMS"); v && *v) {
        return static_cast<std::size_t>(std::strtoull(v, nullptr, 10));
    }
    return 1000000;
}

std::vector<std::size_t> GoalFilmCounts() {
    std::vector<std::size_t> counts{1000, 100000, 1000000};
    const char* v = std::getenv("FILMBASE_BENCH_10M");
    if (v && *v && std::strcmp(v, "0") != 0) counts.push_back(10000000);
    return counts;
}

std::string BenchDir() {
    std::filesystem::path dir;
    if (const char* v = std::getenv("FILMBASE_BENCH_DIR"); v && *v) {
        dir = v;
    } else {
        dir = std::filesystem::temp_directory_path() / "filmbase-bench";
    }
    std::filesystem::create_directories(dir);
    return dir.string();
}

void GenerateFilmFile(const std::string& path, std::size_t count) {
    const std::string tmp = path + ".part";
    testsupport::WriteGeneratedFilmList(tmp, count);
    // Both names share a folder, so the rename replaces `path` in one step.
    std::filesystem::rename(tmp, path);
}

std::string FilmFile(std::size_t count) {
    const std::filesystem::path path =
        std::filesystem::path(BenchDir()) /
        ("films-v" + std::to_string(testsupport::kGeneratedFilmsVersion) + "-" +
         std::to_string(count) + ".fff");
    std::error_code ec;
    // A failed check also counts as absent, so generation runs and reports the error by throwing.
    if (!std::filesystem::exists(path, ec)) GenerateFilmFile(path.string(), count);
    return path.string();
}

std::size_t FileSize(const std::string& path) {
    return static_cast<std::size_t>(std::filesystem::file_size(path));
}

long long StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t len = std::strlen(key);
    while (std::getline(in, line)) {
        // The colon must follow at once, so "Vm" does not match "VmRSS:".
        if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':') {
            // The kernel counts in kB: "VmRSS:  2048 kB" gives 2048 * 1024 = 2097152.
            return std::stoll(line.substr(len + 1)) * 1024;
        }
    }
    return -1;
}

long long AvailableMemoryBytes() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) return std::stoll(line.substr(13)) * 1024;
    }
    return -1;
}

bool ResetPeakRss() {
    // Linux resets VmHWM on "5" (since 4.0).
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // Pushes the buffered byte to the kernel now; otherwise a refusal would come only in the
    // destructor, after the result is taken.
    out.flush();
    return static_cast<bool>(out);
}

const std::string& BigFile() {
    // Set on the first call, so later environment changes have no effect.
    static const std::string path = FilmFile(DefaultFilmCount());
    return path;
}

}  // namespace bench

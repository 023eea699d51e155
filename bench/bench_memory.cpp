// Peak memory of loading a large film list, as a multiple of the file size.
//
// The load runs in a freshly started copy of this program, so that nothing
// the parent did (generating the list, for one) is in the peak. Prints one
// JSON object on standard output.
#include <FilmFile.h>
#include <FilmTable.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "FilmData.h"

extern char** environ;

namespace {

long long MaxRssBytes() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<long long>(ru.ru_maxrss) * 1024;
}

int Measure(const std::string& path, std::size_t films) {
    table::FilmTable t;
    t.Initialise();
    // Growth is counted from the resident size, not the peak, before the
    // load: any start-up peak above it would otherwise hide part of the load's.
    const long long rssBefore = bench::StatusBytes("VmRSS");
    const long long hwmBefore = bench::StatusBytes("VmHWM");
    const long long maxrssBefore = MaxRssBytes();
    const bool ok = table::LoadFilmFile(path, t);
    const long long hwmAfter = bench::StatusBytes("VmHWM");
    const long long rssAfter = bench::StatusBytes("VmRSS");
    const long long maxrssAfter = MaxRssBytes();
    const auto size = static_cast<double>(bench::FileSize(path));
    const bool complete = ok && static_cast<std::size_t>(t.RowCount()) == films + 1;
    std::printf(
        "{\"file_bytes\": %.0f, \"rows\": %d, \"complete\": %s,\n"
        " \"rss_before\": %lld, \"hwm_before\": %lld, \"hwm_after\": %lld, "
        "\"rss_after\": %lld,\n"
        " \"maxrss_before\": %lld, \"maxrss_after\": %lld,\n"
        " \"peak_growth_ratio\": %.3f, \"maxrss_growth_ratio\": %.3f, "
        "\"retained_ratio\": %.3f}\n",
        size, t.RowCount() - 1, complete ? "true" : "false", rssBefore, hwmBefore, hwmAfter,
        rssAfter, maxrssBefore, maxrssAfter, static_cast<double>(hwmAfter - rssBefore) / size,
        static_cast<double>(maxrssAfter - rssBefore) / size,
        static_cast<double>(rssAfter - rssBefore) / size);
    return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t films = bench::DefaultFilmCount();
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) return Measure(argv[2], films);
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s\n", argv[0]);
        return 2;
    }
    std::string path = bench::FilmFile(films);
    std::string self = "/proc/self/exe";
    std::string flag = "--measure";
    char* args[] = {self.data(), flag.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status);
}

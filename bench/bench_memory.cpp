// Peak memory of loading a large film list, as a multiple of the file size.
//
// The load runs in a freshly started copy of this program, so that nothing
// the parent did (generating the list, for one) is in the peak. Prints one
// JSON object on standard output. With film counts as arguments
// ("bench_memory 1000 100000"), one load each in a process of its own, one
// JSON object a line.
#include <file/FilmFile.h>
#include <model/FilmTable.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

int Measure(const std::string& path, std::size_t films, bool oneLine) {
    // A one-film list is loaded first, so that the code of loading is in
    // memory before the count starts: the pages of the program and its
    // libraries that a first load touches are not the list's memory, and at
    // a thousand films they would be half the figure.
    {
        const std::string warm = bench::BenchDir() + "/warm-up.fff";
        if (std::FILE* f = std::fopen(warm.c_str(), "wb")) {
            std::fputs("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", f);
            std::fclose(f);
        }
        table::FilmTable w;
        w.Initialise();
        (void)table::LoadFilmFile(warm, w);
    }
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
    const char* br = oneLine ? " " : "\n ";
    std::printf(
        "{\"films\": %zu, \"file_bytes\": %.0f, \"rows\": %d, \"complete\": %s,%s"
        "\"rss_before\": %lld, \"hwm_before\": %lld, \"hwm_after\": %lld, "
        "\"rss_after\": %lld,%s"
        "\"maxrss_before\": %lld, \"maxrss_after\": %lld,%s"
        "\"peak_growth_ratio\": %.3f, \"maxrss_growth_ratio\": %.3f, "
        "\"retained_ratio\": %.3f}\n",
        films, size, t.RowCount() - 1, complete ? "true" : "false", br, rssBefore, hwmBefore,
        hwmAfter, rssAfter, br, maxrssBefore, maxrssAfter, br,
        static_cast<double>(hwmAfter - rssBefore) / size,
        static_cast<double>(maxrssAfter - rssBefore) / size,
        static_cast<double>(rssAfter - rssBefore) / size);
    return complete ? 0 : 1;
}

// Loads the list of `films` in a fresh copy of this program; its exit status.
int MeasureInChild(std::size_t films, bool oneLine) {
    std::string path = bench::FilmFile(films);
    std::string self = "/proc/self/exe";
    std::string flag = "--measure";
    std::string count = std::to_string(films);
    std::string form = oneLine ? "line" : "block";
    char* args[] = {self.data(), flag.data(), path.data(), count.data(), form.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--measure") == 0) {
        std::fflush(stdout);
        return Measure(argv[2], std::strtoull(argv[3], nullptr, 10),
                       std::strcmp(argv[4], "line") == 0);
    }
    if (argc == 1) return MeasureInChild(bench::DefaultFilmCount(), false);
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long long films = std::strtoull(argv[i], &end, 10);
        if (films == 0 || *end != '\0') {
            std::fprintf(stderr, "usage: %s [films...]\n", argv[0]);
            return 2;
        }
        // The child writes to the same standard output.
        std::fflush(stdout);
        if (MeasureInChild(films, true) != 0) failed = 1;
    }
    return failed;
}

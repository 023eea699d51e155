// Start-up of the program to a shown main window, against an empty Qt Widgets
// window: each iteration launches both probes one after the other, so the
// two share the same moments of machine load.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string g_dir;  // folder of the probes: the folder of this program

double LaunchSeconds(const std::string& name) {
    const std::string path = g_dir + "/" + name;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(path + " did not exit cleanly");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StartupRatio(benchmark::State& state) {
    double program = 0;
    double empty = 0;
    double programMin = 1e300, emptyMin = 1e300;
    std::vector<double> ratios;
    try {
        LaunchSeconds("startup_empty");  // warm the page cache for both
        LaunchSeconds("startup_filmbase");
        for (auto _ : state) {
            const double e = LaunchSeconds("startup_empty");
            const double p = LaunchSeconds("startup_filmbase");
            empty += e;
            program += p;
            programMin = std::min(programMin, p);
            emptyMin = std::min(emptyMin, e);
            ratios.push_back(p / e);
            state.SetIterationTime(p);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["program_ms"] = program / n * 1e3;
    state.counters["empty_window_ms"] = empty / n * 1e3;
    state.counters["ratio"] = program / empty;
    // As the other goals are given: fastest over fastest, and the median of
    // the launches' pairs, which a burst of load on the machine moves least.
    state.counters["ratio_of_min"] = programMin / emptyMin;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t mid = ratios.size() / 2;
    if (!ratios.empty()) {
        state.counters["ratio_median"] =
            ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
    }
}
BENCHMARK(BM_StartupRatio)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dir = std::filesystem::path(argv[0]).parent_path();
    if (dir.empty()) dir = std::filesystem::current_path();
    g_dir = dir.string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

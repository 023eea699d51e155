// Start-up of the program to a shown main window, against an empty Qt Widgets
// window: each iteration launches both probes one after the other, so the
// two share the same moments of machine load. Two moments are timed: the
// window mapped on the display (its first MapNotify on the root window, as
// the X server tells any client that watches: the window manager's frame, or
// the window itself without one), and the window shown (the probe's exit once
// the window is exposed, which for Qt Widgets is after its first paint).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string g_dir;                      // folder of the probes: the folder of this program
xcb_connection_t* g_display = nullptr;  // watches the root window for windows mapped

// Seconds from launch to the first top-level window mapped and to the exit.
struct Launch {
    double mapped = 0;
    double shown = 0;
};

void WatchRoot() {
    g_display = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(g_display)) throw std::runtime_error("no X display to watch");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(g_display)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(g_display, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(g_display);
}

// Takes the events that have come; true when one is a window mapped.
bool TakeMapNotify() {
    bool mapped = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(g_display)) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) mapped = true;
        std::free(e);
    }
    return mapped;
}

Launch LaunchProbe(const std::string& name) {
    using Clock = std::chrono::steady_clock;
    const std::string path = g_dir + "/" + name;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    TakeMapNotify();  // nothing left from the launch before
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    Launch l;
    bool mapped = false;
    int status = 0;
    for (;;) {
        pollfd fd{xcb_get_file_descriptor(g_display), POLLIN, 0};
        ::poll(&fd, 1, 1);
        if (!mapped && TakeMapNotify()) {
            mapped = true;
            l.mapped = std::chrono::duration<double>(Clock::now() - start).count();
        }
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) throw std::runtime_error(path + " was lost");
    }
    l.shown = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(path + " did not exit cleanly");
    }
    if (!mapped && TakeMapNotify()) mapped = true, l.mapped = l.shown;
    if (!mapped) throw std::runtime_error(path + " mapped no window");
    return l;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

void BM_StartupRatio(benchmark::State& state) {
    double program = 0, empty = 0, programMapped = 0, emptyMapped = 0;
    double programMin = 1e300, emptyMin = 1e300, programMappedMin = 1e300, emptyMappedMin = 1e300;
    std::vector<double> ratios, mappedRatios;
    try {
        if (!g_display) WatchRoot();
        LaunchProbe("startup_empty");  // warm the page cache for both
        LaunchProbe("startup_filmbase");
        bool emptyFirst = false;
        for (auto _ : state) {
            // Each first in turn, so that neither always follows the other.
            emptyFirst = !emptyFirst;
            Launch e, p;
            if (emptyFirst) {
                e = LaunchProbe("startup_empty");
                p = LaunchProbe("startup_filmbase");
            } else {
                p = LaunchProbe("startup_filmbase");
                e = LaunchProbe("startup_empty");
            }
            empty += e.shown;
            program += p.shown;
            emptyMapped += e.mapped;
            programMapped += p.mapped;
            programMin = std::min(programMin, p.shown);
            emptyMin = std::min(emptyMin, e.shown);
            programMappedMin = std::min(programMappedMin, p.mapped);
            emptyMappedMin = std::min(emptyMappedMin, e.mapped);
            ratios.push_back(p.shown / e.shown);
            mappedRatios.push_back(p.mapped / e.mapped);
            state.SetIterationTime(p.shown);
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
    state.counters["ratio_median"] = Median(ratios);
    // The same to the window mapped.
    state.counters["mapped_program_ms"] = programMapped / n * 1e3;
    state.counters["mapped_empty_window_ms"] = emptyMapped / n * 1e3;
    state.counters["mapped_ratio_of_min"] = programMappedMin / emptyMappedMin;
    state.counters["mapped_ratio_median"] = Median(mappedRatios);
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

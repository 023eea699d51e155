/*
 * Narrows the calling thread's CPU affinity, which threads started from it inherit, to one and
 * then two of its CPUs, calls back under each and restores the old mask; outside Linux it returns
 * an empty list without calling.
 */
#include "OnFewCpus.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace testsupport {

std::vector<std::pair<int, int>> CountsOnOneAndTwoCpus(const std::function<int()>& count) {
    std::vector<std::pair<int, int>> seen;  // CPUs allowed, the count
#if defined(__linux__)
    cpu_set_t before;
    if (sched_getaffinity(0, sizeof before, &before) != 0 || CPU_COUNT(&before) < 2) return seen;
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
        // Allowed CPUs need not start at 0: with 3 and 5 allowed, the masks are {3} and {3, 5}.
        if (CPU_ISSET(c, &before)) cpus.push_back(c);
    }
    for (const std::size_t allowed : {std::size_t(1), std::size_t(2)}) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < allowed; ++i) CPU_SET(cpus[i], &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) break;
        seen.emplace_back(int(allowed), count());
    }
    sched_setaffinity(0, sizeof before, &before);
#else
    (void)count;
#endif
    return seen;
}

}  // namespace testsupport

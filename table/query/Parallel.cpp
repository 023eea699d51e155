/*
 * Sizes and runs a crew of helper threads: each new round_ wakes the helpers in Serve, which do
 * their part and count busy_ down until the last wakes the caller.
 */
#include "query/Parallel.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "file/UsableCpus.h"

namespace table {

int ThreadsFor(std::size_t items, std::size_t itemsAPart, int most) {
    // Asked each time: the affinity may change while the program runs.
    const int threads = std::clamp(UsableCpus(), 1, std::max(1, most));
    // Rounds down: 250 items at 100 apart ask for 2 threads, 50 items still get 1.
    return int(std::clamp<std::size_t>(items / std::max<std::size_t>(itemsAPart, 1), 1,
                                       std::size_t(threads)));
}

Crew::Crew(int threads) {
    for (int p = 1; p < threads; ++p) {
        try {
            helpers_.emplace_back([this, p] { Serve(p); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

Crew::~Crew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        // Helpers wait for round_ to change, so quit_ alone would not end their wait.
        ++round_;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
}

void Crew::Do(int p) {
    try {
        job_(p);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Later exceptions of the same round are dropped.
        if (!failure_) failure_ = std::current_exception();
    }
}

void Crew::Serve(int p) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A round begun before this helper got here still differs from seen, so it is not
            // missed.
            wake_.wait(lock, [&] { return round_ != seen; });
            seen = round_;
            if (quit_) return;
        }
        Do(p);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) done_.notify_one();
    }
}

}  // namespace table

// A few threads sharing a piece of work, for the queries over a long list.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace table {

// The threads for work on `items` items: one for each `itemsAPart` items
// (at least one), at most one for each CPU this process may run on
// (UsableCpus) and at most `most`.
int ThreadsFor(std::size_t items, std::size_t itemsAPart, int most);

// Where part p of `parts` parts of [lo, hi) begins.
inline std::size_t PartStart(std::size_t lo, std::size_t hi, int p, int parts) {
    return lo + (hi - lo) * std::size_t(p) / std::size_t(parts);
}

// A few threads working one piece of work after another: Run(job) calls
// job(0) to job(Size() - 1) at once, job(0) on the calling thread, and
// returns when all are done, throwing what a job threw. Fewer threads than
// asked for when the system will not start them.
class Crew {
  public:
    // Starts threads - 1 threads beside the calling one.
    explicit Crew(int threads);
    ~Crew();
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // The threads at work, the calling one among them.
    int Size() const { return int(helpers_.size()) + 1; }

    // Calls job(p) for each p from 0 to Size() - 1 at once.
    template <typename Job>
    void Run(const Job& job) {
        if (helpers_.empty()) {
            job(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = [&job](int p) { job(p); };
            busy_ = int(helpers_.size());
            ++round_;
        }
        wake_.notify_all();
        Do(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    void Do(int p);
    void Serve(int p);

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void(int)> job_;
    std::exception_ptr failure_;
    std::uint64_t round_ = 0;
    int busy_ = 0;
    bool quit_ = false;
};

}  // namespace table

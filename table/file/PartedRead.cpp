// A read into fresh memory spends most of its time on the page faults of the
// buffer and on copying from the page cache, one page after another. Both
// run side by side in as many threads as there are parts: a list of 674 MB
// in the page cache took 301 ms by one read() and 92 ms by four threads'
// pread() into their quarters, 67 MB 31 ms against 11 ms. Past four threads
// little more is gained, and the other processors are left to the rest.
#include "file/PartedRead.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "file/UsableCpus.h"

namespace table {
namespace {

constexpr int kMostParts = 4;
// Parts start on 2 MB boundaries, so that no two threads fault in the same
// huge page of a buffer that has them.
constexpr std::size_t kPartGrain = std::size_t{2} << 20;

// What one part got: the bytes read from its start, and whether it stopped
// before its end.
struct PartResult {
    std::size_t got = 0;
    bool stopped = false;
    std::exception_ptr error;
};

void ReadPart(char* to, std::size_t from, std::size_t end, const ReadAtFn& readAt,
              PartResult& result) noexcept {
    std::size_t at = from;
    try {
        while (at < end) {
            const std::ptrdiff_t got = readAt(to + at, end - at, at);
            if (got <= 0) {
                result.stopped = true;
                break;
            }
            at += std::min(static_cast<std::size_t>(got), end - at);
        }
    } catch (...) {
        result.stopped = true;
        result.error = std::current_exception();
    }
    result.got = at - from;
}

}  // namespace

int ReadParts(std::size_t bytes) {
    if (bytes < kPartedReadFrom) return 1;
    return std::clamp(UsableCpus(), 1, kMostParts);
}

std::size_t ReadInParts(char* to, std::size_t size, int parts, const ReadAtFn& readAt) {
    parts = std::max(parts, 1);
    const std::size_t share =
        (size + static_cast<std::size_t>(parts) - 1) / static_cast<std::size_t>(parts);
    const std::size_t part =
        std::max<std::size_t>(1, (share + kPartGrain - 1) / kPartGrain) * kPartGrain;
    const std::size_t count = std::max<std::size_t>(1, (size + part - 1) / part);
    std::vector<PartResult> results(count);
    std::vector<std::thread> helpers;
    std::size_t p = 1;
    // The caller's thread reads the first part; a thread that cannot be
    // started leaves its part and those after it to the caller as well.
    for (; p < count; ++p) {
        const std::size_t from = p * part;
        const std::size_t end = std::min(size, from + part);
        try {
            helpers.emplace_back(ReadPart, to, from, end, std::cref(readAt), std::ref(results[p]));
        } catch (const std::system_error&) {
            break;
        }
    }
    ReadPart(to, 0, std::min(size, part), readAt, results[0]);
    for (; p < count; ++p) {
        ReadPart(to, p * part, std::min(size, p * part + part), readAt, results[p]);
    }
    for (std::thread& t : helpers) t.join();
    for (std::size_t i = 0; i < count; ++i) {
        if (results[i].error) std::rethrow_exception(results[i].error);
        if (results[i].stopped) return i * part + results[i].got;
    }
    return size;
}

}  // namespace table

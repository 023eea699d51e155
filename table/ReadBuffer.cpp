// The read buffer's memory. Reading a big file into fresh memory costs a
// page fault every 4 KB, most of what a load takes beyond the read itself; a
// 2 MB huge page takes one fault for 512 of them and fewer TLB misses while
// the rows are found. The kernel backs only whole 2 MB aligned pieces of a
// range with them and, in its usual "madvise" setting, only ranges marked
// with madvise: hence the aligned, marked block.
#include "ReadBuffer.h"

#include <cstdio>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace table {
namespace {

// From this size on glibc gives every block a mapping of its own, which its
// huge pages leave with when the table frees it; below it a block may be
// carved from malloc's heap, and a list of a few megabytes loaded slower in
// huge pages than in small ones (100k films, 6.7 MB: 1.18 against 1.09
// times a read and a line-end scan).
constexpr std::size_t kHugeFrom = 32 << 20;

#ifdef __linux__
bool KernelOffersHugePages() {
    static const bool offered = [] {
        std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
        if (!f) return false;  // a kernel without them, or no /sys
        char text[128] = {};
        const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        return HugePagesOffered(std::string_view(text, got));
    }();
    return offered;
}
#endif

}  // namespace

bool HugePagesOffered(std::string_view enabledSetting) {
    // The chosen word is the one in brackets; "never" turns them off, and
    // "always" or "madvise" both honour a block marked for them.
    const std::size_t open = enabledSetting.find('[');
    const std::size_t close = enabledSetting.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    const std::string_view chosen = enabledSetting.substr(open + 1, close - open - 1);
    return chosen == "always" || chosen == "madvise";
}

bool ReadBufferWantsHugePages(std::size_t bytes) {
#ifdef __linux__
    return bytes >= kHugeFrom && KernelOffersHugePages();
#else
    (void)bytes;
    return false;
#endif
}

char* AllocateReadBuffer(std::size_t bytes) noexcept {
    if (bytes == 0) bytes = 1;
#ifdef __linux__
    if (ReadBufferWantsHugePages(bytes)) {
        // posix_memalign's block is malloc's own: free and realloc take it.
        void* p = nullptr;
        if (::posix_memalign(&p, kHugePageBytes, bytes) == 0) {
            // Only the whole huge pages; the tail keeps small ones, so the
            // block costs no more memory than its size. A refusal leaves
            // small pages, which work the same.
            (void)::madvise(p, bytes - bytes % kHugePageBytes, MADV_HUGEPAGE);
            return static_cast<char*>(p);
        }
    }
#endif
    return static_cast<char*>(std::malloc(bytes));
}

}  // namespace table

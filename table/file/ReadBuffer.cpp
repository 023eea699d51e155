// The read buffer's memory. Reading a big file into fresh memory costs a
// page fault every 4 KB, most of what a load takes beyond the read itself; a
// 2 MB huge page takes one fault for 512 of them and fewer TLB misses while
// the rows are found. The kernel backs only whole 2 MB aligned pieces of a
// range with them and, in its usual "madvise" setting, only ranges marked
// with madvise: hence the aligned, marked block.
#include "file/ReadBuffer.h"

#include <cstdio>
#include <cstdlib>

#ifdef __linux__
#include <dirent.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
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
// The start of a small file of /sys, or "" when it cannot be read.
std::string ReadSysFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return {};
    char text[256] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    return std::string(text, got);
}

// A virtual machine whose balloon reports free pages gives each free 2 MB
// block back to its host a moment after it is freed, and the host faults
// it in again, 4 KB at a time, when it is next used: a list read into huge
// pages there loaded 2.8 times slower than into small ones (1M films after
// a pause of 4 s: 170-178 ms against 60-64 ms), since freed small pages are
// kept. Only a run of loads within a second or two reused the blocks.
bool HostTakesFreeHugePages() {
    DIR* dir = ::opendir("/sys/bus/virtio/drivers/virtio_balloon");
    if (!dir) return false;
    bool reports = false;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "virtio", 6) != 0) continue;
        const std::string features = ReadSysFile(
            std::string("/sys/bus/virtio/drivers/virtio_balloon/") + e->d_name + "/features");
        if (BalloonReportsFreePages(features)) reports = true;
    }
    ::closedir(dir);
    return reports;
}

bool KernelOffersHugePages() {
    static const bool offered =
        HugePagesOffered(ReadSysFile("/sys/kernel/mm/transparent_hugepage/enabled")) &&
        !HostTakesFreeHugePages();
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

bool BalloonReportsFreePages(std::string_view features) {
    constexpr std::size_t kReporting = 5;  // VIRTIO_BALLOON_F_REPORTING
    return features.size() > kReporting && features[kReporting] == '1';
}

bool HugePagesPay() {
#ifdef __linux__
    return KernelOffersHugePages();
#else
    return false;
#endif
}

bool ReadBufferWantsHugePages(std::size_t bytes) { return bytes >= kHugeFrom && HugePagesPay(); }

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

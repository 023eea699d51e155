#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file/ReadBuffer.h"

namespace {

struct SettingCase {
    const char* text;
    bool offered;
};

TEST(ReadBufferTest, HugePagesOfferedReadsTheChosenWord) {
    const SettingCase cases[] = {
        {"always [madvise] never\n", true},
        {"[always] madvise never\n", true},
        {"always madvise [never]\n", false},
        {"[never]", false},
        {"", false},                      // no such file
        {"always madvise never", false},  // nothing chosen
        {"[madvise", false},              // cut short
        {"always [madv] never", false},
    };
    for (const SettingCase& c : cases) {
        EXPECT_EQ(table::HugePagesOffered(c.text), c.offered) << '"' << c.text << '"';
    }
}

struct FeaturesCase {
    const char* features;
    bool reports;
};

TEST(ReadBufferTest, BalloonReportsFreePagesReadsBitFive) {
    const FeaturesCase cases[] = {
        {"01100101000000000000000000000000100000000000", true},  // a host's
        {"011000000000000000000000000000001000", false},
        {"000001", true},
        {"11111011111", false},
        {"00000", false},  // too short to say
        {"", false},
    };
    for (const FeaturesCase& c : cases) {
        EXPECT_EQ(table::BalloonReportsFreePages(c.features), c.reports)
            << '"' << c.features << '"';
    }
}

#ifdef __linux__
// Whether a balloon of this machine reports free pages to its host.
bool HostTakesFreePages() {
    const std::filesystem::path drivers("/sys/bus/virtio/drivers/virtio_balloon");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(drivers, ec)) {
        if (e.path().filename().string().rfind("virtio", 0) != 0) continue;
        std::ifstream f(e.path() / "features");
        std::string bits;
        f >> bits;
        if (table::BalloonReportsFreePages(bits)) return true;
    }
    return false;
}

// The flags of the mapping holding `p`, from /proc/self/smaps, or "" if none.
std::string MappingFlags(const void* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

bool KernelSettingOffers() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::stringstream text;
    text << f.rdbuf();
    return table::HugePagesOffered(text.str());
}
#endif

// Sizes either side of where huge pages start, and one of many huge pages
// with a tail: each block must be malloc's, for the table frees and shrinks
// it as such, and keep its bytes through realloc.
TEST(ReadBufferTest, BlocksAreMallocsWithHugePagesWhereOffered) {
    constexpr std::size_t kFrom = std::size_t{32} << 20;
    const std::size_t sizes[] = {0,
                                 1,
                                 4096,
                                 table::kHugePageBytes + 1,
                                 kFrom - 1,
                                 kFrom,
                                 kFrom + 3 * table::kHugePageBytes + 12345};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        char* p = table::AllocateReadBuffer(size);
        ASSERT_NE(p, nullptr);
        const std::size_t n = size ? size : 1;
        // Every byte is written, as a read fills the block.
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(i % 251);
        const bool huge = table::ReadBufferWantsHugePages(size);
#ifdef __linux__
        EXPECT_EQ(huge, size >= kFrom && KernelSettingOffers() && !HostTakesFreePages());
        const std::string flags = MappingFlags(p);
        ASSERT_FALSE(flags.empty()) << "no mapping holds the block";
        // "hg": the range is marked for huge pages; nothing else may be.
        EXPECT_EQ(flags.find(" hg") != std::string::npos, huge) << flags;
        if (huge) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % table::kHugePageBytes, 0u);
        }
#else
        EXPECT_FALSE(huge);
#endif
        // As a load that stopped early gives its tail back, then as a load
        // that outgrows the size it was told.
        const std::size_t kept = n / 2 + 1;
        char* shrunk = static_cast<char*>(std::realloc(p, kept));
        ASSERT_NE(shrunk, nullptr);
        char* grown = static_cast<char*>(std::realloc(shrunk, n + 65536));
        ASSERT_NE(grown, nullptr);
        for (const std::size_t i : {std::size_t{0}, kept / 2, kept - 1}) {
            EXPECT_EQ(grown[i], static_cast<char>(i % 251)) << "byte " << i;
        }
        std::free(grown);
    }
}

}  // namespace

// The block a whole file is read into: what std::malloc gives, so that the
// table that takes it over frees it with std::free and shrinks it with
// std::realloc, backed by huge pages where the kernel offers them.
#pragma once

#include <cstddef>
#include <string_view>

namespace table {

// A block of `bytes` bytes (at least one) that std::free and std::realloc
// accept, or nullptr when there is no memory for it. A big block is aligned
// to a huge page and marked for huge pages where the kernel has transparent
// huge pages; elsewhere it is plain std::malloc's.
char* AllocateReadBuffer(std::size_t bytes) noexcept;

// Whether a block of `bytes` is asked for huge pages on this system: one of
// 32 MB or more, where the kernel offers them and no balloon reports free
// pages to a host.
bool ReadBufferWantsHugePages(std::size_t bytes);

// Whether a big block of fresh memory is best asked for in huge pages here:
// where the kernel offers them and no balloon reports free pages to a host
// (there each freed 2 MB block is handed back and faults in again, 4 KB at a
// time, when it is next used).
bool HugePagesPay();

// Whether the text of the kernel's transparent_hugepage/enabled setting
// (e.g. "always [madvise] never") lets a program ask for huge pages.
bool HugePagesOffered(std::string_view enabledSetting);

// Whether the feature bits of a virtio balloon (its sysfs "features": one
// '0' or '1' a bit, bit 0 first) include free page reporting, by which the
// guest hands its free 2 MB blocks back to the host.
bool BalloonReportsFreePages(std::string_view features);

// The size of a huge page the block is aligned to.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

}  // namespace table

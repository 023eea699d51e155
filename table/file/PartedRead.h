// Reading a file's bytes by a few threads at once, each its own part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace table {

// Reads one piece of a file at an offset, as pread does: the bytes read
// (perhaps fewer than asked), 0 at the end of the file, -1 on an error.
using ReadAtFn = std::function<std::ptrdiff_t(char* to, std::size_t n, std::uint64_t at)>;

// From this size on a file is read in parts at once.
inline constexpr std::size_t kPartedReadFrom = std::size_t{16} << 20;

// How many parts a file of `bytes` is read in: 1 below kPartedReadFrom or
// where the process may use one processor, else a few, one a processor.
int ReadParts(std::size_t bytes);

// Reads bytes [0, size) of a file into `to` in up to `parts` parts of about
// the same size, each by a thread of its own (the caller's among them), a
// short read continued where it stopped. Returns how many bytes from the
// start were read without a gap: `size` when every part was read whole;
// else the end of what the first part that stopped short got (at the end of
// the file, or on an error), whatever the parts after it got. An exception
// from `readAt` comes out once every part has stopped.
std::size_t ReadInParts(char* to, std::size_t size, int parts, const ReadAtFn& readAt);

}  // namespace table

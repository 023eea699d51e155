// Giving a file a whole new content without harming it: a failed replace
// leaves the old content, a finished one leaves the same file (its links,
// owner, group, mode bits, ACLs and extended attributes) with the new content.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace table {

// Takes the new content one piece at a time.
using ContentSink = std::function<void(std::string_view)>;

// Hands the whole new content, in order, to the sink it is given.
using ContentWriter = std::function<void(const ContentSink&)>;

// Makes what `write` produces the content of the regular file at `path`, the
// name as the operating system's bytes (UTF-8 on Windows), or creates that
// file when it is missing. Anything but a regular file is refused and left
// alone. Throws std::runtime_error on any failure (std::system_error for a
// failed system call), and passes on what `write` throws; the file then
// holds its old content and no temporary file is left.
void ReplaceFileContent(const std::string& path, const ContentWriter& write);

// For tests: the `n`th write of file data from now on fails once as an I/O
// error; 0 takes the fault away.
void FailNthFileWriteForTest(int n);

}  // namespace table

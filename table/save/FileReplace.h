// Giving a file a whole new content without harming it: a failed replace
// leaves the old content, a finished one leaves the same file (its links,
// owner, group, mode bits, ACLs and extended attributes) with the new content.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace table {

// Takes the new content one piece at a time.
using ContentSink = std::function<void(std::string_view)>;

// Hands the whole new content, in order, to the sink it is given.
using ContentWriter = std::function<void(const ContentSink&)>;

// Which file a list came from and how it was then: enough to tell that the
// name now leads to another file or that someone wrote to it since. Each
// system fills it from its own file information (POSIX: st_dev, st_ino,
// st_size, st_mtim, st_ctim; Windows: volume serial, file index, size, last
// write and change time).
struct FileIdentity {
    bool known = false;         // false: no file yet (a new list)
    std::uint64_t device = 0;   // the file system holding the file
    std::uint64_t file = 0;     // the file within it
    std::uint64_t size = 0;     // its length in bytes
    std::int64_t modified = 0;  // last content change, ns since 1970
    std::int64_t changed = 0;   // last change of content or attributes, ns

    // True when both name the same file in the same state.
    bool operator==(const FileIdentity&) const = default;
};

// What a save does when the file is not the one it knows.
enum class IfChanged {
    kRefuse,     // write nothing and throw FileChangedError
    kOverwrite,  // write over whatever the name now leads to
};

// The file at the name is not the one the list knows; nothing was written.
class FileChangedError : public std::runtime_error {
  public:
    // How the file at the name differs from the record.
    enum class Kind {
        kReplaced,  // the name leads to another file
        kChanged,   // the same file, written or altered since
        kGone,      // nothing at the name any more
    };
    FileChangedError(Kind kind, const std::string& what, std::string linkTarget = {})
        : std::runtime_error(what), kind_(kind), linkTarget_(std::move(linkTarget)) {}
    // How it differs.
    Kind Reason() const { return kind_; }
    // Where the name leads when it is now a symbolic link; empty otherwise.
    const std::string& LinkTarget() const { return linkTarget_; }

  private:
    Kind kind_;
    std::string linkTarget_;
};

// A save in place failed after it had begun to write over the file: the file
// is neither the old content nor the new. The old content is whole in the
// copy the save kept (CopyPath(), empty when none could be kept).
class FileDamagedError : public std::runtime_error {
  public:
    FileDamagedError(const std::string& what, std::string copy)
        : std::runtime_error(what), copy_(std::move(copy)) {}
    // The kept copy of the old content.
    const std::string& CopyPath() const { return copy_; }

  private:
    std::string copy_;
};

// Another save of the same file held it for longer than a save waits.
class FileBusyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Makes what `write` produces the content of the regular file at `path`, the
// name as the operating system's bytes (UTF-8 on Windows), or creates that
// file when it is missing. Anything but a regular file is refused and left
// alone, and so is a name that is a link another user made in a folder
// others may write to. Throws std::runtime_error on any failure
// (std::system_error for a failed system call), and passes on what `write`
// throws; the file then holds its old content and no temporary file is
// left, except after FileDamagedError, which says where the old content is.
void ReplaceFileContent(const std::string& path, const ContentWriter& write);

// As above, checked against `known` first when it is known: a name that now
// leads to another file, to nothing, or to the same file changed since is
// FileChangedError unless `ifChanged` says to write over it (a stranger's
// link is FileChangedError with its target, and refused even then). The
// save holds the file for itself throughout and throws FileBusyError when
// another save does not let go soon. After a save `known` is the file as
// saved; after a failed save in place, the file as its own writes left it.
void ReplaceFileContent(const std::string& path, const ContentWriter& write, FileIdentity& known,
                        IfChanged ifChanged);

// The identity of the file at `path` as it is now (links followed); unknown
// when there is none or it cannot be looked at.
FileIdentity IdentityOfFile(const std::string& path);

// The identity of a file open as C runtime descriptor `fd`.
FileIdentity IdentityOfOpenFile(int fd);

// Copies of the old content of the file at `path` that a save in place kept
// because it could not finish (beside the file, or in the user's state
// folder, found by the file or by its path): their paths, for telling the
// user. Only the user's own, never a live save's. They are never removed
// here.
std::vector<std::string> LeftoverCopiesOf(const std::string& path);

}  // namespace table

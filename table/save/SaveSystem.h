// What each system gives the save (SavePolicy.cpp decides the order): small
// steps done the system's own way, in posix/ and win/. A step that can fail
// for a reason the policy words itself returns 0 or an errno value (Windows
// maps its own codes to those); one that fails only one way throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "save/FileReplace.h"

namespace table::save {

class Replacement;
class KeptCopy;

// What PlaceOver() returns when the new file cannot take the old one's place
// after all (a mount point, a folder that refuses): the road in place then
// does the save.
constexpr int kRoadClosed = -1;

// The file a save goes to, as found at its name: its folder opened, the name
// looked up there without trusting a link a stranger made, and the file
// opened for reading and writing (none when the name is free).
class Target {
  public:
    // Looks `path` up (the system's bytes; UTF-8 on Windows); throws a
    // std::system_error when it cannot.
    explicit Target(const std::string& path);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // The path as given, for messages.
    const std::string& Path() const;
    // True when a file was found at the name and opened.
    bool Exists() const;
    // True when what was found is a regular file.
    bool Regular() const;
    // Where the name leads when it is a symbolic link; empty when it is not.
    const std::string& LinkTarget() const;
    // True when the name is a link made by another user in a folder others
    // may write to: it was not followed, and nothing was opened.
    bool StrangersLink() const;

    // Takes the lock every save of the file takes, waiting up to `waitMs`
    // for another save: 0, EAGAIN when it did not let go, or the error.
    int Lock(int waitMs);
    // The open file's identity as it is now.
    FileIdentity Identity() const;
    // True when the name still leads to the open file.
    bool StillAtName() const;
    // Removes what killed saves of this name left in its folder; a live
    // save's temporary stays, also one whose lock cannot be seen here.
    void RemoveLeftovers();

    // The rename road: a new empty file beside the old one that can take
    // its place and keep it what it is (owner, group, mode, ACLs,
    // attributes, flags); null, with nothing left behind, when it cannot.
    std::unique_ptr<Replacement> MakeReplacement();
    // A new file for a name that is free; throws when it cannot be made.
    std::unique_ptr<Replacement> MakeNew();

    // The road in place: the whole old content into `bytes`.
    int ReadAll(std::string& bytes);
    // Room for `length` bytes asked for before anything is overwritten.
    int Reserve(std::uint64_t length);
    // A synced whole copy of `old` that the next open of the name finds;
    // null, with why in `why`, when none could be made.
    std::unique_ptr<KeptCopy> KeepCopy(const std::string& old, std::string& why);
    // Writes list data into the file at `offset`.
    int WriteAt(std::string_view bytes, std::uint64_t offset);
    // Cuts the file to `length` bytes.
    int Truncate(std::uint64_t length);
    // Syncs the file's content to the disk.
    int Sync();
    // Gives back mode bits that writing took away (setuid, setgid) where
    // that is ours to do.
    void RestoreModeBits();

    // Done with the old file once the save is complete.
    void Release();

    struct State;

  private:
    std::unique_ptr<State> s_;
};

// A new file that takes the list's name once it is complete, removed again
// unless it did.
class Replacement {
  public:
    struct State;
    explicit Replacement(std::unique_ptr<State> s);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Writes list data at `offset`.
    int WriteAt(std::string_view bytes, std::uint64_t offset);
    // Gives it what the old file has besides its content (attributes, mode
    // bits); false when that cannot be done, and the road is closed.
    bool Finish();
    // Syncs its content to the disk.
    int Sync();
    // Puts it in the old file's place: 0, kRoadClosed, or the error.
    int PlaceOver();
    // Puts it at the free name: 0, EEXIST when a file was made there
    // meanwhile, or the error.
    int PlaceAsNew();
    // Syncs the folder, so that the new name lasts a power cut.
    int SyncFolder();
    // Its identity, once in place.
    FileIdentity Identity() const;

  private:
    std::unique_ptr<State> s_;
};

// A whole copy of the old content kept while the file is written in place,
// removed again unless kept.
class KeptCopy {
  public:
    struct State;
    explicit KeptCopy(std::unique_ptr<State> s);
    ~KeptCopy();
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    // Leaves the copy for the user; its path.
    const std::string& Keep();

  private:
    std::unique_ptr<State> s_;
};

}  // namespace table::save

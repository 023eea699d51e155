// The order of a save, the same on every system (the steps are each
// system's own, SaveSystem.h):
//
// 1. Find the file at the name without following a link another user made
//    in a folder others may write to (even when told to write over).
// 2. Lock it, so that two saves take turns, and check under the lock that
//    the name still leads to it: a save that waited may find the name moved
//    on, and starts again.
// 3. A list that knows its file compares it with the record here; nothing
//    is written when the name leads elsewhere or someone wrote to it.
// 4. Choose the road. By rename, when the file stays what it is that way:
//    the new content goes to a temporary file beside it, which is synced,
//    the name is checked again, the temporary renamed over it and the
//    folder synced; a kill at any moment leaves the old or the new. In
//    place, where a rename would make another file of it (hard links,
//    attributes we cannot give a new file, a folder we may not write):
//    room for the new length is asked for, a synced whole copy of the old
//    content is kept where the next open finds it, the name is checked
//    again before the first byte, and only then is the file overwritten.
//    On a failure the old content is written back; when even that fails,
//    the error says the file is damaged and names the copy.
// 5. Record the new identity. A failed save in place records what its own
//    writes left, so that the next save does not take them for another
//    program's.
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "save/FileReplace.h"
#include "save/SaveFaults.h"
#include "save/SaveSystem.h"

namespace table {
namespace {

using save::KeptCopy;
using save::Replacement;
using save::Target;

[[noreturn]] void Fail(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

// Hands the new content to `write` and each piece to `put` at its place;
// returns the length.
template <typename Put>
std::uint64_t WriteContent(const ContentWriter& write, const std::string& path, Put&& put) {
    std::uint64_t at = 0;
    write([&](std::string_view piece) {
        if (const int err = put(piece, at)) Fail(err, "cannot write " + path);
        at += piece.size();
    });
    return at;
}

// The name must still lead to the file that was locked and checked, as it
// was then: or another file would be written over, or the save would go to
// a file nobody can reach any more.
void CheckNameAgain(const Target& t, const FileIdentity& locked, bool checked) {
    if (!t.StillAtName()) {
        throw std::runtime_error("cannot save " + t.Path() + ": the file was replaced meanwhile");
    }
    if (checked && !(t.Identity() == locked)) {
        throw FileChangedError(FileChangedError::Kind::kChanged,
                               "cannot save " + t.Path() + ": the file was written meanwhile");
    }
}

// The rename road; false, with nothing left behind, where it would not keep
// the file what it is.
bool ReplaceByRename(Target& t, const ContentWriter& write, const FileIdentity& locked,
                     bool checked, FileIdentity& saved) {
    const std::unique_ptr<Replacement> r = t.MakeReplacement();
    if (!r) return false;
    WriteContent(write, t.Path(),
                 [&](std::string_view b, std::uint64_t at) { return r->WriteAt(b, at); });
    if (!r->Finish()) return false;
    if (const int err = r->Sync()) Fail(err, "cannot write " + t.Path());
    save::BeforeRename();
    CheckNameAgain(t, locked, checked);
    if (const int err = r->PlaceOver()) {
        if (err == save::kRoadClosed) return false;
        Fail(err, "cannot save " + t.Path());
    }
    if (const int err = r->SyncFolder()) {
        Fail(err, "cannot save " + t.Path() + " for sure (its folder did not sync)");
    }
    saved = r->Identity();
    return true;
}

// The road in place.
void WriteInPlace(Target& t, const ContentWriter& write, const FileIdentity& locked, bool checked,
                  FileIdentity& saved, FileIdentity* known) {
    std::string old;
    if (const int err = t.ReadAll(old))
        Fail(err, "cannot read " + t.Path() + " to keep its content");
    std::uint64_t length = 0;
    write([&](std::string_view piece) { length += piece.size(); });
    // Asking for room changes the file's times: what it is from then on is
    // what the name must still lead to.
    FileIdentity expected = locked;
    if (length > old.size()) {
        CheckNameAgain(t, locked, checked);
        if (const int err = t.Reserve(length)) Fail(err, "cannot write " + t.Path());
        expected = t.Identity();
    }
    // What a killed save left: a temporary, or a copy cut short (a copy
    // gets its kept name only once it is whole).
    t.RemoveLeftovers();
    std::string why;
    const std::unique_ptr<KeptCopy> copy = t.KeepCopy(old, why);
    if (!copy) throw std::runtime_error("cannot save " + t.Path() + " in place: " + why);
    save::BeforeRename();
    CheckNameAgain(t, expected, checked);
    try {
        const std::uint64_t written =
            WriteContent(write, t.Path(),
                         [&](std::string_view b, std::uint64_t at) { return t.WriteAt(b, at); });
        if (const int err = t.Truncate(written)) Fail(err, "cannot write " + t.Path());
        if (const int err = t.Sync()) Fail(err, "cannot write " + t.Path());
    } catch (const std::exception& e) {
        int err = t.WriteAt(old, 0);
        if (!err) err = t.Truncate(old.size());
        if (!err) err = t.Sync();
        // The file changed by our own hand: the next save must not blame
        // another program for it.
        if (known) *known = t.Identity();
        if (err) {
            const std::string& kept = copy->Keep();
            throw FileDamagedError(std::string(e.what()) +
                                       "; the file is damaged, its old content could not be put "
                                       "back (" +
                                       std::strerror(err) + "); the old content is kept in " + kept,
                                   kept);
        }
        throw;
    }
    t.RestoreModeBits();
    saved = t.Identity();
}

// A missing file: written aside and put in place only when complete, never
// over a file made meanwhile.
void CreateFresh(Target& t, const ContentWriter& write, FileIdentity& saved) {
    t.RemoveLeftovers();
    const std::unique_ptr<Replacement> r = t.MakeNew();
    WriteContent(write, t.Path(),
                 [&](std::string_view b, std::uint64_t at) { return r->WriteAt(b, at); });
    if (const int err = r->Sync()) Fail(err, "cannot write " + t.Path());
    if (const int err = r->PlaceAsNew()) {
        if (err == EEXIST) {
            throw std::runtime_error("cannot save " + t.Path() + ": the file was made meanwhile");
        }
        Fail(err, "cannot create " + t.Path());
    }
    if (const int err = r->SyncFolder()) {
        Fail(err, "cannot save " + t.Path() + " for sure (its folder did not sync)");
    }
    saved = r->Identity();
}

void Replace(const std::string& path, const ContentWriter& write, FileIdentity* known,
             IfChanged ifChanged) {
    const bool check = known && known->known && ifChanged == IfChanged::kRefuse;
    // Each save by rename puts a new file at the name, so a save that waited
    // for another may find the name moved on and start again, as often as
    // the other saves; it gives up, busy, only when the usual wait is over.
    const int waitMs = save::LockWaitMs();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        Target t(path);
        if (t.StrangersLink()) {
            const std::string what = "cannot save " + path +
                                     ": the name is now a link another user made, to " +
                                     t.LinkTarget();
            if (check)
                throw FileChangedError(FileChangedError::Kind::kReplaced, what, t.LinkTarget());
            throw std::runtime_error(what + "; it is not followed");
        }
        FileIdentity saved;
        if (!t.Exists()) {
            if (check) {
                throw FileChangedError(FileChangedError::Kind::kGone,
                                       "cannot save " + path + ": the file is gone");
            }
            CreateFresh(t, write, saved);
            if (known) *known = saved;
            return;
        }
        if (!t.Regular()) throw std::runtime_error("cannot save " + path + ": not a regular file");
        if (const int err = t.Lock(waitMs)) {
            if (err == EAGAIN) {
                throw FileBusyError("cannot save " + path + ": another program is saving it");
            }
            Fail(err, "cannot lock " + path);
        }
        // While we waited, another save may have put a new file at the name.
        if (!t.StillAtName()) {
            if (std::chrono::steady_clock::now() < until) continue;
            throw FileBusyError("cannot save " + path + ": another program keeps saving it");
        }
        const FileIdentity locked = t.Identity();
        if (!locked.known) Fail(EIO, "cannot open " + path);
        if (check) {
            if (locked.device != known->device || locked.file != known->file) {
                throw FileChangedError(FileChangedError::Kind::kReplaced,
                                       "cannot save " + path + ": the name leads to another file",
                                       t.LinkTarget());
            }
            if (!(locked == *known)) {
                throw FileChangedError(FileChangedError::Kind::kChanged,
                                       "cannot save " + path + ": the file was written since");
            }
        }
        if (ReplaceByRename(t, write, locked, check, saved)) {
            t.Release();
        } else {
            WriteInPlace(t, write, locked, check, saved, known);
        }
        if (known) *known = saved;
        return;
    }
}

}  // namespace

void ReplaceFileContent(const std::string& path, const ContentWriter& write) {
    Replace(path, write, nullptr, IfChanged::kOverwrite);
}

void ReplaceFileContent(const std::string& path, const ContentWriter& write, FileIdentity& known,
                        IfChanged ifChanged) {
    Replace(path, write, &known, ifChanged);
}

}  // namespace table

// For tests only (the library holding these is linked into test programs
// alone): faults and pauses planted in the save.
#pragma once

#include <functional>

namespace table {

// The `n`th write of file data from now on fails once as an I/O error; 0
// takes the fault away.
void FailNthFileWriteForTest(int n);

// Every write of file data from the `n`th on fails with `err` (a full disk,
// a quota), until FailNthFileWriteForTest(0).
void FailFileWritesFromForTest(int n, int err);

// The `n`th sync (of a file or a folder) from now on fails once with `err`;
// 0 takes the fault away.
void FailNthSyncForTest(int n, int err);

// Runs `hook` once a save has written and synced its new content (in a
// temporary file, or the copy of the old content on the road in place),
// just before it checks the name again; empty removes it.
void SetBeforeRenameHookForTest(std::function<void()> hook);

// Saves behave as without /proc (true) or as usual (false).
void HideProcForTest(bool hidden);

// How long a save waits for another one to let go of the file, in
// milliseconds (a few seconds unless set; negative restores that).
void SetLockWaitForTest(int milliseconds);

}  // namespace table

// What tests may make a save do that the system would not do on its own: a
// write or a sync that fails, a pause just before the rename, no /proc, a
// shorter wait for another save. Each system's primitives ask here; only a
// test program can change the answers (SaveTestSeams.h).
#pragma once

#include <functional>

namespace table::save {

// The error number the write of list data about to be made fails with, or
// 0 for none.
int WriteFaultNow();

// The error number the sync about to be made fails with, or 0 for none.
int SyncFaultNow();

// Runs what a test asked to run just before the name is checked again and
// the new file put in place.
void BeforeRename();

// True when a test has taken /proc away.
bool ProcHidden();

// How long a save waits for another one to let go of the file, in
// milliseconds.
int LockWaitMs();

// The state the answers above come from (changed by the test seams alone).
struct Faults {
    int writesUntilFault = 0;  // writes left until the fault; 0: none
    int writeError = 0;        // the fault's error number
    bool writeFaultLasts = false;
    int syncsUntilFault = 0;  // syncs left until the fault; 0: none
    int syncError = 0;
    std::function<void()> beforeRename;
    bool procHidden = false;
    int lockWaitMs = -1;  // negative: the usual wait
};

// The one state of the program.
Faults& FaultState();

}  // namespace table::save

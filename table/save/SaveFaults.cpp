/*
 * Answers the save code's questions from one shared state, where asking about a write or sync also
 * counts it towards the fault.
 */
#include "save/SaveFaults.h"

#include "save/SaveLock.h"

namespace table::save {

Faults& FaultState() {
    static Faults faults;
    return faults;
}

int WriteFaultNow() {
    Faults& f = FaultState();
    // From 3, two calls return 0 and the third gives writeError.
    if (f.writesUntilFault <= 0 || --f.writesUntilFault > 0) return 0;
    // Back at 1, so the next write fails too.
    if (f.writeFaultLasts) f.writesUntilFault = 1;
    return f.writeError;
}

int SyncFaultNow() {
    Faults& f = FaultState();
    if (f.syncsUntilFault <= 0 || --f.syncsUntilFault > 0) return 0;
    return f.syncError;
}

void BeforeRename() {
    // A copy runs: the hook may change or remove itself.
    if (const auto hook = FaultState().beforeRename) hook();
}

bool ProcHidden() { return FaultState().procHidden; }

// Zero is a set wait too.
int LockWaitMs() { return FaultState().lockWaitMs >= 0 ? FaultState().lockWaitMs : kLockWaitMs; }

}  // namespace table::save

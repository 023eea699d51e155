/*
 * Stores test settings in the state save::FaultState() returns by reference; both write-fault
 * setters fill the same three fields, so the later call replaces the earlier one's plan.
 */
#include "save/SaveTestSeams.h"

#include <cerrno>
#include <utility>

#include "save/SaveFaults.h"

namespace table {

void FailNthFileWriteForTest(int n) {
    save::Faults& f = save::FaultState();
    f.writesUntilFault = n;
    f.writeError = EIO;
    // Otherwise a lasting fault set earlier would carry over.
    f.writeFaultLasts = false;
}

void FailFileWritesFromForTest(int n, int err) {
    save::Faults& f = save::FaultState();
    f.writesUntilFault = n;
    f.writeError = err;
    f.writeFaultLasts = true;
}

void FailNthSyncForTest(int n, int err) {
    save::Faults& f = save::FaultState();
    f.syncsUntilFault = n;
    f.syncError = err;
}

void SetBeforeRenameHookForTest(std::function<void()> hook) {
    save::FaultState().beforeRename = std::move(hook);
}

void HideProcForTest(bool hidden) { save::FaultState().procHidden = hidden; }

// A negative value is stored unchanged, not turned into the default here.
void SetLockWaitForTest(int milliseconds) { save::FaultState().lockWaitMs = milliseconds; }

}  // namespace table

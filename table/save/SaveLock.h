// The lock a save of a list holds while it writes, as the loader must know
// it too: a read waits for it as another save does.
#pragma once

namespace table::save {

// How long a save waits for another one, and a read for a save, to let go of
// the file, unless a test set it: long enough for another copy of the
// program to save a large list, short enough that the user is told soon.
constexpr int kLockWaitMs = 3000;

// On Windows, where a lock is enforced on reads and writes of its range, a
// save locks one byte far past any list's end, at this high half of the
// offset, so that the lock never stops another program reading the list.
constexpr unsigned long kWinLockOffsetHigh = 0x40000000;

}  // namespace table::save

// The processors this process may run on.
#pragma once

namespace table {

// How many processors the process may run on: its affinity (as `taskset`
// sets it) where the system keeps one, else the machine's count; at least 1.
// Asked anew at each call, since the affinity may change while the program
// runs.
int UsableCpus();

}  // namespace table

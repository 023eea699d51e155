// Asking how many threads something takes with the process pinned to one
// CPU and then to two, as taskset pins it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace testsupport {

// Pins the process to one of its CPUs, then to two, asks `count` under each
// and puts its affinity back: {{1, count on one}, {2, count on two}}. Empty
// when the process may use only one CPU, or where affinity cannot be set.
std::vector<std::pair<int, int>> CountsOnOneAndTwoCpus(const std::function<int()>& count);

}  // namespace testsupport

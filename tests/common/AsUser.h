// Running a piece of a test as another user, in a child process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// What the child reported.
struct AsUserResult {
    bool ran = false;     // false: the ids could not be taken (not root?)
    std::string reply;    // what `work` returned
    std::string failure;  // why it did not run, when it did not
};

// The ids a child takes: user, group and supplementary groups.
struct UserIds {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Runs `work` in a forked child that has given up root for `ids` (real,
// effective and saved), and returns what it returned or threw. Forking is
// safe here because a test program without threads calls it.
AsUserResult RunAsUser(const UserIds& ids, const std::function<std::string()>& work);

// The ids of an ordinary user for root to act as: nobody's (65534 where
// there is no such entry), with no supplementary groups.
UserIds OrdinaryUserIds();

// Runs `work` as an ordinary user, for a case root would pass by its
// privilege alone: right here when this process is not root, else through
// RunAsUser as OrdinaryUserIds(). What `work` works on must be within that
// user's reach.
AsUserResult RunAsOrdinaryUser(const std::function<std::string()>& work);

}  // namespace testsupport

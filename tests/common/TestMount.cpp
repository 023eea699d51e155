/*
 * Mounts a tmpfs, a bind mount or a bindfs view for a test. Each factory records the folder and
 * either sets ok_ or leaves a reason in why_, without throwing. ok_ also marks ownership: only an
 * object that has it set unmounts.
 */
#include "TestMount.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

TestMount TestMount::Tmpfs(const std::string& where, long long bytes) {
    TestMount m;
    m.where_ = where;
    const std::string options = "size=" + std::to_string(bytes);
    m.ok_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!m.ok_) m.why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return m;
}

TestMount TestMount::Bind(const std::string& from, const std::string& where) {
    TestMount m;
    m.where_ = where;
    m.ok_ = ::mount(from.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!m.ok_) m.why_ = std::string("cannot bind-mount: ") + std::strerror(errno);
    return m;
}

TestMount TestMount::Fuse(const std::string& from, const std::string& where) {
    TestMount m;
    m.where_ = where;
    // Tested first, so that a missing device gets its own reason and no child is started.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m.why_ = "no usable /dev/fuse";
        return m;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char* args[] = {"bindfs", from.c_str(), where.c_str(), nullptr};
        ::execvp("bindfs", const_cast<char* const*>(args));
        ::_exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait; without the retry, status would not yet hold the child's
    // result.
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // bindfs goes to the background once mounted, so an exit with 0 means the folder is ready.
    m.ok_ = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!m.ok_) {
        // 127 is what the child above exits with when execvp cannot start bindfs.
        m.why_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? "bindfs is not installed (scripts/setup.sh test)"
                     : "bindfs failed, status " + std::to_string(status);
    }
    return m;
}

TestMount::TestMount(TestMount&& other) noexcept
    : where_(std::move(other.where_)), ok_(other.ok_), why_(std::move(other.why_)) {
    // The mount now belongs to the new object; otherwise the moved-from one would unmount it when
    // destroyed.
    other.ok_ = false;
}

TestMount::~TestMount() {
    // Detached, so that a file still open somewhere cannot keep it mounted.
    if (ok_) ::umount2(where_.c_str(), MNT_DETACH);
}

}  // namespace testsupport

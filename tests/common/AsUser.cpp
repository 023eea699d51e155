/*
 * Forks a child that takes the given ids, runs the work there and sends back one string through a
 * pipe, its first byte a tag: 'r' for a reply, 'x' for an exception, 'n' for ids it could not
 * take. The parent reads to the end of the pipe, reaps the child and turns the tag into the fields
 * of the result. A process that is not root runs the work in place instead and fills the same
 * fields.
 */
#include "AsUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace testsupport {

AsUserResult RunAsUser(const UserIds& ids, const std::function<std::string()>& work) {
    AsUserResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.failure = "pipe failed";
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.failure = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        char tag = 'r';
        std::string reply;
        // The user id goes last: changing the groups and the group id takes root's privilege,
        // which setresuid gives up.
        if (::setgroups(ids.groups.size(), ids.groups.data()) != 0 ||
            ::setresgid(ids.gid, ids.gid, ids.gid) != 0 ||
            ::setresuid(ids.uid, ids.uid, ids.uid) != 0) {
            tag = 'n';
            reply = std::string("cannot take the ids: ") + std::strerror(errno);
        } else {
            try {
                reply = work();
            } catch (const std::exception& e) {
                tag = 'x';
                reply = e.what();
            }
        }
        // With the tag even an empty reply is one byte long, so the parent can tell it from a
        // child that died before writing.
        const std::string out = tag + reply;
        std::size_t put = 0;
        while (put < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + put, out.size() - put);
            if (n <= 0) break;
            put += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (;;) {
        // A read gives 0 only when no write end is open any more, which is why the parent has
        // closed its own first.
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child whose reply overfills the pipe blocks in write until
    // someone reads, and would never exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got.empty()) {
        // This is the raw wait status, not the exit code: on Linux an exit code of 1 shows as 256,
        // a death by SIGKILL as 9.
        result.failure = "the child ended without a word, status " + std::to_string(status);
    } else if (got[0] == 'n') {
        result.failure = got.substr(1);
    } else if (got[0] == 'x') {
        result.failure = "the child threw: " + got.substr(1);
    } else {
        result.ran = true;
        result.reply = got.substr(1);
    }
    return result;
}

UserIds OrdinaryUserIds() {
    if (const passwd* nobody = ::getpwnam("nobody")) {
        return {nobody->pw_uid, nobody->pw_gid, {}};
    }
    return {65534, 65534, {}};
}

AsUserResult RunAsOrdinaryUser(const std::function<std::string()>& work) {
    if (::geteuid() == 0) return RunAsUser(OrdinaryUserIds(), work);
    // The same report as from a child, so that a test reads one way.
    AsUserResult result;
    try {
        result.reply = work();
        result.ran = true;
    } catch (const std::exception& e) {
        result.failure = std::string("threw: ") + e.what();
    }
    return result;
}

}  // namespace testsupport

// Kills a process with SIGKILL at random moments while it saves a large film
// list over an existing one, and checks that the file on disk is always one
// whole list, that a killed save leaves at most a temporary file named as
// one, and that the next save works and removes it. Run in a plain folder and
// once more through a FUSE file system, which has no nameless temporary files,
// and on a hard-linked list, which is saved in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "FileBytes.h"
#include "FilmListGenerator.h"
#include "ScratchDir.h"
#include "TestMount.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kIterations = 40;
constexpr int kBigRows = 350000;  // about 22 MB saved
constexpr char kTargetName[] = "films.fff";

// A short list that differs from one save to the next.
std::string OldListBytes(int generation) {
    std::string out;
    for (int r = 1; r <= 50; ++r) {
        out += "old " + std::to_string(generation) + " / " + std::to_string(r) + "\r\n";
        out += "\r\n\r\n\r\n\r\n\r\n";
    }
    return out;
}

table::FilmTable TableOf(const std::string& bytes) {
    table::FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(bytes, t);
    return t;
}

// The names the save gives a temporary file: a dot, the target's name,
// ".filmbase-save-" and six random letters or digits.
bool IsSaveTempName(const std::string& name) {
    const std::string prefix = "." + std::string(kTargetName) + ".filmbase-save-";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

struct ChildResult {
    bool killed = false;  // false: it ran to its end first
    int status = 0;
    std::chrono::microseconds saveTime{0};  // from the start of the save to the exit
};

// Runs the saver, waits until it begins the save, then kills it after `delay`
// (no kill when `delay` is negative). The child is an exec'ed program, so no
// state of this process (GoogleTest, Qt) is shared with it.
ChildResult RunSaver(const fs::path& source, const fs::path& target,
                     std::chrono::microseconds delay) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const std::string src = source.string();
    const std::string dst = target.string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(pipeFds[1], STDOUT_FILENO);
        char* const args[] = {const_cast<char*>(FILMBASE_SAVE_CHILD),
                              const_cast<char*>(src.c_str()), const_cast<char*>(dst.c_str()),
                              nullptr};
        ::execv(FILMBASE_SAVE_CHILD, args);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        ADD_FAILURE() << "fork failed";
        return {};
    }
    char ready = 0;
    const ssize_t got = ::read(pipeFds[0], &ready, 1);
    const auto saveStart = Clock::now();
    ::close(pipeFds[0]);
    if (got == 1 && delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(got, 1) << "the saver did not start its save";
    ChildResult result;
    result.saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - saveStart);
    result.status = status;
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!result.killed) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the saver failed on its own, status " << status;
    }
    return result;
}

}  // namespace

struct Place {
    const char* name;
    bool fuse;       // through bindfs: no O_TMPFILE there
    int iterations;  // fewer where a save is slower
    bool linked;     // a second name keeps the save in place
};

class KillDuringSave : public ::testing::TestWithParam<Place> {};

TEST_P(KillDuringSave, FileIsAlwaysOneWholeListAndTheNextSaveCleansUp) {
    const Place place = GetParam();
    std::uint32_t seed = 0;
    if (const char* env = std::getenv("FILMBASE_KILL_SEED")) {
        seed = static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10));
    } else {
        seed = std::random_device{}();
    }
    std::cout << "kill test seed " << seed << " (set FILMBASE_KILL_SEED to repeat)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);

    testsupport::ScratchDir scratch("filmbase-kill");
    const fs::path sourceDir = scratch.Path() / "source";
    const fs::path workDir = scratch.Path() / "work";
    fs::create_directory(sourceDir);
    fs::create_directory(workDir);
    std::optional<testsupport::TestMount> fuse;
    if (place.fuse) {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system";
        const fs::path real = scratch.Path() / "real";
        fs::create_directory(real);
        fuse.emplace(testsupport::TestMount::Fuse(real.string(), workDir.string()));
        if (!fuse->Ok()) GTEST_SKIP() << fuse->Why();
        const int anon = ::open(workDir.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (anon >= 0) {
            ::close(anon);
            GTEST_SKIP() << "this FUSE file system has nameless temporary files after all";
        }
    }
    const fs::path source = sourceDir / "big.fff";
    const fs::path target = workDir / kTargetName;

    // Varying field lengths, so that a torn or shifted write cannot look whole.
    const std::string newBytes = testsupport::GeneratedFilmList(kBigRows);
    testsupport::WriteBytes(source, newBytes);
    // The child saves what it loads; this holds only if the list is already in
    // the saver's layout, which the comparisons below rely on.
    ASSERT_EQ(table::FilmFileBytes(TableOf(newBytes)), newBytes);

    table::SaveFilmFile(target.string(), TableOf(OldListBytes(0)));
    ASSERT_EQ(testsupport::ReadBytesIfThere(target), OldListBytes(0));
    const fs::path link = scratch.Path() / "link.fff";
    if (place.linked) fs::create_hard_link(target, link);

    // One save run to its end, both to check it and to learn how long a save
    // takes here, so the kill moments can be spread over it.
    const ChildResult whole = RunSaver(source, target, std::chrono::microseconds(-1));
    const auto saveTime = whole.saveTime;
    ASSERT_FALSE(whole.killed);
    ASSERT_TRUE(testsupport::ReadBytesIfThere(target) == newBytes)
        << "an uninterrupted save wrote other bytes";
    ASSERT_EQ(testsupport::Entries(workDir), std::set<std::string>{kTargetName});
    table::SaveFilmFile(target.string(), TableOf(OldListBytes(0)));

    int stranded = 0;
    int kept = 0;
    int torn = 0;
    int killed = 0;
    int leftOld = 0;
    int leftNew = 0;
    std::uniform_int_distribution<std::int64_t> delays(0, saveTime.count() * 6 / 5);
    for (int i = 1; i <= place.iterations; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i) + ", seed " + std::to_string(seed));
        // Left by the save that ended the previous iteration, or the one below.
        const std::string oldBytes = OldListBytes(i - 1);

        const std::chrono::microseconds delay(delays(rng));
        const ChildResult r = RunSaver(source, target, delay);
        killed += r.killed ? 1 : 0;

        const std::optional<std::string> onDisk = testsupport::ReadBytesIfThere(target);
        ASSERT_TRUE(onDisk.has_value())
            << "the list is gone after a kill at " << delay.count() << " us";
        const bool isOld = *onDisk == oldBytes;
        const bool isNew = *onDisk == newBytes;
        if (place.linked) {
            // In place, a kill may tear the file, but only once a whole copy
            // of the old list is on disk; that copy stays for the user.
            const auto copies = table::LeftoverCopiesOf(target.string());
            ASSERT_TRUE(isOld || isNew || !copies.empty())
                << "a kill at " << delay.count() << " us tore the list and kept no copy";
            for (const std::string& copy : copies) {
                ASSERT_TRUE(testsupport::ReadBytesIfThere(copy) == oldBytes)
                    << "the kept copy " << copy << " is not the old list";
                fs::remove(copy);
                ++kept;
            }
            torn += isOld || isNew ? 0 : 1;
        }
        ASSERT_TRUE(isOld || isNew || place.linked)
            << "after a kill at " << delay.count() << " us the file is neither list, "
            << onDisk->size() << " bytes";
        leftOld += isOld ? 1 : 0;
        leftNew += isNew ? 1 : 0;
        if (!r.killed) {
            EXPECT_TRUE(isNew) << "a save that ran to its end left the old list";
        }

        for (const std::string& name : testsupport::Entries(workDir)) {
            if (name == kTargetName) continue;
            ASSERT_TRUE(r.killed && IsSaveTempName(name))
                << "unexpected file " << name << " after a kill at " << delay.count() << " us";
            std::cout << "a kill at " << delay.count() << " us stranded " << name << std::endl;
            ++stranded;
            // A fresh temporary may be a live save's through another view
            // of the folder, whose lock cannot be seen here: the clean-up
            // takes only one nobody has written for a while.
            struct timespec times[2]{};
            ::clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec -= 3600;
            times[1] = times[0];
            ASSERT_EQ(::utimensat(AT_FDCWD, (workDir / name).c_str(), times, 0), 0);
        }

        // The next save must neither trip over what the kill left nor leave
        // anything: it removes the killed save's temporary file.
        const std::string nextBytes = OldListBytes(i);
        ASSERT_NO_THROW(table::SaveFilmFile(target.string(), TableOf(nextBytes)));
        ASSERT_TRUE(testsupport::ReadBytesIfThere(target) == nextBytes)
            << "the save after the kill wrote other bytes";
        ASSERT_EQ(testsupport::Entries(workDir), std::set<std::string>{kTargetName});
    }
    std::cout << "kill test (" << place.name << "): " << place.iterations << " runs, save "
              << saveTime.count() / 1000 << " ms, " << killed << " killed, " << leftOld
              << " left the old list, " << leftNew << " the new one, " << stranded
              << " stranded temporary files, all removed by the next save once old, " << torn
              << " torn in place with " << kept << " copies of the old list kept" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Places, KillDuringSave,
                         ::testing::Values(Place{"PlainFolder", false, kIterations, false},
                                           Place{"FuseWithoutTmpfile", true, 20, false},
                                           Place{"HardLinkedInPlace", false, 30, true}),
                         [](const auto& info) { return std::string(info.param.name); });

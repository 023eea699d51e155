/*
 * Makes a folder whose name joins the prefix, process id, a counter and a random number, and
 * removes it on destruction.
 */
#include "ScratchDir.h"

#include <unistd.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testsupport {

ScratchDir::ScratchDir(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                 std::to_string(rd()));
        // False means a folder of that name exists already, so the next attempt takes a new name;
        // other errors throw.
        if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("cannot make a temporary folder for " + prefix);
}

ScratchDir::~ScratchDir() {
    // Errors go into ec and are ignored, as a destructor must not throw.
    std::error_code ec;
    // A test may have taken permissions away; give them back so that the
    // folder can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport

// A file system mounted for one test and unmounted with its owner, also when
// the test fails.
#pragma once

#include <string>

namespace testsupport {

class TestMount {
  public:
    // A tmpfs of `bytes` on the folder `where`.
    static TestMount Tmpfs(const std::string& where, long long bytes);
    // `from` (a file or folder) bound onto `where`.
    static TestMount Bind(const std::string& from, const std::string& where);
    // The folder `from` seen through a FUSE file system (bindfs) at `where`.
    static TestMount Fuse(const std::string& from, const std::string& where);

    TestMount(TestMount&& other) noexcept;
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    TestMount& operator=(TestMount&&) = delete;

    // True when mounted; otherwise why() tells why not.
    bool Ok() const { return ok_; }
    const std::string& Why() const { return why_; }

  private:
    TestMount() = default;
    std::string where_;
    bool ok_ = false;
    std::string why_;
};

}  // namespace testsupport

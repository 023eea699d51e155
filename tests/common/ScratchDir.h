// A fresh, uniquely named temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Made empty under the system's temporary folder; gone when destroyed.
class ScratchDir {
  public:
    // `prefix` starts the folder's name, so a stray one tells whose it is.
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder.
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace testsupport

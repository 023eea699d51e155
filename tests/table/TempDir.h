// A fresh temporary folder per test and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "ScratchDir.h"

namespace tabletest {

namespace fs = std::filesystem;

// The whole content of a file as bytes.
inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` to a new or truncated file.
inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// The names of the entries of a folder.
inline std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A fixture that gives each test its own empty folder, removed afterwards.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        scratch_ = std::make_unique<testsupport::ScratchDir>("filmtable-" + name);
        dir_ = scratch_->path();
    }

    void TearDown() override { scratch_.reset(); }

    // The path of `name` inside the test's folder, as the library takes it.
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    std::unique_ptr<testsupport::ScratchDir> scratch_;
    fs::path dir_;
};

}  // namespace tabletest

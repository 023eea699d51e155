// A fresh temporary folder per test, and the file helpers the tests use in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FileBytes.h"
#include "ScratchDir.h"

namespace tabletest {

namespace fs = std::filesystem;

using testsupport::Entries;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A list already on disk, which a save replaces or must leave as it was.
inline const std::string kOldBytes = "Old\r\nfilm\r\n2001\r\n90\r\nsomeone\r\n5\r\n";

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
        dir_ = scratch_->Path();
    }

    void TearDown() override { scratch_.reset(); }

    // The path of `name` inside the test's folder, as the library takes it.
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    std::unique_ptr<testsupport::ScratchDir> scratch_;
    fs::path dir_;
};

}  // namespace tabletest

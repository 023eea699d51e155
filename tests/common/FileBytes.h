// Whole files as bytes, and what a folder holds.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace testsupport {

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> ReadBytesIfThere(const std::filesystem::path& path);

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

// Writes `bytes` to a new or truncated file; throws std::runtime_error, naming
// the file, when that fails.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// The names of the entries of a folder.
std::set<std::string> Entries(const std::filesystem::path& dir);

}  // namespace testsupport

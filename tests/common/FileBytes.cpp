/*
 * Moves whole files between disk and memory in binary mode, so that line ends and Ctrl+Z pass
 * unchanged, and lists the names in a folder.
 */
#include "FileBytes.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

std::optional<std::string> ReadBytesIfThere(const std::filesystem::path& path) {
    // Opened at the end, so that tellg() gives the size for the buffer before the seek back.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
    return bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
    return ReadBytesIfThere(path).value_or(std::string());
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the check, as a write error may show only when buffered bytes reach the file.
    out.flush();
    if (!out.good()) throw std::runtime_error("cannot write " + path.string());
}

std::set<std::string> Entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

}  // namespace testsupport

/*
 * Checks which paths DeleteFilmFile removes and which it refuses, with the error number and text
 * of each refusal. A table of cases drives one test: a setup function fills the fresh folder and
 * returns a path, the deletion is tried, and the names left in the folder are compared with the
 * expected ones. A folder without write permission has a test of its own, because the attempt must
 * run as an ordinary user and report back through a string.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "AsUser.h"
#include "TempDir.h"
#include "file/DeleteFilmFile.h"
#include "file/InOutError.h"

namespace {

namespace fs = std::filesystem;
using table::InOutError;
using tabletest::Entries;
using tabletest::TempDirTest;
using tabletest::WriteBytes;

// A film file with the given permission bits.
std::string FileWithMode(const fs::path& dir, mode_t mode) {
    const fs::path path = dir / "films.fff";
    // Written before chmod, since a mode such as 0444 would keep an ordinary user from opening the
    // file for writing.
    WriteBytes(path, "x\r\n");
    // chmod sets the bits exactly, while a mode given on creation would be cut by the umask.
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path.string();
}

// Deleting `path` must throw InOutError with this code and text.
void ExpectRefused(const std::string& path, int code, const char* text) {
    try {
        table::DeleteFilmFile(path);
        ADD_FAILURE() << "deleted " << path;
    } catch (const InOutError& e) {
        EXPECT_EQ(e.Number(), code);
        EXPECT_STREQ(e.what(), text);
    }
}

// setup is a plain function pointer, so the lambdas in the table cannot capture anything and get
// the folder as their argument.
struct DeleteCase {
    const char* name;
    // Prepares the folder and returns the path to delete.
    std::string (*setup)(const fs::path& dir);
    // 0 when the deletion succeeds.
    int code;
    // Compared when code is not 0; the succeeding cases leave it empty.
    const char* text;
    // What the folder holds afterwards.
    std::set<std::string> left;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteFilmFileTest : public TempDirTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteFilmFileTest, DeletesOrRefuses) {
    const DeleteCase& c = GetParam();
    const std::string path = c.setup(dir_);
    if (c.code == 0) {
        EXPECT_NO_THROW(table::DeleteFilmFile(path));
    } else {
        ExpectRefused(path, c.code, c.text);
    }
    // Checked after a refusal too: an error must not come with a file already gone.
    EXPECT_EQ(Entries(dir_), c.left);
}

// One write bit is enough for deletion, whoever it belongs to: 0020 and 0002 pass although the
// owner may not write. Modes 0444, 0555 and 0 have none and give 5. A missing file gives 2, a
// missing folder on the way to it 3, and a folder in place of a file 5, empty or not.
const DeleteCase kDeleteCases[] = {
    {"Writable", [](const fs::path& d) { return FileWithMode(d, 0644); }, 0, "", {}},
    {"OwnerWriteOnly", [](const fs::path& d) { return FileWithMode(d, 0200); }, 0, "", {}},
    {"GroupWriteOnly", [](const fs::path& d) { return FileWithMode(d, 0020); }, 0, "", {}},
    {"OthersWriteOnly", [](const fs::path& d) { return FileWithMode(d, 0002); }, 0, "", {}},
    {"ReadOnly444",
     [](const fs::path& d) { return FileWithMode(d, 0444); },
     5,
     "File access denied",
     {"films.fff"}},
    {"NoPermissionAtAll",
     [](const fs::path& d) { return FileWithMode(d, 0); },
     5,
     "File access denied",
     {"films.fff"}},
    {"ReadOnlyExecutable",
     [](const fs::path& d) { return FileWithMode(d, 0555); },
     5,
     "File access denied",
     {"films.fff"}},
    {"Missing",
     [](const fs::path& d) { return (d / "missing.fff").string(); },
     2,
     "File not found",
     {}},
    {"MissingFolder",
     [](const fs::path& d) { return (d / "nodir" / "x.fff").string(); },
     3,
     "Invalid filename",
     {}},
    {"EmptyFolder",
     [](const fs::path& d) {
         fs::create_directory(d / "folder.fff");
         return (d / "folder.fff").string();
     },
     5,
     "File access denied",
     {"folder.fff"}},
    {"FolderWithFiles",
     [](const fs::path& d) {
         fs::create_directory(d / "folder.fff");
         // inside.fff is absent from the expected names because these are the entries of the top
         // folder alone.
         WriteBytes(d / "folder.fff" / "inside.fff", "x\r\n");
         return (d / "folder.fff").string();
     },
     5,
     "File access denied",
     {"folder.fff"}},
    {"LinkToReadOnlyFile",
     [](const fs::path& d) {
         // The link is what gets deleted, so the read-only mode of its target does not matter and
         // films.fff stays.
         FileWithMode(d, 0444);
         fs::create_symlink(d / "films.fff", d / "link.fff");
         return (d / "link.fff").string();
     },
     0,
     "",
     {"films.fff"}},
    {"LinkToFolder",
     [](const fs::path& d) {
         // A link to a folder is removed like a file, unlike the folder itself in the cases above.
         fs::create_directory(d / "folder");
         fs::create_directory_symlink(d / "folder", d / "link.fff");
         return (d / "link.fff").string();
     },
     0,
     "",
     {"folder"}},
};

INSTANTIATE_TEST_SUITE_P(Files, DeleteFilmFileTest, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

using DeleteFilmFileLimitTest = TempDirTest;

// An ordinary user cannot take a file out of a folder it may not write.
// Root removes files from any folder, so as root an ordinary user's child
// tries.
TEST_F(DeleteFilmFileLimitTest, FolderNotWritable) {
    const fs::path sub = dir_ / "locked";
    fs::create_directory(sub);
    WriteBytes(sub / "films.fff", "x\r\n");
    // Reading and searching stay allowed, so the file can be found but not unlinked.
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    const auto tried = testsupport::RunAsOrdinaryUser([&]() -> std::string {
        // Out of reach, the deletion would be refused for another reason.
        if (access(sub.c_str(), R_OK | X_OK) != 0) return "out of reach";
        try {
            table::DeleteFilmFile((sub / "films.fff").string());
            return "deleted";
        } catch (const InOutError& e) {
            return std::to_string(e.Number()) + " " + e.what();
        }
    });
    // Done before the assertions, which may leave the test early: the folder must be writable
    // again for the clean-up to empty it.
    chmod(sub.c_str(), 0755);
    ASSERT_TRUE(tried.ran) << tried.failure;
    if (tried.reply == "out of reach") GTEST_SKIP() << "an ordinary user cannot reach " << dir_;
    EXPECT_EQ(tried.reply, "5 File access denied");
    EXPECT_TRUE(fs::exists(sub / "films.fff"));
}

}  // namespace

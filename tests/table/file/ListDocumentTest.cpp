// The list's document: which file it is, and whether the list holds all of
// it, through loads that fail, break off or succeed, and saves.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "file/ListDocument.h"
#include "save/FileReplace.h"

namespace {

using table::FilmTable;
using tabletest::kOldBytes;

class ListDocumentTest : public tabletest::TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        table_.Initialise();
    }
    void TearDown() override {
        table::SetFileReadHookForTest({});
        TempDirTest::TearDown();
    }
    // Loads two lists' bytes at `path` into `doc`, the file cut to one list
    // while it is read: the load breaks off with the rows of the first.
    bool LoadCutWhileRead(table::ListDocument& doc, const std::string& path) {
        tabletest::WriteBytes(path, kOldBytes + kOldBytes);
        table::SetFileReadHookForTest([&] {
            std::filesystem::resize_file(path, kOldBytes.size());
            table::SetFileReadHookForTest({});
        });
        return doc.Load(path, table_);
    }
    FilmTable table_;
};

TEST_F(ListDocumentTest, AWholeLoadIsTheFilesAsItIs) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, kOldBytes);
    table::ListDocument doc;
    EXPECT_TRUE(doc.Load(path, table_));
    EXPECT_EQ(doc.Path(), path);
    EXPECT_TRUE(doc.ReadWhole());
    EXPECT_EQ(doc.Identity(), table::IdentityOfFile(path));
}

// The rows of a load that broke off are still the file's: a save must know
// the file, and must not take the list for all of it until it was written.
TEST_F(ListDocumentTest, APartLoadIsTheFilesButNotWholeUntilSaved) {
    const std::string path = PathOf("films.fff");
    table::ListDocument doc;
    EXPECT_FALSE(LoadCutWhileRead(doc, path));
    EXPECT_FALSE(doc.ReadWhole());
    EXPECT_EQ(doc.Path(), path);
    EXPECT_TRUE(doc.Identity().known) << "the save would take the file for another's";
    doc.Save(table_, table::IfChanged::kRefuse);
    EXPECT_TRUE(doc.ReadWhole());
    EXPECT_EQ(doc.Identity(), table::IdentityOfFile(path));
    EXPECT_EQ(tabletest::ReadBytes(path), kOldBytes);
}

// A document that could not be opened is a new list's: nothing of the file
// before it stays to refuse an export or question a save.
TEST_F(ListDocumentTest, AFailedOpenLeavesANewListsDocument) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, kOldBytes);
    table::ListDocument doc;
    ASSERT_TRUE(doc.Load(path, table_));
    FilmTable fresh;
    fresh.Initialise();
    EXPECT_THROW(doc.Load(PathOf("missing.fff"), fresh), table::InOutError);
    EXPECT_EQ(doc.Path(), "");
    EXPECT_FALSE(doc.Identity().known);
    EXPECT_TRUE(doc.ReadWhole());
    EXPECT_FALSE(doc.IsListFile(path));
}

// Naming a file for a list forgets the file it had.
TEST_F(ListDocumentTest, ANameIsANewFile) {
    const std::string path = PathOf("films.fff");
    tabletest::WriteBytes(path, kOldBytes + "cut");
    table::ListDocument doc;
    doc.Load(path, table_);
    doc.Name(PathOf("other.fff"));
    EXPECT_EQ(doc.Path(), PathOf("other.fff"));
    EXPECT_FALSE(doc.Identity().known);
    EXPECT_TRUE(doc.ReadWhole());
    EXPECT_FALSE(doc.IsListFile(path));
}

// A list saved under another name is that file's, whole, and the old file
// is no longer its; a name that cannot be written leaves the list its file.
TEST_F(ListDocumentTest, SaveAsTakesTheNewFileOnlyOnceWritten) {
    const std::string path = PathOf("films.fff");
    table::ListDocument doc;
    EXPECT_FALSE(LoadCutWhileRead(doc, path));
    const table::FileIdentity before = doc.Identity();
    EXPECT_THROW(doc.SaveAs(PathOf("missing/copy.fff"), table_), table::SaveError);
    EXPECT_EQ(doc.Path(), path);
    EXPECT_EQ(doc.Identity(), before);
    EXPECT_FALSE(doc.ReadWhole()) << "the failed save wrote nothing of the list";
    const std::string copy = PathOf("copy.fff");
    doc.SaveAs(copy, table_);
    EXPECT_EQ(doc.Path(), copy);
    EXPECT_TRUE(doc.ReadWhole());
    EXPECT_EQ(doc.Identity(), table::IdentityOfFile(copy));
    EXPECT_TRUE(doc.IsListFile(copy));
    EXPECT_FALSE(doc.IsListFile(path));
    EXPECT_EQ(tabletest::ReadBytes(copy), kOldBytes);
}

#ifndef _WIN32
// The name is read as the system reads it: "link/.." is the folder above
// where the link leads, not the folder the link is in.
TEST_F(ListDocumentTest, ANameIsReadAsTheSystemReadsIt) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "sub" / "deeper");
    tabletest::WriteBytes(PathOf("films.fff"), "Here\r\n");
    tabletest::WriteBytes(PathOf("sub/films.fff"), kOldBytes);
    fs::create_directory_symlink("sub/deeper", dir_ / "link");
    const std::string path = PathOf("link/../films.fff");
    table::ListDocument doc;
    EXPECT_TRUE(doc.Load(path, table_));
    EXPECT_EQ(table_.Cells(1, 1), "Old");
    EXPECT_EQ(doc.Path(), path) << "the name is kept as it was given";
    EXPECT_TRUE(doc.IsListFile(PathOf("sub/films.fff")));
    EXPECT_FALSE(doc.IsListFile(PathOf("films.fff")));
}
#endif

}  // namespace

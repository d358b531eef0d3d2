#include "base/SafeFile.h"

#include "TestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

TEST(SafeFile, CommitReplacesTheOriginalAndKeepsItsPermissions) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "old content");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  auto replacement = TReplacementFile::Create(path, ".tmp");
  ASSERT_TRUE(replacement);
  EXPECT_EQ(replacement->TemporaryPath(), path + ".tmp");
  ASSERT_TRUE(replacement->Stream().WriteBytes("new content"));
  ASSERT_TRUE(replacement->Commit());

  EXPECT_EQ(test::ReadWholeFile(path), "new content");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SafeFile, ClearReadOnlyAddsOnlyTheOwnersWritePermission) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "x");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(ClearReadOnly(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_FALSE(ClearReadOnly(dir / "missing.mp3"));
}

TEST(SafeFile, TheTemporaryFileIsNoMoreReadableThanTheOriginal) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("private.ini", "token");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  auto replacement = TReplacementFile::Create(path, ".tmp");
  ASSERT_TRUE(replacement);
  struct stat st {};
  ASSERT_EQ(::stat(replacement->TemporaryPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(SafeFile, AbandonedReplacementLeavesTheOriginalAlone) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "old content");
  {
    auto replacement = TReplacementFile::Create(path, "~");
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement->Stream().WriteBytes("half"));
  }
  EXPECT_EQ(test::ReadWholeFile(path), "old content");
  EXPECT_FALSE(std::filesystem::exists(path + "~"));
}

TEST(SafeFile, CreateNeverTakesAnExistingName) {
  // Neither a folder nor a file of the user's that happens to have the name.
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "x");
  std::filesystem::create_directory(path + ".tmp");
  dir.WriteFile("song.mp3~", "the user's own file");
  int error = 0;
  EXPECT_FALSE(TReplacementFile::Create(path, ".tmp", &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(SystemErrorMessage(error), "File exists");
  EXPECT_FALSE(TReplacementFile::Create(path, "~", &error));
  EXPECT_EQ(test::ReadWholeFile(path + "~"), "the user's own file");
  EXPECT_EQ(test::ReadWholeFile(path), "x");
}

TEST(SafeFile, MoveNeverReplacesAnExistingFileOrFolder) {
  test::TTempDir dir;
  const std::string first = dir.WriteFile("first.mp3", "first");
  const std::string second = dir.WriteFile("second.mp3", "second");
  int error = 0;
  EXPECT_FALSE(MoveFileNoReplace(first, second, &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(test::ReadWholeFile(first), "first");
  EXPECT_EQ(test::ReadWholeFile(second), "second");

  std::filesystem::create_directory((dir.Path() / "album").string());
  EXPECT_FALSE(MoveFileNoReplace(first, (dir.Path() / "album").string(), &error));
  EXPECT_EQ(test::ReadWholeFile(first), "first");

  ASSERT_TRUE(MoveFileNoReplace(first, (dir.Path() / "third.mp3").string()));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(test::ReadWholeFile((dir.Path() / "third.mp3").string()), "first");
}

TEST(SafeFile, AFileOpenForWritingByAnotherProcessIsBusy) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "x");
  EXPECT_FALSE(IsOpenForWritingElsewhere(path));
  {
    test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    EXPECT_TRUE(IsOpenForWritingElsewhere(path));
  }
  EXPECT_FALSE(IsOpenForWritingElsewhere(path));
}

}  // namespace
}  // namespace bd

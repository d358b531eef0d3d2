// How every engine treats the file around the song: a symbolic link stays a link and its
// target gets the tags, a leftover of a crashed save gives way while the user's files
// beside the song stay untouched, and the owner's read-only bit is respected.

#include "SafetyFixtures.h"
#include "TestSupport.h"
#include "base/Result.h"
#include "base/SafeFile.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

namespace bd {
namespace {

namespace fs = std::filesystem;

// The two writes every test of the suite applies, in this order.
std::vector<test::TSongWrite> Writes() {
  return {{"fields grown", test::TSongWrite::Fields, test::GrownSong(), ""},
          {"cover added", test::TSongWrite::SetCover, {}, test::Jpeg(64, 48)}};
}

// A cover write is judged by the exact bytes LoadCover gives; any other write by its fields.
bool ReadsBack(const test::TSongWrite& write, const std::string& path) {
  if (write.Kind == test::TSongWrite::SetCover) return LoadCover(path) && CoverImage().Bytes() == write.Cover;
  TSong read;
  return ReadSong(path, read) && test::FieldDifferences(write.Song, read).empty();
}

class FileKindTest : public ::testing::TestWithParam<test::TWritableFormat> {
 protected:
  // A copy in music/ of the first corpus file of the format that takes every write.
  std::optional<std::string> WritableSong() {
    // Each candidate is tried on a throwaway copy; the first that takes both writes is copied
    // again from the corpus, so the test starts from an unwritten file named "song" in music/.
    for (const fs::path& source : test::CorpusFilesOf(GetParam().Format)) {
      test::TTempDir trial;
      const std::string copy = test::CopyInto(source, trial.Path(), "trial");
      bool takesAll = true;
      for (const test::TSongWrite& write : Writes()) takesAll = takesAll && test::Apply(write, copy);
      if (takesAll) return test::CopyInto(source, dir.Path() / "music", "song");
    }
    return std::nullopt;
  }

  // WritableSong copies into music/, so it must exist before any test body runs.
  void SetUp() override { fs::create_directory(dir.Path() / "music"); }

  test::TTempDir dir;
};

TEST_P(FileKindTest, AWriteThroughALinkWritesItsTargetAndKeepsTheLink) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const auto song = WritableSong();
  ASSERT_TRUE(song) << "no corpus file of the format takes the writes";
  // The link sits beside music/ and keeps the song's extension; its relative target is resolved
  // from the link's own folder.
  const std::string link = dir / ("link" + fs::path(*song).extension().string());
  fs::create_symlink(fs::path("music") / fs::path(*song).filename(), link);
  for (const test::TSongWrite& write : Writes()) {
    SCOPED_TRACE(write.Name);
    ASSERT_TRUE(test::Apply(write, link)) << LastWriteError();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(ReadsBack(write, *song));
  }
  // music/ must hold the song alone: nothing the save made beside the link's target may remain.
  EXPECT_EQ(test::FolderEntries(dir.Path() / "music"), std::vector<std::string>{fs::path(*song).filename()});
}

// A save killed mid-way left its replacement; the user keeps files of similar names.
TEST_P(FileKindTest, ALeftoverOfACrashGivesWayAndTheUsersFilesStay) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const auto song = WritableSong();
  ASSERT_TRUE(song) << "no corpus file of the format takes the writes";
  const std::string name = fs::path(*song).filename();
  // Names that resemble temporary files but belong to the user and must survive every save.
  const std::vector<std::string> users = {name + ".tmp", name + "~", "." + name + ".tmp"};
  for (const std::string& user : users) dir.WriteFile("music/" + user, "the user's own file");
  const std::vector<std::string> entries = test::FolderEntries(dir.Path() / "music");
  for (const test::TSongWrite& write : Writes()) {
    SCOPED_TRACE(write.Name);
    dir.WriteFile("music/" + fs::path(ReplacementPathOf(*song)).filename().string(), "half a song");
    ASSERT_TRUE(test::Apply(write, *song)) << LastWriteError();
    EXPECT_TRUE(ReadsBack(write, *song));
    EXPECT_EQ(test::FolderEntries(dir.Path() / "music"), entries);
  }
  for (const std::string& user : users)
    EXPECT_EQ(test::ReadWholeFile(dir.Path() / "music" / user), "the user's own file");
}

TEST_P(FileKindTest, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const auto song = WritableSong();
  ASSERT_TRUE(song) << "no corpus file of the format takes the writes";
  const test::TSongWrite otherCover{"another cover", test::TSongWrite::SetCover, {}, test::Jpeg(32, 24)};
  // A first cover gives the final DeleteCover something to remove, and its 32x24 size differs from
  // the 64x48 write, so a cover write that got through would change the bytes.
  ASSERT_TRUE(test::Apply(otherCover, *song)) << "a cover to remove, unlike the one written next";
  ASSERT_EQ(::chmod(song->c_str(), 0444), 0);
  const std::string before = test::ReadWholeFile(*song);
  for (const test::TSongWrite& write : Writes()) {
    SCOPED_TRACE(write.Name);
    EXPECT_FALSE(test::Apply(write, *song));
    // Each refusal must give the system message for kReadOnlyFile, not any other error.
    EXPECT_EQ(LastWriteError(), SystemErrorMessage(kReadOnlyFile));
    EXPECT_EQ(test::ReadWholeFile(*song), before);
  }
  // Removing the cover is refused too, leaving the same bytes.
  EXPECT_FALSE(test::Apply({"cover removed", test::TSongWrite::DeleteCover, {}, ""}, *song));
  EXPECT_EQ(test::ReadWholeFile(*song), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, FileKindTest, ::testing::ValuesIn(test::kWritableFormats),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CueFileKindTest, ASheetWrittenThroughALinkStaysALinkAndReadOnlyOneIsRefused) {
  test::TTempDir dir;
  const std::string sheet = dir.WriteFile("music/album.cue",
                                          "FILE \"album.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Старое\"\r\n"
                                          "    INDEX 01 00:00:00\r\n");
  // The dotted name stands for the user's own file; the plain replacement name is the crash
  // leftover that must give way.
  dir.WriteFile("music/." + fs::path(ReplacementPathOf(sheet)).filename().string(), "the user's own file");
  dir.WriteFile("music/" + fs::path(ReplacementPathOf(sheet)).filename().string(), "left by a crash");
  const std::string link = dir / "album.cue";
  fs::create_symlink("music/album.cue", link);
  TSongs songs;
  // The sheet is read through the link, so WriteCueSong writes back through that same path.
  ASSERT_TRUE(ReadCueSongs(link, songs));
  ASSERT_EQ(songs.size(), 1u);
  TSong song = songs[0];
  song.Title = "Новое";
  ASSERT_TRUE(WriteCueSong(0, song)) << LastWriteError();
  EXPECT_TRUE(fs::is_symlink(link));
  ASSERT_TRUE(ReadCueSongs(sheet, songs));
  EXPECT_EQ(songs[0].Title, "Новое");
  // Only the user's file and the sheet remain: the leftover is gone and the save left no
  // replacement behind.
  EXPECT_EQ(test::FolderEntries(dir.Path() / "music"),
            (std::vector<std::string>{"." + fs::path(ReplacementPathOf(sheet)).filename().string(), "album.cue"}));

  // With every write bit cleared, a further change must be refused with the read-only message and
  // leave the sheet as it was.
  ASSERT_EQ(::chmod(sheet.c_str(), 0444), 0);
  const std::string before = test::ReadWholeFile(sheet);
  song.Title = "Ещё новее";
  const TWriteResult refused = WriteCueSong(0, song);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Reason(), SystemErrorMessage(kReadOnlyFile));
  EXPECT_EQ(test::ReadWholeFile(sheet), before);
}

}  // namespace
}  // namespace bd

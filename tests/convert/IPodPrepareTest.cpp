/*
 * Tests PrepareForIPod, which turns one source file into files an iPod plays, placed in an export
 * folder under a temporary directory. The fixture's Prepare records every split question asked and
 * gives the chosen TSplitAnswer to each. The cases cover an Ogg converted to a named, tagged MP3
 * with its cover, lossless images with a cue sheet split into m4a tracks or cancelled, and files
 * passed on unchanged or refused. The conversion tests also check that the work folder is left
 * empty afterwards.
 */
#include "convert/IPodPrepare.h"

#include "ConvertFixtures.h"
#include "convert/WorkFolder.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

class IPodPrepareTest : public ::testing::Test {
 protected:
  // Yes is the default, so only tests that cancel need to pass an answer.
  TIPodPreparation Prepare(const std::string& source, TSplitAnswer answer = TSplitAnswer::Yes) {
    // Cleared on each call so a test sees only the questions of its latest Prepare.
    questions.clear();
    return PrepareForIPod(source, dir / "export", work.Path(), [&](const std::string& question) {
      questions.push_back(question);
      return answer;
    }, {});
  }

  test::TTempDir dir;
  TWorkFolder work;
  std::vector<std::string> questions;
};

TEST_F(IPodPrepareTest, OggBecomesMp3NamedByArtistAndTitleWithTagsAndCover) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  BD_REQUIRE_TOOL_OR_SKIP("oggenc");
  BD_REQUIRE_TOOL_OR_SKIP("lame");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  ASSERT_TRUE(test::MakeNoiseWav(dir / "in.wav", 1));
  ASSERT_EQ(test::RunProgram({"oggenc", "-Q", "-b", "100", dir / "in.wav", "-o", dir / "song.ogg"}).ExitCode, 0);
  TSong song = test::TaggedSong();
  // The slash is illegal in a file name: the file name gets "AC_DC" while the tag keeps "AC/DC".
  song.Artist = "AC/DC";
  ASSERT_TRUE(WriteSong(dir / "song.ogg", song).Ok());
  TCoverImage cover;
  ASSERT_TRUE(cover.LoadFromBytes(test::Jpeg(8, 8)));
  ASSERT_TRUE(SetCover(dir / "song.ogg", cover).Ok());

  const TIPodPreparation prepared = Prepare(dir / "song.ogg");
  EXPECT_EQ(prepared.Error, "");
  ASSERT_EQ(prepared.Files.size(), 1u);
  // The quotes in the fixture title are replaced by underscores in the file name too, the same way
  // as the slash.
  EXPECT_EQ(prepared.Files[0], dir / "export/AC_DC - Песня _в кавычках_.mp3");
  EXPECT_TRUE(questions.empty());
  const test::TMutagenView view = test::MutagenView(prepared.Files)[0];
  EXPECT_EQ(view.Artist, "AC/DC");
  EXPECT_TRUE(view.Cover);
  TSong made;
  ASSERT_TRUE(ReadSong(prepared.Files[0], made));
  EXPECT_EQ(made.Performance.BitRateInt, 112);  // the next rate above the Ogg's
  // Nothing left behind in the work folder means intermediate files are removed after conversion.
  EXPECT_EQ(test::FilesBelow(work.Path()), std::vector<std::string>{});
}

TEST_F(IPodPrepareTest, ImagesWithASheetAreSplitIntoLosslessTracksWhenTheUserSaysSo) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  for (const char* tool : {"sox", "flac", "ffmpeg", "shntool"}) BD_REQUIRE_TOOL_OR_SKIP(tool);
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  ASSERT_TRUE(test::MakeNoiseWav(dir / "in.wav", 3));
  ASSERT_EQ(test::RunProgram({"flac", "-s", dir / "in.wav", "-o", dir / "album.flac"}).ExitCode, 0);
  // One sheet, album.cue, serves both images even though its FILE line names album.wav.
  fs::copy_file(test::CorpusDir() / "taglib/mac-399.ape", dir.Path() / "album.ape");
  const std::string sheet = "PERFORMER \"Группа\"\nTITLE \"Диск\"\nFILE \"album.wav\" WAVE\n"
                            "  TRACK 01 AUDIO\n    TITLE \"Раз\"\n    PERFORMER \"Группа\"\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    TITLE \"Два\"\n    PERFORMER \"Группа\"\n    INDEX 01 00:01:30\n";
  dir.WriteFile("album.cue", sheet);
  for (const std::string image : {"album.flac", "album.ape"}) {
    SCOPED_TRACE(image);
    // Export is emptied so that each image, and the cancel case after it, starts clean.
    fs::remove_all(dir.Path() / "export");
    const TIPodPreparation prepared = Prepare(dir / image);
    // Exactly one question per call, naming the image file.
    EXPECT_EQ(questions, std::vector<std::string>{"Разрезать " + image + " на треки?"});
    EXPECT_EQ(prepared.Error, "");
    ASSERT_EQ(prepared.Files.size(), 2u);
    EXPECT_EQ(prepared.Files[0], dir / "export/Группа - Раз.m4a");
    EXPECT_EQ(prepared.Files[1], dir / "export/Группа - Два.m4a");
    const std::vector<test::TMutagenView> views = test::MutagenView(prepared.Files);
    EXPECT_EQ(views[1].Title, "Два");
    EXPECT_NEAR(views[0].Length, 1.4, 0.02);
    EXPECT_EQ(test::FilesBelow(work.Path()), std::vector<std::string>{});

    fs::remove_all(dir.Path() / "export");
    // Cancel yields no files and leaves the export folder empty, so no partial split remains.
    EXPECT_TRUE(Prepare(dir / image, TSplitAnswer::Cancel).Files.empty());
    EXPECT_EQ(test::FilesBelow(dir / "export"), std::vector<std::string>{});
  }
}

TEST_F(IPodPrepareTest, PlayableFilesGoAsTheyAreAndOthersAreNotAdded) {
  // None of these files exist: the extension alone decides, in any case ("M4B"), that they pass as
  // they are.
  EXPECT_EQ(Prepare(dir / "x.mp3").Files, std::vector<std::string>{dir / "x.mp3"});
  EXPECT_EQ(Prepare(dir / "x.M4B").Files, std::vector<std::string>{dir / "x.M4B"});
  const TIPodPreparation other = Prepare(dir / "notes.txt");
  EXPECT_TRUE(other.Files.empty());
  // A refused file gives no files and an error naming it.
  EXPECT_EQ(other.Error, "notes.txt не добавлен");
}

}  // namespace
}  // namespace bd

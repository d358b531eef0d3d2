/*
 * Reads cue sheets into conversion items with CueSheetItems. A single-image sheet must give one
 * item per track, with CD-frame ranges that join end to start; every sheet in the test corpus must
 * either give items or be refused; and a sheet naming one file per track must give those files
 * without ranges. The first two tests skip when the corpus is absent.
 */
#include "convert/ConvertJob.h"

#include "TestSupport.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

TEST(CueSheetItemsTest, ARealImageSheetGivesTracksThatJoinWithoutGapOrOverlap) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  std::vector<TConvertItem> items;
  ASSERT_TRUE(CueSheetItems((test::CorpusDir() / "whipper/kings-single.cue").string(), items));
  ASSERT_EQ(items.size(), 11u);
  // The first track starts with the image; its length is 17811 CD frames.
  ASSERT_TRUE(items[0].Range && items[1].Range);
  // Ranges count CD frames, and the first track begins at frame 0 of the image.
  EXPECT_EQ(items[0].Range->StartFrame, 0);
  EXPECT_EQ(items[0].Range->EndFrame, 17811);
  // Each track's end frame must equal the next track's start, so no audio is lost or doubled at a
  // boundary; every track shares the one image and takes its number from its position.
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    ASSERT_TRUE(items[i].Range && items[i + 1].Range);
    EXPECT_EQ(items[i].Range->EndFrame, items[i + 1].Range->StartFrame) << i;
    EXPECT_EQ(items[i].Source, (test::CorpusDir() / "whipper/dummy.wav").string());
    EXPECT_EQ(items[i].Song.Track, std::to_string(i + 1));
  }
  // The last track has no end frame, so it runs to the end of the image.
  EXPECT_EQ(items.back().Range->EndFrame, std::nullopt);
}

TEST(CueSheetItemsTest, EverySheetOfTheCorpusGivesItsTracksOrIsRefused) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  int sheets = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    if (entry.path().extension() != ".cue") continue;
    ++sheets;
    std::vector<TConvertItem> items;
    const bool read = CueSheetItems(entry.path().string(), items);
    // The return value must agree with whether any items came out: true with none, or false with
    // some, both fail.
    EXPECT_EQ(read, !items.empty()) << entry.path();
    for (const TConvertItem& item : items) {
      if (!item.Range) continue;
      EXPECT_GE(item.Range->StartFrame, 0) << entry.path();
      if (item.Range->EndFrame) {
        EXPECT_GE(*item.Range->EndFrame, 0) << entry.path();
      }
    }
  }
  // Keeps an empty or misplaced corpus from passing the loop with nothing checked.
  EXPECT_GE(sheets, 18);
}

TEST(CueSheetItemsTest, ASheetWithAFilePerTrackGivesThoseFilesWithoutRanges) {
  test::TTempDir dir;
  const std::string sheet = dir.WriteFile("album.cue",
                                          "FILE \"one.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                                          "    INDEX 01 00:00:00\n"
                                          "FILE \"two.flac\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n"
                                          "    INDEX 01 00:00:00\n");
  std::vector<TConvertItem> items;
  ASSERT_TRUE(CueSheetItems(sheet, items));
  ASSERT_EQ(items.size(), 2u);
  // File names in the sheet are resolved against the sheet's own folder.
  EXPECT_EQ(items[0].Source, dir / "one.flac");
  EXPECT_EQ(items[1].Source, dir / "two.flac");
  EXPECT_EQ(items[1].Song.Title, "Two");
  EXPECT_FALSE(items[0].Range || items[1].Range);
  // A sheet that does not exist is refused.
  EXPECT_FALSE(CueSheetItems(dir / "missing.cue", items));
}

}  // namespace
}  // namespace bd

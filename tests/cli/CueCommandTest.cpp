// bdtag show and set on CUE sheets.

#include "CliTestSupport.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

// Sheet-level REM GENRE, REM DATE, PERFORMER and TITLE give every track its genre, year, artist
// and album. The INDEX times, in minutes:seconds:frames, start the three tracks at 0, 1 and 2
// seconds of the image.
const char* const kSheet =
    "REM GENRE Rock\r\n"
    "REM DATE 1988\r\n"
    "PERFORMER \"Кино\"\r\n"
    "TITLE \"Группа крови\"\r\n"
    "FILE \"image.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n    TITLE \"Группа крови\"\r\n    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n    TITLE \"Закрой за мной дверь\"\r\n    INDEX 01 00:01:00\r\n"
    "  TRACK 03 AUDIO\r\n    TITLE \"Война\"\r\n    INDEX 01 00:02:00\r\n";

class CueCommandTest : public test::TBdtagTest {
 protected:
  void SetUp() override {
    TBdtagTest::SetUp();
    // Three seconds of 16-bit mono PCM at 8000 Hz.
    dir.WriteFile("image.wav", test::Wav(1, 8000, std::string(48000, '\0')));
    // sheet holds the path of the written sheet; several tests compare the file with kSheet byte
    // for byte afterwards.
    sheet = dir.WriteFile("album.cue", kSheet);
  }

  // Collects one key's value from each shown song in song order, so a whole column compares in one
  // expectation.
  static std::vector<std::string> Column(const std::vector<nlohmann::ordered_json>& songs, const char* key) {
    std::vector<std::string> values;
    for (const auto& song : songs) values.push_back(song[key]);
    return values;
  }

  std::string sheet;
};

TEST_F(CueCommandTest, ShowListsTheTracksOfASheet) {
  const auto songs = ShownSongs(sheet);
  ASSERT_EQ(songs.size(), 3u);
  // Every track reports the audio image named on the FILE line, as a path in the sheet's folder,
  // not the sheet itself.
  EXPECT_EQ(Column(songs, "file"), std::vector<std::string>(3, dir / "image.wav"));
  EXPECT_EQ(Column(songs, "track"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(songs, "title"), (std::vector<std::string>{"Группа крови", "Закрой за мной дверь", "Война"}));
  EXPECT_EQ(Column(songs, "artist"), std::vector<std::string>(3, "Кино"));
  EXPECT_EQ(Column(songs, "album"), std::vector<std::string>(3, "Группа крови"));
  EXPECT_EQ(Column(songs, "genre"), std::vector<std::string>(3, "Rock"));
  EXPECT_EQ(Column(songs, "year"), std::vector<std::string>(3, "1988"));
  // 48000 bytes of 16-bit mono at 8000 Hz are 24000 samples, 3 seconds. Tracks starting at 0, 1
  // and 2 seconds therefore last 1 second each, the last ending with the image.
  for (const auto& song : songs) EXPECT_EQ(song["performance"]["duration"], 1.0);

  // Without --json, show prints a table, which must also carry the second track's title.
  const auto table = Bdtag({"show", sheet});
  EXPECT_EQ(table.ExitCode, 0);
  EXPECT_NE(table.Out.find("Закрой за мной дверь"), std::string::npos) << table.Out;
}

TEST_F(CueCommandTest, SetWritesTheNamedFieldsOfOneTrack) {
  // --track-index counts tracks of the sheet from 1; only that track takes the title and genre.
  const auto result = Bdtag({"set", "--track-index", "2", "--title", "Спокойная ночь", "--genre", "Post-punk",
                             "--year", "1988", sheet});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const auto songs = ShownSongs(sheet);
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(Column(songs, "title"), (std::vector<std::string>{"Группа крови", "Спокойная ночь", "Война"}));
  EXPECT_EQ(Column(songs, "genre"), (std::vector<std::string>{"Rock", "Post-punk", "Rock"}));
  // The year written equals the sheet-level date, so all three tracks still read 1988.
  EXPECT_EQ(Column(songs, "year"), std::vector<std::string>(3, "1988"));
  // Still UTF-8 without a byte-order mark, as it came; the genre on the track alone.
  const std::string written = test::ReadWholeFile(sheet);
  EXPECT_EQ(written.substr(0, 19), "REM GENRE Rock\r\nREM");
  // The new genre becomes a quoted REM line inside track 2, placed before its TITLE, while the
  // sheet-level Rock stays for tracks 1 and 3.
  EXPECT_NE(written.find("  TRACK 02 AUDIO\r\n    REM GENRE \"Post-punk\"\r\n    TITLE \"Спокойная ночь\"\r\n"),
            std::string::npos)
      << written;
}

TEST_F(CueCommandTest, SetOnACopyOfAnEacSheetChangesOnlyThatTrack) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::string copy = dir / "surferrosa.cue";
  std::filesystem::copy_file(test::CorpusDir() / "whipper/surferrosa.eac.corrected.cue", copy);
  // The copy may carry the corpus file's read-only mode, so owner write permission is added before
  // set rewrites it.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const auto before = ShownSongs(copy);
  const auto result = Bdtag({"set", "--track-index", "21", "--title", "Holiday Song (remaster)", copy});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  auto after = ShownSongs(copy);
  ASSERT_EQ(after.size(), 21u);
  EXPECT_EQ(after[20]["title"], "Holiday Song (remaster)");
  // Putting the old title back into track 21 and comparing whole lists shows that no other field
  // of any track moved.
  after[20]["title"] = before[20]["title"];
  EXPECT_EQ(after, before);
}

TEST_F(CueCommandTest, WhatASheetCannotHoldIsRefusedAndNothingWritten) {
  // Each of these is refused with exit code 2: set on a sheet without --track-index, an index of 0
  // or one that is not a number, --track-index on a file that is not a sheet, --delete-cover,
  // --band and --track.
  const std::vector<std::vector<std::string>> refused = {
      {"set", "--title", "x", sheet},
      {"set", "--track-index", "0", "--title", "x", sheet},
      {"set", "--track-index", "two", "--title", "x", sheet},
      {"set", "--track-index", "1", "--title", "x", dir / "image.wav"},
      {"set", "--track-index", "1", "--delete-cover", sheet},
      {"set", "--track-index", "1", "--band", "x", sheet},
      {"set", "--track-index", "1", "--track", "7", sheet},
  };
  for (const auto& args : refused) {
    ExpectUsageError(args);
    // After every refusal the sheet must still equal kSheet byte for byte.
    EXPECT_EQ(test::ReadWholeFile(sheet), kSheet) << testing::PrintToString(args);
  }
  // A track beyond the three in the sheet is not a usage error. It fails the run with exit code 1,
  // names the sheet and the track number, and leaves the file as it was.
  const auto missingTrack = Bdtag({"set", "--track-index", "4", "--title", "x", sheet});
  EXPECT_EQ(missingTrack.ExitCode, 1);
  EXPECT_NE(missingTrack.Err.find(sheet + " (в листе нет дорожки 4)"), std::string::npos) << missingTrack.Err;
  EXPECT_EQ(test::ReadWholeFile(sheet), kSheet);
}

}  // namespace
}  // namespace bd

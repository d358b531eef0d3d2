// The tracks of CUE sheets as songs, and songs written back into their sheet.

#include "formats/CueSheet.h"
#include "app/LocalFilesPanel.h"
#include "model/CueSongs.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "ScriptedUI.h"
#include "TestSupport.h"

#include <cerrno>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::ReadWholeFile;
using test::TTempDir;

// One field of each song, in sheet order, so whole columns compare at once.
std::vector<std::string> Values(const TSongs& songs, TCompactText TSong::*field) {
  std::vector<std::string> values;
  for (const TSong& song : songs) values.push_back(song.*field);
  return values;
}

TSongs ReadSheet(const std::string& path) {
  TSongs songs;
  // EXPECT lets the test go on, comparing against whatever songs were read.
  EXPECT_TRUE(ReadCueSongs(path, songs)) << path;
  return songs;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Each search resumes one byte after the last match, so overlapping matches count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// 300.4 seconds of 16-bit mono PCM at 8000 Hz: 4,806,444 bytes.
std::string ImageOf300Seconds() { return test::Wav(1, 8000, std::string(4'806'400, '\0')); }

TEST(CueSongs, TracksOfAnImageShareItsDurationAndSize) {
  TTempDir dir;
  dir.WriteFile("image.wav", ImageOf300Seconds());
  // The second track starts at 2 minutes, so the first runs 120 s and the second the remaining
  // 180.4 s.
  const std::string cue = dir.WriteFile("album.cue",
                                        "FILE \"image.wav\" WAVE\n"
                                        "  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 01 02:00:00\n");
  const TSongs songs = ReadSheet(cue);
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(Values(songs, &TSong::FileName), (std::vector<std::string>{dir / "image.wav", dir / "image.wav"}));
  EXPECT_EQ(Values(songs, &TSong::Track), (std::vector<std::string>{"1", "2"}));
  EXPECT_DOUBLE_EQ(songs[0].Performance.Duration, 120.0);
  EXPECT_NEAR(songs[1].Performance.Duration, 180.4, 1e-9);
  // The whole file is 300 seconds when rounded: each track gets its share.
  EXPECT_EQ(songs[0].Performance.FileSize, 1'922'578);
  EXPECT_EQ(songs[1].Performance.FileSize, 2'890'275);
  for (const TSong& song : songs) {
    EXPECT_EQ(song.Performance.SampleRate, "8000");
    // 128 is 8000 samples x 16 bits x 1 channel per second, in kbit/s.
    EXPECT_EQ(song.Performance.BitRate, "128");
  }
}

TEST(CueSongs, TracksOfTheirOwnFilesHaveTheirWholeFiles) {
  TTempDir dir;
  // 16000 bytes of 16-bit mono at 8000 Hz is 1 second; the second file's 96000 bytes of stereo are
  // 3 seconds.
  dir.WriteFile("Disc/01.wav", test::Wav(1, 8000, std::string(16000, '\0')));
  dir.WriteFile("Disc/02.wav", test::Wav(2, 8000, std::string(96000, '\0')));
  const std::string cue = dir.WriteFile("album.cue",
                                        "FILE \"Disc\\01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "FILE \"Disc\\02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                        "FILE \"missing.flac\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
  const TSongs songs = ReadSheet(cue);
  ASSERT_EQ(songs.size(), 3u);
  // Windows folder separators are found as ours.
  EXPECT_EQ(Values(songs, &TSong::FileName),
            (std::vector<std::string>{dir / "Disc/01.wav", dir / "Disc/02.wav", dir / "missing.flac"}));
  EXPECT_DOUBLE_EQ(songs[0].Performance.Duration, 1.0);
  EXPECT_DOUBLE_EQ(songs[1].Performance.Duration, 3.0);
  // 96000 data bytes plus the 44-byte WAV header: a track with its own file gets the whole file's
  // size.
  EXPECT_EQ(songs[1].Performance.FileSize, 96044);
  // A missing file still gives its track, without stream properties.
  EXPECT_EQ(songs[2].Performance.Duration, 0.0);
  EXPECT_EQ(songs[2].Performance.FileSize, 0);
  EXPECT_EQ(songs[2].Performance.SampleRate, "");
}

TEST(CueSongs, FieldsComeFromTheTrackFirstThenTheDisc) {
  TTempDir dir;
  // The disc lines give defaults; track 2 overrides most with its own REM lines, some with keys in
  // other letter cases.
  const std::string cue = dir.WriteFile("album.cue",
                                        "REM GENRE Rock\n"
                                        "REM DATE 2005\n"
                                        "REM COMMENT \"ExactAudioCopy v1.0\"\n"
                                        "REM COMPOSER Disc composer\n"
                                        "REM COPYRIGHT \"(c) Label\"\n"
                                        "REM URL http://example.invalid/\n"
                                        "REM ENCODER LAME\n"
                                        "REM LYRICS \"not the disc's\"\n"
                                        "PERFORMER \"Artist\"\n"
                                        "TITLE \"Album\"\n"
                                        "FILE \"image.wav\" WAVE\n"
                                        "  TRACK 01 AUDIO\n    TITLE \"Plain\"\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    TITLE \"Own\"\n    PERFORMER \"Guest\"\n"
                                        "    REM ALBUM \"Bonus\"\n    REM YEAR 2006\n    REM genre Jazz\n"
                                        "    REM comment \"Live\"\n    REM Composer Someone\n"
                                        "    REM LYRICS \"La la\"\n    INDEX 01 03:00:00\n");
  const TSongs songs = ReadSheet(cue);
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(Values(songs, &TSong::Title), (std::vector<std::string>{"Plain", "Own"}));
  EXPECT_EQ(Values(songs, &TSong::Artist), (std::vector<std::string>{"Artist", "Guest"}));
  EXPECT_EQ(Values(songs, &TSong::Album), (std::vector<std::string>{"Album", "Bonus"}));
  // Disc REM DATE and track REM YEAR both fill Year.
  EXPECT_EQ(Values(songs, &TSong::Year), (std::vector<std::string>{"2005", "2006"}));
  EXPECT_EQ(Values(songs, &TSong::Genre), (std::vector<std::string>{"Rock", "Jazz"}));
  EXPECT_EQ(Values(songs, &TSong::Comment), (std::vector<std::string>{"ExactAudioCopy v1.0", "Live"}));
  EXPECT_EQ(Values(songs, &TSong::Composer), (std::vector<std::string>{"Disc composer", "Someone"}));
  EXPECT_EQ(Values(songs, &TSong::Copyright), (std::vector<std::string>{"(c) Label", "(c) Label"}));
  EXPECT_EQ(Values(songs, &TSong::URL), std::vector<std::string>(2, "http://example.invalid/"));
  EXPECT_EQ(Values(songs, &TSong::Encoder), (std::vector<std::string>{"LAME", "LAME"}));
  // A disc REM LYRICS is not inherited, so only track 2, which has its own, gets lyrics.
  EXPECT_EQ(Values(songs, &TSong::Lyrics), (std::vector<std::string>{"", "La la"}));
}

TEST(CueSongs, AnUnreadableSheetGivesNoSongs) {
  TTempDir dir;
  // Starting with two songs shows that a failed read empties the list.
  TSongs songs(2);
  EXPECT_FALSE(ReadCueSongs(dir / "missing.cue", songs));
  EXPECT_TRUE(songs.empty());
}

// CRLF line ends; the writing tests check that they are kept.
const char* const kThreeTracks =
    "REM GENRE Rock\r\n"
    "PERFORMER \"Artist\"\r\n"
    "TITLE \"Album\"\r\n"
    "FILE \"image.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 01 01:00:00\r\n"
    "  TRACK 03 AUDIO\r\n    TITLE \"Three\"\r\n    INDEX 01 02:00:00\r\n";

TEST(CueSongs, AWrittenSongReadsBackFromTheSheet) {
  TTempDir dir;
  const std::string cue = dir.WriteFile("album.cue", kThreeTracks);
  TSongs songs = ReadSheet(cue);
  TSong song = songs[1];
  song.Title = "Два \"quoted\"";
  song.Artist = "Гость";
  song.Album = "Другой альбом";
  song.Year = "1999";
  song.Genre = "Jazz";
  song.Comment = "Comment";
  song.Composer = "Composer";
  song.Copyright = "Copyright";
  song.URL = "http://example.invalid/";
  song.Encoder = "Encoder";
  // The empty middle line of the lyrics must survive the round trip.
  song.Lyrics = "Line one\r\n\r\nLine three";
  song.Track = "9";
  // Index 1 is the second track, counted from 0, of the sheet that ReadCueSongs read last.
  ASSERT_TRUE(WriteCueSong(1, song));

  const TSongs reread = ReadSheet(cue);
  ASSERT_EQ(reread.size(), 3u);
  const TSong& two = reread[1];
  EXPECT_EQ(two.Title, "Два quoted");  // a sheet has no way to quote a double quote
  EXPECT_EQ(two.Artist, "Гость");
  EXPECT_EQ(two.Album, "Другой альбом");
  EXPECT_EQ(two.Year, "1999");
  EXPECT_EQ(two.Genre, "Jazz");
  EXPECT_EQ(two.Comment, "Comment");
  EXPECT_EQ(two.Composer, "Composer");
  EXPECT_EQ(two.Copyright, "Copyright");
  EXPECT_EQ(two.URL, "http://example.invalid/");
  EXPECT_EQ(two.Encoder, "Encoder");
  EXPECT_EQ(two.Lyrics, "Line one\r\n\r\nLine three");
  EXPECT_EQ(two.Track, "2");  // the number is the track's place
  // The other tracks keep theirs.
  EXPECT_EQ(Values(reread, &TSong::Title), (std::vector<std::string>{"One", "Два quoted", "Three"}));
  EXPECT_EQ(Values(reread, &TSong::Album), (std::vector<std::string>{"Album", "Другой альбом", "Album"}));
  EXPECT_EQ(Values(reread, &TSong::Genre), (std::vector<std::string>{"Rock", "Jazz", "Rock"}));
  // Cyrillic fits the sheet's 8-bit code page: no byte-order mark appears.
  EXPECT_EQ(ReadWholeFile(cue).substr(0, 3), "REM");
}

TEST(CueSongs, ValuesAllTracksShareMoveToTheDisc) {
  TTempDir dir;
  const std::string cue = dir.WriteFile("album.cue", kThreeTracks);
  TSongs songs = ReadSheet(cue);
  for (int i = 0; i < 3; ++i) {
    TSong song = songs[static_cast<size_t>(i)];
    song.Genre = "Jazz";
    song.Album = "New album";
    // The disc says Rock once; as tracks 1 and 2 change, each adds its own REM GENRE (2, then 3),
    // and once track 3 agrees all collapse into one disc line.
    ASSERT_TRUE(WriteCueSong(i, song));
    const std::string sheet = ReadWholeFile(cue);
    // Until the last track agrees, each changed track says so itself.
    EXPECT_EQ(CountOf(sheet, "REM GENRE"), i < 2 ? static_cast<size_t>(i + 2) : 1u) << sheet;
  }
  const std::string sheet = ReadWholeFile(cue);
  // The shared genre ends up on the sheet's first line, quoted, with its CRLF kept.
  EXPECT_EQ(sheet.find("REM GENRE \"Jazz\"\r\n"), 0u) << sheet;
  EXPECT_NE(sheet.find("\r\nTITLE \"New album\"\r\n"), std::string::npos) << sheet;
  // The shared album becomes the disc TITLE and no track keeps an ALBUM line.
  EXPECT_EQ(sheet.find("ALBUM"), std::string::npos) << sheet;
  EXPECT_EQ(Values(ReadSheet(cue), &TSong::Album), (std::vector<std::string>{"New album", "New album", "New album"}));
}

TEST(CueSongs, AFailedWriteLeavesNothingBehindForTheNextOne) {
  TTempDir dir;
  const std::string cue = dir.WriteFile("album.cue", kThreeTracks);
  TSongs songs = ReadSheet(cue);
  // Track indexes run from 0 to 2 here; 3 and -1 are refused.
  EXPECT_FALSE(WriteCueSong(3, songs[0]));
  EXPECT_FALSE(WriteCueSong(-1, songs[0]));
  {
    // While another process holds the sheet, the write fails and gives a reason.
    test::TWriterProcess writer(cue);
    ASSERT_TRUE(writer.Holding());
    TSong song = songs[0];
    song.Title = "Not saved";
    EXPECT_FALSE(WriteCueSong(0, song));
    EXPECT_FALSE(LastWriteError().empty());
  }
  TSong song = songs[2];
  song.Title = "Saved";
  // The next write succeeds and carries none of the refused change: track 1 stays "One".
  ASSERT_TRUE(WriteCueSong(2, song));
  EXPECT_EQ(Values(ReadSheet(cue), &TSong::Title), (std::vector<std::string>{"One", "Two", "Saved"}));
}

// Each owner writes into the sheet it read, whatever the others and the interface
// thread's sheet read in between.
TEST(CueSongs, TwoSheetsAreEditedThroughTwoOwners) {
  TTempDir dir;
  const std::string first = dir.WriteFile("first.cue", kThreeTracks);
  const std::string second = dir.WriteFile("second.cue", kThreeTracks);
  const std::string shared = dir.WriteFile("shared.cue", kThreeTracks);
  TCueSongs firstSheet;
  TCueSongs secondSheet;
  TSongs firstSongs;
  TSongs secondSongs;
  ASSERT_TRUE(firstSheet.Read(first, firstSongs));
  ASSERT_TRUE(secondSheet.Read(second, secondSongs));
  // shared.cue goes through the sheet ReadCueSongs fills, which neither owner's writes may touch.
  const TSongs sharedSongs = ReadSheet(shared);

  TSong song = firstSongs[0];
  song.Title = "First's";
  // The two owners' writes interleave; each lands only in its own file.
  ASSERT_TRUE(firstSheet.Write(0, song));
  song = secondSongs[2];
  song.Title = "Second's";
  ASSERT_TRUE(secondSheet.Write(2, song));
  song = firstSongs[1];
  song.Title = "First's too";
  ASSERT_TRUE(firstSheet.Write(1, song));

  EXPECT_EQ(Values(ReadSheet(first), &TSong::Title), (std::vector<std::string>{"First's", "First's too", "Three"}));
  EXPECT_EQ(Values(ReadSheet(second), &TSong::Title), (std::vector<std::string>{"One", "Two", "Second's"}));
  // The shared sheet was never written, so its bytes are unchanged.
  EXPECT_EQ(ReadWholeFile(shared), kThreeTracks);

  // A sheet that cannot be read leaves its owner nothing to write into.
  EXPECT_FALSE(firstSheet.Read(dir / "missing.cue", firstSongs));
  // After the failed Read the owner refuses with EINVAL, and first.cue keeps its earlier edits.
  const TWriteResult written = firstSheet.Write(0, song);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.Reason(), SystemErrorMessage(EINVAL));
  EXPECT_EQ(Values(ReadSheet(first), &TSong::Title), (std::vector<std::string>{"First's", "First's too", "Three"}));
}

TEST(CueSongs, TheCueViewShowsOneRowPerTrack) {
  TTempDir dir;
  test::TScriptedInterface ui;
  const std::string cue = dir.WriteFile("album.cue", kThreeTracks);
  TfrLocalFiles panel;
  // Showing a cue path switches the panel into CUE mode with one row per track.
  panel.ShowPath(cue);
  EXPECT_EQ(panel.InterfaceMode(), TInterfaceMode::imCUE);
  ASSERT_EQ(panel.ListView1.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TListItem& row = panel.ListView1.Item(i);
    // Each row's caption is the image's name without folder, and Data holds the track number
    // counted from 1.
    EXPECT_EQ(row.Caption, "image.wav");
    EXPECT_EQ(row.ImageIndex, liCueTrack);
    EXPECT_EQ(row.Data, i + 1);
  }
  // The second track's columns; its artist, album and genre come from the disc lines.
  EXPECT_EQ(panel.ListView1.SubItems(1),
            (std::vector<std::string>{"2", "Two", "Artist", "Album", "", "Rock"}));
}

TEST(CueSongs, ImagesOfEveryFormatAreMeasured) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  struct TCase {
    const char* File;
    double Seconds;  // as mutagen measures the file; our MPEG reader differs by 0.03 s
    // Whole seconds at which the second track starts; the INDEX line takes it as one digit after
    // "00:0".
    int SecondTrackStart;
    const char* SampleRate;
  } cases[] = {
      {"mutagen/silence-44-s.flac", 3.6847, 2, "44100"},
      {"music-metadata/monkeysaudio.ape", 1.2134, 1, "44100"},
      {"mutagen/silence-44-s.mp3", 3.7675, 2, "44100"},
      {"taglib/uint8we.wav", 2.9366, 2, "8000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TTempDir dir;
    const std::string image = (test::CorpusDir() / c.File).string();
    // The sheet names the image by its full path, wherever it lies.
    const std::string cue = dir.WriteFile(
        "image.cue", "FILE \"" + image + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n" +
                         "    INDEX 01 00:0" + std::to_string(c.SecondTrackStart) + ":00\n");
    const TSongs songs = ReadSheet(cue);
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].FileName, image);
    // The first track ends where the second starts, so its duration is exactly that start.
    EXPECT_DOUBLE_EQ(songs[0].Performance.Duration, c.SecondTrackStart);
    EXPECT_NEAR(songs[1].Performance.Duration, c.Seconds - c.SecondTrackStart, 0.05);
    const double size = static_cast<double>(std::filesystem::file_size(image));
    const double wholeSeconds = std::round(c.Seconds);
    // The share uses the image's duration rounded to whole seconds: the FLAC file's 3.6847 s round
    // to 4, so its first track gets 2/4 of the file's bytes.
    EXPECT_EQ(songs[0].Performance.FileSize, std::llround(size / wholeSeconds * c.SecondTrackStart));
    const double secondShare = size / wholeSeconds * (c.Seconds - c.SecondTrackStart);
    // The second share may differ by 5% of the file size, and its duration by 0.05 s, to allow for
    // the readers' measuring differences.
    EXPECT_NEAR(static_cast<double>(songs[1].Performance.FileSize), secondShare, size * 0.05);
    for (const TSong& song : songs) EXPECT_EQ(song.Performance.SampleRate, c.SampleRate);
  }
}

TEST(CueSongs, EacSheetsOfTheCorpus) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  // Every one of the 21 tracks inherits the sheet's disc-wide genre, year, comment, album and
  // artist.
  const TSongs corrected = ReadSheet((test::CorpusDir() / "whipper/surferrosa.eac.corrected.cue").string());
  ASSERT_EQ(corrected.size(), 21u);
  for (const TSong& song : corrected) {
    EXPECT_EQ(song.Genre, "Alternative");
    EXPECT_EQ(song.Year, "1987");
    EXPECT_EQ(song.Comment, "ExactAudioCopy v0.99pb4");
    EXPECT_EQ(song.Album, "Surfer Rosa & Come on Pilgrim");
    EXPECT_EQ(song.Artist, "Pixies");
  }
  EXPECT_EQ(corrected[0].Title, "Bone Machine");
  EXPECT_EQ(corrected[20].Track, "21");

  const TSongs kanye = ReadSheet((test::CorpusDir() / "whipper/kanye.cue").string());
  ASSERT_EQ(kanye.size(), 13u);
  // ExtractFileName leaves only the image's name, without its folders.
  EXPECT_EQ(ExtractFileName(kanye[2].FileName), "Kanye West - Heartless.wav");
  EXPECT_EQ(kanye[2].Genre, "Hip Hop");
}

}  // namespace
}  // namespace bd

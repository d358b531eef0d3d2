#include "TestSupport.h"
#include "formats/ID3v2Library.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

class SetCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("LC_ALL", "C", 1);  // system error texts in English
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("LC_ALL");
  }

  static test::TCommandResult Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    return test::RunProgram(args);
  }

  static nlohmann::json Show(const std::string& file) {
    const auto result = Bdtag({"show", "--json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  // An MP3 and a WAV that already carry every field.
  std::vector<std::string> TaggedSongs() {
    TSong song;
    song.Title = "Группа крови";
    song.Artist = "Кино";
    song.Album = "Группа крови";
    song.Year = "1988";
    song.Track = "1/11";
    song.Comment = "первая сторона";
    const std::string mp3 = dir.WriteFile("song.mp3", test::MpegFrames(20));
    const std::string wav = dir.WriteFile("song.wav", test::Wav(1, 8000, std::string(1600, '\0')));
    for (const std::string& file : {mp3, wav}) EXPECT_TRUE(WriteSong(file, song)) << LastWriteError();
    return {mp3, wav};
  }

  test::TTempDir config;
  test::TTempDir dir;
};

TEST_F(SetCommandTest, OnlyTheNamedFieldsChange) {
  const auto files = TaggedSongs();
  const auto result = Bdtag({"set", "--album", "Звезда по имени Солнце", "--comment", "", files[0], files[1]});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, "");
  for (const std::string& file : files) {
    const auto song = Show(file);
    EXPECT_EQ(song["album"], "Звезда по имени Солнце") << file;
    EXPECT_EQ(song["comment"], "") << file;
    EXPECT_EQ(song["title"], "Группа крови") << file;
    EXPECT_EQ(song["artist"], "Кино") << file;
    EXPECT_EQ(song["year"], "1988") << file;
    EXPECT_EQ(song["track"], "1/11") << file;
  }
}

TEST_F(SetCommandTest, AnUntaggedMp3GetsNoTrackZero) {
  const std::string mp3 = dir.WriteFile("bare.mp3", test::MpegFrames(20));
  ASSERT_EQ(Bdtag({"set", "--title", "x", mp3}).ExitCode, 0);
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(mp3), 0);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "x");
  EXPECT_EQ(tag.GetUnicodeText("TRCK"), "");
}

TEST_F(SetCommandTest, LyricLinesEndInCarriageReturnLineFeed) {
  const auto files = TaggedSongs();
  const std::string lyrics = dir.WriteFile("lyrics.txt", "Тёплое место,\nно улицы ждут\r\nотпечатков наших ног.\n");
  ASSERT_EQ(Bdtag({"set", "--lyrics-file", lyrics, files[0]}).ExitCode, 0);
  EXPECT_EQ(Show(files[0])["lyrics"], "Тёплое место,\r\nно улицы ждут\r\nотпечатков наших ног.\r\n");
  ASSERT_EQ(Bdtag({"set", "--lyrics", "a\nb", files[1]}).ExitCode, 0);
  EXPECT_EQ(Show(files[1])["lyrics"], "a\r\nb");
}

TEST_F(SetCommandTest, FailedFilesAreNamedWithTheReasonAndTheOthersWritten) {
  const auto files = TaggedSongs();
  const std::string notes = dir.WriteFile("notes.txt", "x");
  const std::string missing = dir / "missing.mp3";
  const auto result = Bdtag({"set", "--title", "Новое", missing, notes, files[0]});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("Не удалось сохранить\n" + missing + " (No such file or directory)\n" + notes +
                            " (не аудиофайл поддерживаемого формата)"),
            std::string::npos)
      << result.Err;
  EXPECT_EQ(Show(files[0])["title"], "Новое");
  EXPECT_EQ(test::ReadWholeFile(notes), "x");
}

TEST_F(SetCommandTest, CoverIsSetAndDeleted) {
  const auto files = TaggedSongs();
  const std::string jpeg = test::Jpeg(30, 20);
  const std::string cover = dir.WriteFile("cover.jpg", jpeg);
  ASSERT_EQ(Bdtag({"set", "--title", "С обложкой", "--cover", cover, files[0], files[1]}).ExitCode, 0);
  for (const std::string& file : files) {
    ASSERT_TRUE(LoadCover(file)) << file;
    EXPECT_EQ(CoverImage().Bytes(), jpeg);
    EXPECT_EQ(Show(file)["title"], "С обложкой");
  }
  ASSERT_EQ(Bdtag({"set", "--delete-cover", files[0]}).ExitCode, 0);
  EXPECT_FALSE(LoadCover(files[0]));
  EXPECT_TRUE(LoadCover(files[1]));
}

TEST_F(SetCommandTest, UsageErrorsWriteNothing) {
  const auto files = TaggedSongs();
  const std::string before = test::ReadWholeFile(files[0]);
  const std::string jpeg = dir.WriteFile("cover.jpg", test::Jpeg(4, 4));
  const std::string png = dir.WriteFile("cover.png", test::PngSignature());
  const std::vector<std::vector<std::string>> cases = {
      {"set"},
      {"set", files[0]},  // nothing to write
      {"set", "--title", "x"},
      {"set", files[0], "--title"},
      {"set", "--titel", "x", files[0]},
      {"set", "--cover", jpeg, "--delete-cover", files[0]},
      {"set", "--cover", png, files[0]},
      {"set", "--title", "\xC0\xC1", files[0]},  // not UTF-8
      {"set", "--lyrics-file", dir / "missing.txt", files[0]},
  };
  for (const auto& args : cases) {
    const auto result = Bdtag(args);
    EXPECT_EQ(result.ExitCode, 2) << testing::PrintToString(args);
    EXPECT_NE(result.Err.find("bdtag --help"), std::string::npos) << result.Err;
  }
  EXPECT_EQ(test::ReadWholeFile(files[0]), before);
}

TEST_F(SetCommandTest, AFileNamedLikeAnOptionFollowsTheDoubleDash) {
  const auto files = TaggedSongs();
  const std::string odd = dir / "-odd.mp3";
  std::filesystem::copy_file(files[0], odd);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const int exitCode = Bdtag({"set", "--title", "--", "--", "-odd.mp3"}).ExitCode;
  std::filesystem::current_path(previous);
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(Show(odd)["title"], "--");
}

}  // namespace
}  // namespace bd

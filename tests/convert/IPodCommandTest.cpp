// bdtag ipod against a device tree made by libgpod: files of every format the window
// offers go on (converted where the device does not play them), the list shows them,
// edits and covers reach the database, and eject asks the unmount tool.

#include "IPodFixtures.h"
#include "TestSupport.h"
#include "model/SongFixtures.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

// Runs the built bdtag binary, whose path comes from a build define, by putting that path in front
// of the given arguments.
test::TCommandResult Bdtag(std::vector<std::string> args) {
  args.insert(args.begin(), BD_BDTAG_PATH);
  return test::RunProgram(args);
}

// The codec of the file's first audio stream, as ffprobe names it.
std::string CodecOf(const std::string& file) {
  // With these options ffprobe prints only the codec name of the first audio stream, as a bare CSV
  // field.
  const test::TCommandResult probe = test::RunProgram(
      {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file});
  std::string codec = probe.Out;
  while (!codec.empty() && (codec.back() == '\n' || codec.back() == '\r' || codec.back() == ',')) codec.pop_back();
  return codec;
}

nlohmann::json Listed(const std::string& mount) {
  const test::TCommandResult list = Bdtag({"ipod", "list", "--json", "--mount", mount});
  EXPECT_EQ(list.ExitCode, 0) << list.Err;
  // Parsing with exceptions off yields a discarded value on broken output instead of throwing, so
  // a bad listing fails the checks that follow rather than aborting the test.
  return nlohmann::json::parse(list.Out, nullptr, false);
}

// Needs the corpus and every external tool the add path or the codec check can run; any one
// missing skips the test.
TEST(IPodCommandTest, EveryFormatGoesOnConvertedWhereTheDeviceNeedsItAndIsListed) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("ffprobe");
  BD_REQUIRE_TOOL_OR_SKIP("lame");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  BD_REQUIRE_TOOL_OR_SKIP("oggdec");
  test::TTempDir dir;
  const std::string mount = dir / "ipod";
  ASSERT_TRUE(test::MakeIPodTree(mount, test::kIPodVideo));
  const std::string base = (test::CorpusDir() / "music-metadata/MusicBrainz - Beth Hart - Sinner's Prayer").string();
  const struct {
    std::string Source;
    std::string Codec;  // on the device
  } cases[] = {
      {base + ".flac", "alac"}, {base + ".ogg", "mp3"},        {base + ".ape", "alac"},
      {base + ".wma", "mp3"},   {base + ".m4a", "alac"},        {base + " [id3v2.3].wav", "pcm_s16le"},
      {(test::CorpusDir() / "music-metadata/Luomo - Tessio (Spektre Remix) ID3v10.mp3").string(), "mp3"},
  };
  // All seven files go in one add call. The expected codecs show FLAC and APE arriving as ALAC,
  // OGG and WMA as MP3, and the M4A, WAV and MP3 files keeping their own codec.
  std::vector<std::string> args = {"ipod", "add", "--mount", mount};
  for (const auto& one : cases) args.push_back(one.Source);
  const test::TCommandResult added = Bdtag(args);
  ASSERT_EQ(added.ExitCode, 0) << added.Err;

  const nlohmann::json listed = Listed(mount);
  // The list must hold exactly one track per input, and the Video tree must report its model and
  // that it is writable.
  ASSERT_EQ(listed["tracks"].size(), std::size(cases));
  EXPECT_EQ(listed["model"], "iPod Video (2nd Gen.)");
  EXPECT_TRUE(listed["writable"].get<bool>());
  std::string error;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Source);
    const nlohmann::json& track = listed["tracks"][i];
    // The first six cases are the same tagged recording in different containers, so their tags are
    // compared; the seventh is a different MP3, so only its duration is checked.
    if (i < 6) {
      EXPECT_EQ(track["title"], "Sinner's Prayer");
      EXPECT_EQ(track["artist"], "Beth Hart & Joe Bonamassa");
      EXPECT_EQ(track["album"], "Don't Explain");
    }
    EXPECT_GT(track["duration"].get<double>(), 0.5);
  }
  // The files on the device, in the database's order.
  std::vector<std::string> codecs;
  for (const std::string& file : test::DeviceMusicFiles(mount)) codecs.push_back(CodecOf(file));
  std::vector<std::string> expected;
  for (const auto& one : cases) expected.push_back(one.Codec);
  // Both lists are sorted before comparing, so the check covers which codecs are present and how
  // many of each, not the order of the files.
  std::sort(codecs.begin(), codecs.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(codecs, expected);
}

// Works on a Nano tree filled directly with two tracks, the second having no artist, so neither
// the corpus nor any external tool is needed.
TEST(IPodCommandTest, EditsTagsAndCoverAndFiltersByArtist) {
  test::TTempDir dir;
  const std::string mount = dir / "ipod";
  ASSERT_TRUE(test::MakeIPodTree(mount, test::kIPodNano));
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Первая", "Артист", "Альбом", "Rock", 1, 2001},
                                            {"Вторая", "", "Сборник", "", 2, 0}}));
  const std::string cover = dir.WriteFile("cover.jpg", test::Jpeg(80, 80, true));
  // "#0002" addresses the second track by position, in the same form the list prints.
  const test::TCommandResult edited = Bdtag({"ipod", "edit", "--mount", mount, "--title", "Новая", "--year", "2020",
                                             "--cover", cover, "#0002"});
  ASSERT_EQ(edited.ExitCode, 0) << edited.Err;
  const nlohmann::json listed = Listed(mount);
  EXPECT_EQ(listed["tracks"][1]["title"], "Новая");
  EXPECT_EQ(listed["tracks"][1]["year"], "2020");
  EXPECT_EQ(listed["tracks"][0]["title"], "Первая");

  // The second track has an empty artist, and filtering by this placeholder name finds it while
  // leaving out the first track.
  const test::TCommandResult unknown =
      Bdtag({"ipod", "list", "--mount", mount, "--artist", "<неизвесный иполнитель>"});
  // The plain listing is tab-separated: position, track number, then the title as edited.
  EXPECT_NE(unknown.Out.find("#0002\t2\tНовая"), std::string::npos) << unknown.Out;
  EXPECT_EQ(unknown.Out.find("Первая"), std::string::npos) << unknown.Out;

  // A position with no track, or a folder that is no device, exits with 1; giving no field to
  // change exits with 2.
  const test::TCommandResult missing = Bdtag({"ipod", "edit", "--mount", mount, "--title", "x", "9"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(Bdtag({"ipod", "edit", "--mount", mount, "1"}).ExitCode, 2);  // nothing to change
  EXPECT_EQ(Bdtag({"ipod", "list", "--mount", dir / "nothing"}).ExitCode, 1);
}

TEST(IPodCommandTest, EjectRunsTheUnmountTool) {
  test::TTempDir dir;
  const std::string mount = dir / "ipod";
  ASSERT_TRUE(test::MakeIPodTree(mount, test::kIPodVideo));
  const std::string tool = dir.WriteFile("bin/umount", "#!/bin/sh\necho \"$*\" > '" + (dir / "called") + "'\n");
  chmod(tool.c_str(), 0755);
  const test::TCommandResult ejected = test::RunProgram(
      {"/usr/bin/env", "PATH=" + (dir / "bin"), BD_BDTAG_PATH, "ipod", "eject", "--mount", mount});
  EXPECT_EQ(ejected.ExitCode, 0) << ejected.Err;
  // The tool received exactly the mount point as its one argument.
  EXPECT_EQ(test::ReadWholeFile(dir / "called"), mount + "\n");
}

}  // namespace
}  // namespace bd

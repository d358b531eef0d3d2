// bdtag rip over a BIN/CUE image given as the device: chosen tracks, the whole disc with
// its sheet, another format through the converter, and what it refuses.

#include "CDImageFixture.h"
#include "CliTestSupport.h"

#include <filesystem>

namespace bd {
namespace {

class RipCommandTest : public test::TBdtagTest {
 protected:
  void SetUp() override {
    TBdtagTest::SetUp();
    // Each test starts from this three-track image and an out folder that does not exist yet.
    image_ = test::MakeCDImage(dir_, "disc", {{400, 0, false, 0}, {300, 75, false, 0}, {250, 0, false, 0}});
  }
  std::string Out() const { return dir_ / "out"; }
  std::vector<std::string> OutNames() const {
    std::vector<std::string> names;
    // Out is never created here, so an absent folder reads as an empty listing.
    if (!std::filesystem::exists(Out())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(Out())) names.push_back(entry.path().filename().string());
    // directory_iterator order is unspecified, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TTempDir dir_;
  test::TCDImage image_;
};

TEST_F(RipCommandTest, ChosenTracksBecomeWavsWithTheirLog) {
  // '1,3-3' mixes a single track with a one-track range; together they pick tracks 1 and 3 only.
  const auto result = Bdtag({"rip", "--device", image_.Cue, "--dir", Out(), "--tracks", "1,3-3"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"Track01.wav", "Track03.wav", "rip.log"}));
  // TrackPcm is indexed from 0, so track 1 is TrackPcm(0).
  EXPECT_TRUE(test::WavData(Out() + "/Track01.wav") == image_.TrackPcm(0));
  EXPECT_TRUE(test::WavData(Out() + "/Track03.wav") == image_.TrackPcm(2));
  EXPECT_NE(result.Out.find("Track03.cda → " + Out() + "/Track03.wav"), std::string::npos) << result.Out;
  EXPECT_NE(test::ReadWholeFile(Out() + "/rip.log").find("AccurateRip v2: "), std::string::npos);

  // Again: nothing is overwritten.
  ASSERT_EQ(Bdtag({"rip", "--device", image_.Cue, "--dir", Out(), "--tracks", "1"}).ExitCode, 0);
  // The second run adds ' (1)' before the extension of both the WAV and the log.
  EXPECT_TRUE(std::filesystem::exists(Out() + "/Track01 (1).wav"));
  EXPECT_TRUE(std::filesystem::exists(Out() + "/rip (1).log"));
}

TEST_F(RipCommandTest, TheWholeDiscAsFlacWithItsSheet) {
  if (!test::ToolAvailable("flac")) GTEST_SKIP() << "flac is not installed";
  const auto result = Bdtag({"rip", "--device", image_.Cue, "--dir", Out(), "--image", "--to", "flac"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"CDImage.cue", "CDImage.flac", "CDImage.log"}));
  // INDEX times are minutes:seconds:frames at 75 frames a second. Track 2's INDEX 00 marks its
  // pregap.
  EXPECT_EQ(test::ReadWholeFile(Out() + "/CDImage.cue"),
            "FILE \"CDImage.flac\" WAVE\r\n"
            "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    INDEX 00 00:05:25\r\n    INDEX 01 00:06:25\r\n"
            "  TRACK 03 AUDIO\r\n    INDEX 01 00:10:25\r\n");
  // flac decodes the image back to the disc's samples.
  const auto decoded = test::RunProgram({"flac", "-d", "-s", "-f", "-o", dir_ / "back.wav", Out() + "/CDImage.flac"});
  // flac's exit code is asserted first, so a failed decode is not misreported as different audio.
  ASSERT_EQ(decoded.ExitCode, 0) << decoded.Err;
  EXPECT_TRUE(test::WavData(dir_ / "back.wav") == image_.AudioPcm());
}

TEST_F(RipCommandTest, WhatItRefuses) {
  // Each case must be refused as a usage error: a track beyond the three, a reversed range, an
  // empty list item, --image with --tracks, an unsupported format and a stray argument.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"rip", "--device", image_.Cue, "--tracks", "4"},
           {"rip", "--device", image_.Cue, "--tracks", "3-1"},
           {"rip", "--device", image_.Cue, "--tracks", "1,,2"},
           {"rip", "--device", image_.Cue, "--image", "--tracks", "1"},
           {"rip", "--device", image_.Cue, "--to", "mp2"},
           {"rip", "--device", image_.Cue, "extra"},
       })
    ExpectUsageError(args);
  // A missing sheet is a run failure (exit 1) rather than a usage error, and nothing is written to
  // the out folder.
  const auto noDisc = Bdtag({"rip", "--device", dir_ / "missing.cue", "--dir", Out()});
  EXPECT_EQ(noDisc.ExitCode, 1);
  EXPECT_NE(noDisc.Err.find("В приводе нет звукового компакт-диска"), std::string::npos) << noDisc.Err;
  EXPECT_EQ(OutNames(), std::vector<std::string>{});
}

}  // namespace
}  // namespace bd

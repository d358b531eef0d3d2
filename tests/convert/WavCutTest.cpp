/*
 * Checks that CutWav copies a range of sample frames of a WAV into a file with its own header, and
 * that SampleAtCdFrame converts CD frames to samples.
 */
#include "convert/WavCut.h"

#include "TestSupport.h"
#include "model/SongFixtures.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

TEST(WavCutTest, ARangeOfSampleFramesIsCopiedWithAHeaderOfItsOwn) {
  test::TTempDir dir;
  std::string samples;
  for (int frame = 0; frame < 10; ++frame)
    samples += std::string{static_cast<char>(frame), 0, 1, static_cast<char>(frame)};
  const std::string image = dir.WriteFile("image.wav", test::Wav(2, 44100, samples, test::Chunk("LIST", "INFOxxxx")));
  const auto layout = ReadPcmLayout(image);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->SampleFrames(), 10);
  ASSERT_TRUE(CutWav(image, *layout, 3, 7, dir / "cut.wav").Ok());
  const auto cut = ReadPcmLayout(dir / "cut.wav");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Channels, 2);
  EXPECT_EQ(cut->SampleRate, 44100u);
  EXPECT_EQ(cut->SampleFrames(), 4);
  EXPECT_EQ(test::ReadWholeFile(dir / "cut.wav").substr(static_cast<size_t>(cut->DataOffset)), samples.substr(12, 16));
  // An end past the image stops at its end.
  ASSERT_TRUE(CutWav(image, *layout, 8, 1000, dir / "tail.wav").Ok());
  EXPECT_EQ(ReadPcmLayout(dir / "tail.wav")->SampleFrames(), 2);
  // 75 CD frames make a second: 75 → 44100, and 1 frame at 48000 Hz → 640.
  EXPECT_EQ(SampleAtCdFrame(75, 44100), 44100);
  EXPECT_EQ(SampleAtCdFrame(1, 48000), 640);
}

}  // namespace
}  // namespace bd

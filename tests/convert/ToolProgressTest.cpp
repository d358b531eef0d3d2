#include "convert/ToolProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace bd {
namespace {

TEST(ToolProgressTest, PercentagesAreReadFromTheSevenCharactersEndingWithTheSign) {
  const struct {
    const char* Line;
    int Percent;
  } cases[] = {
      {"12.5%", 12},
      {"(100%)", 100},
      {"  1234/5678   (22%)| 0:01/ 0:05", 22},            // lame
      {"input.wav: 45% complete, ratio=0.512", 45},      // flac
      {"\t[ 22.5%] [ 0m07s remaining]", 22},             // oggenc
      {"7% decoding x.m4a.", 7},                         // faad
      {"Progress: 3.1% (0.1 seconds remaining)", 3},     // mac
      {"%d of the way", -1},                             // the sign first: nothing
      {"no progress here", -1},
      {"ratio 250%", 50},   // 250 is no percentage; its last two digits are
      {"abc%", -1},
      {"x-5%", 5},
  };
  for (const auto& [line, percent] : cases) EXPECT_EQ(PercentInLine(line), percent) << line;
}

TEST(ToolProgressTest, OnlyRisingPercentagesBelowAHundredAreReportedAndTheEndReportsAHundred) {
  std::vector<int> reported;
  TToolProgress progress(PercentInLine, [&](int percent) { reported.push_back(percent); });
  // Lines cut across chunks, "\r" and "\n" both ending lines; a second pass starts over.
  for (const char* chunk : {"first pass 1", "0%\r", "first pass 40%\rfirst", " pass 100%\n", "second pass 20%\r",
                            "second pass 60%\r", "second pass 99%"})
    progress.Feed(chunk);
  progress.Finish();
  EXPECT_EQ(reported, (std::vector<int>{10, 40, 60, 99, 100}));
}

TEST(ToolProgressTest, AnEndlessLineIsSkippedWithoutGrowingWithoutBound) {
  std::vector<int> reported;
  TToolProgress progress(PercentInLine, [&](int percent) { reported.push_back(percent); });
  const std::string noise(1 << 16, 'x');
  for (int i = 0; i < 64; ++i) progress.Feed(noise);
  progress.Feed(" 50%\n 30%\n");  // the end of the endless line, then a line of its own
  EXPECT_EQ(reported, (std::vector<int>{30}));
}

TEST(ToolProgressTest, FfmpegProgressIsTheTimeReachedAgainstTheInputsDuration) {
  std::vector<int> reported;
  TToolProgress progress(TFfmpegPercent(), [&](int percent) { reported.push_back(percent); });
  progress.Feed("size=  0kB time=00:00:30.00 bitrate=N/A\r");  // before the duration: unknown
  progress.Feed("Input #0, flac, from 'x.flac':\n  Duration: 00:02:00.00, start: 0.000000, bitrate: 900 kb/s\n");
  progress.Feed("size=  10kB time=00:00:30.00 bitrate=1411.2kbits/s speed=30x\r");
  progress.Feed("size=  20kB time=00:01:30.50 bitrate=1411.2kbits/s speed=30x\r");
  progress.Feed("size=  30kB time=00:02:00.00 bitrate=1411.2kbits/s speed=30x\n");
  progress.Finish();
  EXPECT_EQ(reported, (std::vector<int>{25, 75, 100}));
}

}  // namespace
}  // namespace bd

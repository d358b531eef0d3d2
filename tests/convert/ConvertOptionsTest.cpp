/*
 * Checks the text helpers behind audio conversion: per-target captions, extensions and default
 * encoder options, option texts built from control values, the sox reshaping each target needs,
 * splitting option texts into words, turning them into ffmpeg bit rates, FLAC time ranges, and the
 * iPod bit rate and progress weighting. Every test compares return values with literal
 * expectations, so a change to any format string must change the matching row here.
 */
#include "convert/AudioConverter.h"
#include "convert/ConvertOptions.h"
#include "convert/IPodPrepare.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using TWords = std::vector<std::string>;

// Each row is checked four ways, including the round trip from caption back to target through
// TargetByName; Alac and Aac share ".m4a", so the extension alone cannot tell those two apart.
TEST(ConvertOptionsTest, TargetsHaveTheirCaptionsExtensionsAndDefaultOptions) {
  const struct {
    TConvertTarget Target;
    const char* Caption;
    const char* Extension;
    const char* Options;
  } cases[] = {
      {TConvertTarget::Wav, "Wav", ".wav", ""},         {TConvertTarget::Mp3, "Mp3", ".mp3", "-b 192"},
      {TConvertTarget::Flac, "Flac", ".flac", "-5"},    {TConvertTarget::Alac, "Alac", ".m4a", ""},
      {TConvertTarget::Ape, "Ape", ".ape", "-c2000"},   {TConvertTarget::Ogg, "Ogg", ".ogg", "-q3"},
      {TConvertTarget::Wma, "Wma", ".wma", "-c std -m cbr -b128"},
      {TConvertTarget::Aac, "Aac", ".m4a", "-V91"},
  };
  for (const auto& [target, caption, extension, options] : cases) {
    EXPECT_EQ(TargetCaption(target), caption);
    EXPECT_EQ(TargetExtension(target), extension);
    // Streaming the caption names the failing row, since Wav and Alac both expect an empty option
    // text.
    EXPECT_EQ(DefaultOptionsText(target), options) << caption;
    EXPECT_EQ(TargetByName(caption), target);
  }
  // TargetByName matches without regard to case, so "MP3" finds Mp3, and it gives nullopt for an
  // unknown or empty name rather than some default target.
  EXPECT_EQ(TargetByName("MP3"), TConvertTarget::Mp3);
  EXPECT_EQ(TargetByName("opus"), std::nullopt);
  EXPECT_EQ(TargetByName(""), std::nullopt);
}

TEST(ConvertOptionsTest, ControlsBuildTheEncodersOptionTexts) {
  // The first flag chooses between "-V" with the quality and "-b" with the bit rate, so the unused
  // one of the two numbers is ignored; FromSource adds no "-m" switch, while the other channel
  // modes add "-m j", "-m s" or "-m m".
  EXPECT_EQ(Mp3OptionsText(false, 320, 5, TMp3Channels::FromSource), "-b 320");
  EXPECT_EQ(Mp3OptionsText(true, 192, 0, TMp3Channels::JointStereo), "-V 0 -m j");
  EXPECT_EQ(Mp3OptionsText(false, 128, 5, TMp3Channels::Stereo), "-b 128 -m s");
  EXPECT_EQ(Mp3OptionsText(true, 128, 9, TMp3Channels::Mono), "-V 9 -m m");
  EXPECT_EQ(FlacOptionsText(8), "-8");
  EXPECT_EQ(ApeOptionsText(5), "-c5000");
  EXPECT_EQ(OggOptionsText(10), "-q10");
  // For WMA, Lossless drops the mode and rate arguments entirely: 320 and 50 are passed, yet only
  // "-c lsl" comes out.
  EXPECT_EQ(WmaOptionsText(TWmaCodec::Professional, true, 128, 90), "-c pro -m vbr -q90");
  EXPECT_EQ(WmaOptionsText(TWmaCodec::Standard, false, 320, 50), "-c std -m cbr -b320");
  EXPECT_EQ(WmaOptionsText(TWmaCodec::Lossless, false, 320, 50), "-c lsl");
  EXPECT_EQ(AacAppleOptionsText(false, 256, 0), "-c256");
  // The Nero quality is a step from 0 to 10 printed as tenths: 5 gives "0.5", 10 gives "1.0" and 0
  // gives "0.0".
  EXPECT_EQ(AacNeroOptionsText(5), "-q 0.5");
  EXPECT_EQ(AacNeroOptionsText(10), "-q 1.0");
  EXPECT_EQ(AacNeroOptionsText(0), "-q 0.0");
  // Steps of 9, one more above 71: 0, 9 ... 63, 73, 82 ... 127.
  const int expected[] = {0, 9, 18, 27, 36, 45, 54, 63, 73, 82, 91, 100, 109, 118, 127};
  // Traced: step 7 gives 7 × 9 = 63, step 8 gives 72 plus one = 73, and step 14 gives 126 plus one
  // = 127, the last value of the expected list.
  for (int step = 0; step <= 14; ++step)
    EXPECT_EQ(AacAppleOptionsText(true, 0, step), "-V" + std::to_string(expected[step]));
}

// TWavShape gives channel count, sample rate and bit depth in that order, as monoAt22k's expected
// effects show, and a zero field produces no argument. Together with the Multichannel flag, the
// shape decides for each target whether sox must change channels, rate or depth.
TEST(ConvertOptionsTest, TheWavIsReshapedAsEachTargetAllows) {
  const TWavShape sixChannels{6, 0, 0};
  const TWavShape monoAt22k{1, 22050, 24};
  const TWavShape nothing{};
  const struct {
    TConvertTarget Target;
    TWavShape Shape;
    bool Multichannel;
    TWords Options;
    TWords Effects;
  } cases[] = {
      {TConvertTarget::Wav, monoAt22k, false, {"-b", "24"}, {"channels", "1", "rate", "22050"}},
      {TConvertTarget::Wav, nothing, true, {}, {}},
      {TConvertTarget::Ogg, sixChannels, false, {}, {"channels", "6"}},
      {TConvertTarget::Ogg, monoAt22k, false, {}, {"channels", "1", "rate", "22050"}},
      {TConvertTarget::Flac, TWavShape{8, 0, 0}, false, {}, {}},
      {TConvertTarget::Flac, sixChannels, false, {}, {"channels", "6"}},
      {TConvertTarget::Alac, sixChannels, false, {}, {}},
      {TConvertTarget::Aac, monoAt22k, false, {}, {"channels", "1", "rate", "22050"}},
      {TConvertTarget::Mp3, monoAt22k, false, {}, {}},
      {TConvertTarget::Mp3, nothing, true, {}, {"channels", "2"}},
      {TConvertTarget::Ape, nothing, true, {}, {"channels", "2"}},
      {TConvertTarget::Ape, monoAt22k, true, {}, {"channels", "1", "rate", "22050"}},
      {TConvertTarget::Wma, monoAt22k, true, {}, {}},
  };
  for (const auto& [target, shape, multichannel, options, effects] : cases) {
    // Reading the rows: Flac leaves eight channels alone but names six; Alac and Wma ask for
    // nothing; Mp3 and Ape force two channels when the shape is unknown and multichannel is
    // allowed. Only Wav passes the bit depth as an output option.
    const TSoxReshape reshape = ReshapeFor(target, shape, multichannel);
    EXPECT_EQ(reshape.OutputOptions, options) << TargetCaption(target);
    EXPECT_EQ(reshape.Effects, effects) << TargetCaption(target);
  }
}

TEST(ConvertOptionsTest, OptionTextsSplitAtBlanksWithQuotesGrouping) {
  // Runs of spaces and tabs act as one separator, and leading or trailing blanks give no empty
  // words.
  EXPECT_EQ(SplitOptionsText("  -b 192\t -m  j "), (TWords{"-b", "192", "-m", "j"}));
  // A quoted stretch keeps its blanks and loses its quotes, and an empty pair glued to "-x" adds
  // nothing to that word. A lone pair of quotes, as the next check shows, still yields one empty
  // word.
  EXPECT_EQ(SplitOptionsText("--tt \"a b\" -x\"\""), (TWords{"--tt", "a b", "-x"}));
  EXPECT_EQ(SplitOptionsText("\"\""), (TWords{""}));
  EXPECT_EQ(SplitOptionsText(""), TWords{});
}

TEST(ConvertOptionsTest, AacAndWmaOptionsBecomeFfmpegBitRates) {
  // The lambda only shortens the calls; each case checks the ffmpeg "-b:a" pair built from an
  // Apple or a Nero AAC option text.
  const auto aac = [](const char* options, TAACCodec codec) { return FfmpegAacArguments(options, codec); };
  EXPECT_EQ(aac("-c192", TAACCodec::aacAppleEncoder), (TWords{"-b:a", "192k"}));
  EXPECT_EQ(aac("-c 320", TAACCodec::aacAppleEncoder), (TWords{"-b:a", "320k"}));
  EXPECT_EQ(aac("-V91", TAACCodec::aacAppleEncoder), (TWords{"-b:a", "195k"}));
  EXPECT_EQ(aac("-V0", TAACCodec::aacAppleEncoder), (TWords{"-b:a", "40k"}));
  EXPECT_EQ(aac("-V127", TAACCodec::aacAppleEncoder), (TWords{"-b:a", "320k"}));
  // Texts the conversion cannot map give nullopt: a "-V" above 127, an unknown switch, or a Nero
  // quality above 1.0 such as 1.5.
  EXPECT_EQ(aac("-V128", TAACCodec::aacAppleEncoder), std::nullopt);
  EXPECT_EQ(aac("--fancy", TAACCodec::aacAppleEncoder), std::nullopt);
  EXPECT_EQ(aac("-q 0.5", TAACCodec::aacNeroCodec), (TWords{"-b:a", "160k"}));
  EXPECT_EQ(aac("-q 1.0", TAACCodec::aacNeroCodec), (TWords{"-b:a", "320k"}));
  EXPECT_EQ(aac("-q 0", TAACCodec::aacNeroCodec), (TWords{"-b:a", "32k"}));
  EXPECT_EQ(aac("-q 1.5", TAACCodec::aacNeroCodec), std::nullopt);

  // A constant-rate "-b" value passes through whether or not a blank follows the switch. A
  // variable-rate "-q" becomes a bit rate: 50 gives 128k, 98 gives 256k and 10 gives 48k.
  // Lossless, or a constant rate without "-b", gives nullopt.
  EXPECT_EQ(FfmpegWmaArguments("-c std -m cbr -b128"), (TWords{"-b:a", "128k"}));
  EXPECT_EQ(FfmpegWmaArguments("-c pro -m cbr -b 256"), (TWords{"-b:a", "256k"}));
  EXPECT_EQ(FfmpegWmaArguments("-c std -m vbr -q50"), (TWords{"-b:a", "128k"}));
  EXPECT_EQ(FfmpegWmaArguments("-c std -m vbr -q98"), (TWords{"-b:a", "256k"}));
  EXPECT_EQ(FfmpegWmaArguments("-c std -m vbr -q10"), (TWords{"-b:a", "48k"}));
  EXPECT_EQ(FfmpegWmaArguments("-c lsl"), std::nullopt);
  EXPECT_EQ(FfmpegWmaArguments("-c std -m cbr"), std::nullopt);
}

// Ranges count CD frames at 75 per second. (3 × 60 + 15) × 75 + 60 is 195 seconds and 60 frames,
// and 60 / 75 = 0.80, giving "03:15.80". Minutes are never folded into hours, hence "120:00.98",
// where 74 / 75 = 0.9866 truncates to 98.
TEST(ConvertOptionsTest, FlacRangesUseMinutesSecondsAndTruncatedHundredths) {
  EXPECT_EQ(FlacTime((3 * 60 + 15) * 75 + 60), "03:15.80");
  EXPECT_EQ(FlacTime(1), "00:00.01");  // 1.33 hundredths, truncated
  EXPECT_EQ(FlacTime(0), "00:00.00");
  EXPECT_EQ(FlacTime(120 * 60 * 75 + 74), "120:00.98");
  // Frame 75 is one second; an absent end leaves out the "--until" word entirely.
  EXPECT_EQ(FlacRangeOptions(75, 150), (TWords{"--skip=00:01.00", "--until=00:02.00"}));
  EXPECT_EQ(FlacRangeOptions(75, std::nullopt), (TWords{"--skip=00:01.00"}));
}

TEST(ConvertOptionsTest, TheIPodGetsTheNextMp3BitRateAndEachFileItsShareOfTheBar) {
  // Each pair is a source rate and the expected device rate: the next rate on the ladder at or
  // above the source, with 8 as the floor for zero or negative input and 320 as the cap for
  // anything above it.
  const std::pair<int, int> rates[] = {{0, 8},     {8, 8},     {9, 16},    {41, 56},   {48, 56},  {57, 64},
                                       {129, 160}, {256, 256}, {257, 320}, {999, 320}, {-5, 8}};
  for (const auto& [source, expected] : rates) EXPECT_EQ(IPodMp3BitRate(source), expected) << source;
  // The expected total is written as 4 × 200 + 5. This matches four names needing conversion (OGG,
  // wma, flac, ape) and five the device plays as they are (mp3, mp4, m4a, m4b, wav); the
  // upper-case ".OGG" counts, while the text file and the name without an extension add nothing.
  EXPECT_EQ(IPodPreparationSteps({"a.OGG", "b.wma", "c.flac", "d.ape", "e.mp3", "f.mp4", "g.m4a", "h.m4b", "i.wav",
                                  "j.txt", "noext"}),
            4 * 200 + 5);
}

}  // namespace
}  // namespace bd

// Monkey's Audio stream information: old and new headers, the tags around the stream,
// damaged headers, and the real files of the corpus against what mutagen and ffprobe read.

#include "formats/Monkey.h"

#include "TestSupport.h"
#include "base/Bytes.h"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using test::ReadWholeFile;
using test::TTempDir;

// Field defaults make a valid 3.99 stream: 3 frames of 73728 blocks with 1000 in the last, 16-bit
// stereo at 44100 Hz. Tests override only the fields they exercise.
struct TNewHeader {
  uint16_t Version = 3990;
  uint32_t DescriptorBytes = 52;
  uint32_t HeaderBytes = 24;
  uint16_t Compression = 2000;
  uint32_t BlocksPerFrame = 73728;
  uint32_t FinalFrameBlocks = 1000;
  uint32_t TotalFrames = 3;
  uint16_t Bits = 16;
  uint16_t Channels = 2;
  uint32_t SampleRate = 44100;
};

// Builds a 52-byte descriptor and then a 24-byte header, both little-endian. Any DescriptorBytes
// beyond 52 is filled with 0x77 bytes so the reader must skip by the declared length. A
// HeaderBytes below 24 cuts the header's tail; a value above 24 adds nothing.
std::string NewHeaderBytes(const TNewHeader& h) {
  std::string bytes = "MAC ";
  bytes::AppendU16LE(bytes, h.Version);
  bytes::AppendU16LE(bytes, 0);
  bytes::AppendU32LE(bytes, h.DescriptorBytes);
  bytes::AppendU32LE(bytes, h.HeaderBytes);
  bytes.append(36, '\0');  // table sizes and the MD5
  // With the default 52 nothing is added; with 60, eight filler bytes sit between the fixed
  // descriptor fields and the header.
  bytes.append(h.DescriptorBytes > 52 ? h.DescriptorBytes - 52 : 0, '\x77');
  std::string header;
  bytes::AppendU16LE(header, h.Compression);
  bytes::AppendU16LE(header, 0);
  bytes::AppendU32LE(header, h.BlocksPerFrame);
  bytes::AppendU32LE(header, h.FinalFrameBlocks);
  bytes::AppendU32LE(header, h.TotalFrames);
  bytes::AppendU16LE(header, h.Bits);
  bytes::AppendU16LE(header, h.Channels);
  bytes::AppendU32LE(header, h.SampleRate);
  return bytes + header.substr(0, h.HeaderBytes);
}

struct TOldHeader {
  uint16_t Version = 3970;
  uint16_t Compression = 2000;
  uint16_t Flags = 0;
  uint16_t Channels = 2;
  uint32_t SampleRate = 44100;
  uint32_t TotalFrames = 3;
  uint32_t FinalFrameBlocks = 1000;
  uint32_t PeakLevel = 0;
};

// Emits a fixed 36-byte header for versions before 3.98. There is no blocks-per-frame field, so
// the reader must derive it from Version and Compression.
std::string OldHeaderBytes(const TOldHeader& h) {
  std::string bytes = "MAC ";
  bytes::AppendU16LE(bytes, h.Version);
  bytes::AppendU16LE(bytes, h.Compression);
  bytes::AppendU16LE(bytes, h.Flags);
  bytes::AppendU16LE(bytes, h.Channels);
  bytes::AppendU32LE(bytes, h.SampleRate);
  bytes::AppendU32LE(bytes, 44);
  bytes::AppendU32LE(bytes, 0);
  bytes::AppendU32LE(bytes, h.TotalFrames);
  bytes::AppendU32LE(bytes, h.FinalFrameBlocks);
  bytes::AppendU32LE(bytes, h.PeakLevel);
  return bytes;
}

// The temporary directory is removed on return, so TMonkey must hold everything it needs after
// LoadFromFile.
TMonkey Load(const std::string& bytes) {
  TTempDir dir;
  TMonkey monkey;
  monkey.LoadFromFile(dir.WriteFile("song.ape", bytes));
  return monkey;
}

// Samples are (TotalFrames - 1) * blocks per frame + FinalFrameBlocks. With 3 frames and 1000
// final blocks, 3970 gives 2 * 294912 + 1000 = 590824. Version 3810 gives 73728 only at
// compression 4000 and 9216 at 2000.
TEST(Monkey, OldHeadersTakeTheBlocksPerFrameFromTheVersion) {
  const struct {
    uint16_t version;
    uint16_t compression;
    int64_t samples;
  } cases[] = {
      {3970, 2000, 2 * 294912 + 1000}, {3950, 2000, 2 * 294912 + 1000}, {3920, 2000, 2 * 73728 + 1000},
      {3900, 1000, 2 * 73728 + 1000},  {3810, 2000, 2 * 9216 + 1000},   {3810, 4000, 2 * 73728 + 1000},
      {3790, 4000, 2 * 9216 + 1000},
  };
  for (const auto& c : cases) {
    const TMonkey monkey = Load(OldHeaderBytes({.Version = c.version, .Compression = c.compression}));
    EXPECT_TRUE(monkey.Valid()) << c.version;
    EXPECT_EQ(monkey.TotalSamples(), c.samples) << c.version << " " << c.compression;
    EXPECT_DOUBLE_EQ(monkey.Duration(), c.samples / 44100.0) << c.version;
  }
}

TEST(Monkey, NewHeadersTakeTheBlocksPerFrameFromTheHeader) {
  const TMonkey monkey = Load(NewHeaderBytes({.Compression = 5000, .BlocksPerFrame = 4608, .Bits = 24,
                                              .Channels = 1, .SampleRate = 96000}));
  ASSERT_TRUE(monkey.Valid());
  EXPECT_EQ(monkey.Version(), 3990);
  EXPECT_EQ(monkey.VersionStr(), "3.99");
  // 2 * 4608 + 1000 = 10216, from the header's own BlocksPerFrame rather than one derived from the
  // version.
  EXPECT_EQ(monkey.TotalSamples(), 2 * 4608 + 1000);
  EXPECT_EQ(monkey.Bits(), 24);
  EXPECT_EQ(monkey.Channels(), 1);
  EXPECT_EQ(monkey.SampleRate(), 96000);
  EXPECT_EQ(monkey.CompressionModeStr(), "Insane");

  // A longer descriptor is passed over; a shorter header leaves the rest 0.
  EXPECT_EQ(Load(NewHeaderBytes({.DescriptorBytes = 60, .BlocksPerFrame = 10})).TotalSamples(), 1020);
  // Twenty header bytes drop the 4-byte sample rate, which reads as 0 and makes the stream
  // invalid.
  const TMonkey shortHeader = Load(NewHeaderBytes({.HeaderBytes = 20}));
  EXPECT_EQ(shortHeader.SampleRate(), 0);
  EXPECT_FALSE(shortHeader.Valid());
}

TEST(Monkey, OldHeaderFlagsGiveBitsPeakLevelAndTableFlags) {
  const struct {
    uint16_t flags;
    int bits;
  } cases[] = {{0, 16}, {1, 8}, {8, 24}, {9, 24}};
  for (const auto& c : cases) EXPECT_EQ(Load(OldHeaderBytes({.Flags = c.flags})).Bits(), c.bits) << c.flags;

  const TMonkey monkey = Load(OldHeaderBytes({.Flags = 4 | 16 | 32, .PeakLevel = 16384}));
  EXPECT_TRUE(monkey.HasPeakLevel());
  EXPECT_TRUE(monkey.HasSeekElements());
  EXPECT_TRUE(monkey.WavNotStored());
  EXPECT_EQ(monkey.PeakLevel(), 16384u);
  // 16384 against a 16-bit full scale of 32768 gives 50 percent.
  EXPECT_DOUBLE_EQ(monkey.PeakLevelRatio(), 50.0);
  // Without flag 4 the stored peak value is ignored and reported as 0.
  EXPECT_EQ(Load(OldHeaderBytes({.PeakLevel = 16384})).PeakLevel(), 0u);
}

TEST(Monkey, CompressionNames) {
  const struct {
    uint16_t level;
    const char* name;
  } cases[] = {{0, "Unknown"},    {1000, "Fast"},   {2000, "Normal"},    {3000, "High"}, {4000, "Extra High"},
               {5000, "Insane"}, {6000, "BrainDead"}, {2500, "2500"}, {7000, "7000"}};
  for (const auto& c : cases)
    EXPECT_EQ(Load(OldHeaderBytes({.Compression = c.level})).CompressionModeStr(), c.name) << c.level;
}

// Writes a 10-byte ID3v2.3 header whose size is four 7-bit bytes, then one TIT2 frame of 16 bytes
// padded with zeros. bodySize must be at least 16 for the padding count not to wrap.
// ID3v2Bytes(990) is therefore exactly 1000 bytes.
std::string ID3v2Bytes(size_t bodySize) {
  std::string tag = "ID3\x03";
  tag += '\0';
  tag += '\0';
  std::string size;
  for (int shift = 21; shift >= 0; shift -= 7) size += static_cast<char>((bodySize >> shift) & 0x7F);
  std::string frame = "TIT2";
  bytes::AppendU32BE(frame, 6);
  frame += std::string(2, '\0');  // flags
  // The leading zero is the text encoding byte, followed by the five characters.
  frame += std::string("\0title", 6);
  std::string body = frame + std::string(bodySize - frame.size(), '\0');
  return tag + size + body;
}

// One item, 8 bytes of length and flags plus "Title\0Songs", for 19 bytes. It is wrapped in a
// 32-byte header and footer, each declaring size 51 (item plus footer), for 83 bytes in all.
std::string APEv2Bytes() {
  std::string item;
  bytes::AppendU32LE(item, 5);
  bytes::AppendU32LE(item, 0);
  item += std::string("Title\0Songs", 11);
  const auto block = [&](uint32_t flags) {
    std::string b = "APETAGEX";
    bytes::AppendU32LE(b, 2000);
    bytes::AppendU32LE(b, static_cast<uint32_t>(item.size() + 32));
    bytes::AppendU32LE(b, 1);
    bytes::AppendU32LE(b, flags);
    return b + std::string(8, '\0');
  };
  // The header's flags add the "this is the header" bit to the "has a header" bit that both blocks
  // carry.
  return block(0xA0000000u) + item + block(0x80000000u);
}

TEST(Monkey, TagsAroundTheStreamAreReadAndLeftOutOfTheBitRate) {
  const std::string id3v2 = ID3v2Bytes(990);  // 1000 bytes
  // Two frames of 44100 blocks at 44100 Hz give 88200 samples, exactly 2.0 seconds.
  const std::string audio = NewHeaderBytes({.BlocksPerFrame = 44100, .FinalFrameBlocks = 44100, .TotalFrames = 2});
  const std::string audioBytes = audio + std::string(50000 - audio.size(), '\x33');
  const std::string ape = APEv2Bytes();
  std::string id3v1 = "TAG";
  id3v1.resize(128, ' ');

  TMonkey monkey = Load(id3v2 + audioBytes + ape + id3v1);
  ASSERT_TRUE(monkey.Valid());
  // 1000 + 50000 + 83 + 128 = 51211 bytes.
  EXPECT_EQ(monkey.FileSize(), 1000 + 50000 + static_cast<int64_t>(ape.size()) + 128);
  EXPECT_DOUBLE_EQ(monkey.Duration(), 2.0);
  // The APEv2 header's 32 bytes count as audio, as the tag's size field leaves them out.
  EXPECT_EQ(monkey.Bitrate(), std::lround((50000 + 32) * 8 / 1000.0 / 2.0));
  EXPECT_TRUE(monkey.ID3v1().Exists());
  EXPECT_EQ(monkey.ID3v2().FrameCount(), 1);
  EXPECT_EQ(monkey.APEv2().ReadFrameByNameAsText("TITLE"), "Songs");
  // The expected value uses 4 bytes per sample frame, 2 channels at 16 bits.
  EXPECT_NEAR(monkey.Ratio(), monkey.FileSize() / (88200.0 * 4 + 44) * 100, 1e-9);
}

TEST(Monkey, DamagedAndMissingHeadersAreNotValid) {
  const std::string good = NewHeaderBytes({});
  std::string hugeDescriptor = good;
  // Offset 8 is the descriptor length, set to 0xFFFFFFF0 so the header would start beyond the
  // file.
  hugeDescriptor.replace(8, 4, "\xF0\xFF\xFF\xFF");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no magic", "MAX " + good.substr(4)},
      {"cut descriptor", good.substr(0, 40)},
      {"cut header", good.substr(0, 60)},
      {"cut old header", OldHeaderBytes({}).substr(0, 30)},
      {"no frames", NewHeaderBytes({.TotalFrames = 0})},
      {"no channels", OldHeaderBytes({.Channels = 0})},
      {"no sample rate", OldHeaderBytes({.SampleRate = 0})},
      {"descriptor past the end", hugeDescriptor},
  };
  for (const auto& c : cases) {
    const TMonkey monkey = Load(c.bytes);
    EXPECT_FALSE(monkey.Valid()) << c.name;
    // FileSize is still filled from the file even when the stream is rejected, while Ratio stays
    // 0.
    EXPECT_EQ(monkey.FileSize(), static_cast<int64_t>(c.bytes.size())) << c.name;
    EXPECT_EQ(monkey.Ratio(), 0.0) << c.name;
  }
  TMonkey monkey;
  // An unopenable path returns false and leaves FileSize at 0.
  EXPECT_FALSE(monkey.LoadFromFile("/nonexistent/song.ape"));
  EXPECT_EQ(monkey.FileSize(), 0);
}

TEST(Monkey, TagsClaimingMoreThanTheFileGiveBitRateZero) {
  // The APEv2 tag claims the whole file, the ID3v2 tag in front included.
  std::string bytes = ID3v2Bytes(990) + OldHeaderBytes({.SampleRate = 8000, .TotalFrames = 1, .FinalFrameBlocks = 8000});
  std::string footer = "APETAGEX";
  bytes::AppendU32LE(footer, 2000);
  // The 1000-byte ID3v2 tag plus the 36-byte old header make 1036 bytes. With the 32-byte footer
  // the declared size is 1068, the whole file. Taking both tags away leaves a negative audio size,
  // which must give 0 rather than a negative or huge rate.
  bytes::AppendU32LE(footer, static_cast<uint32_t>(bytes.size() + 32));
  bytes::AppendU32LE(footer, 0);
  bytes::AppendU32LE(footer, 0);
  footer.append(8, '\0');
  const TMonkey monkey = Load(bytes + footer);
  // The stream itself (8000 blocks at 8000 Hz) remains valid; only the bit rate is affected.
  EXPECT_TRUE(monkey.Valid());
  EXPECT_EQ(monkey.Bitrate(), 0);
}

// --- The corpus ---

using nlohmann::json;

TEST(MonkeyCorpus, StreamValuesAgreeWithMutagenAndFfprobe) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const json expected = json::parse(std::ifstream(test::CorpusDir() / "EXPECTED.json"));
  // Counts files checked against a reference reader; the final check requires at least 10 so the
  // test cannot pass by skipping all of them.
  int compared = 0;
  for (const auto& [name, entry] : expected.items()) {
    if (!name.ends_with(".ape")) continue;
    TMonkey monkey;
    const std::string path = (test::CorpusDir() / name).string();
    monkey.LoadFromFile(path);
    const json& mutagen = entry["mutagen"];
    const json& ffprobe = entry["ffprobe"];
    // mutagen takes a file with an ID3v2 tag in front for a bare ID3 file; ffprobe then
    // has the stream.
    if (mutagen.is_object() && mutagen["kind"] == "MonkeysAudio") {
      const json& info = mutagen["info"];
      // mutagen also gives values for headers that describe no audio (zerodiv.ape).
      if (info["length"].get<double>() > 0) {
        EXPECT_TRUE(monkey.Valid()) << name;
        EXPECT_EQ(monkey.SampleRate(), info["sample_rate"].get<int>()) << name;
        EXPECT_EQ(monkey.Channels(), info["channels"].get<int>()) << name;
        EXPECT_EQ(monkey.Bits(), info["bits_per_sample"].get<int>()) << name;
        EXPECT_NEAR(monkey.Duration(), info["length"].get<double>(), 0.001) << name;
        EXPECT_EQ(monkey.VersionStr(), [&] {
          char text[16];
          // mutagen gives the version as a number, e.g. 3.99, so it is formatted to two decimals
          // to compare with VersionStr.
          std::snprintf(text, sizeof text, "%.2f", info["version"].get<double>());
          return std::string(text);
        }()) << name;
        ++compared;
      } else {
        EXPECT_FALSE(monkey.Valid()) << name;
      }
    } else if (ffprobe.is_object() && ffprobe.contains("streams")) {
      // Only the first stream is compared, and ffprobe gives no bit depth to check.
      const json& stream = ffprobe["streams"][0];
      EXPECT_TRUE(monkey.Valid()) << name;
      EXPECT_EQ(monkey.SampleRate(), stream["sample_rate"].get<int>()) << name;
      EXPECT_EQ(monkey.Channels(), stream["channels"].get<int>()) << name;
      EXPECT_NEAR(monkey.Duration(), stream["duration"].get<double>(), 0.001) << name;
      ++compared;
    } else {
      // Nothing else reads the stream of the rest (an empty file, a fuzzed loop, a
      // header without audio).
      EXPECT_FALSE(monkey.Valid()) << name;
    }
  }
  EXPECT_GE(compared, 10);
}

TEST(MonkeyCorpus, TheKnownBitRatesOfTheTaglibFiles) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  // The three files share one stream under different tags, so equal bit rates and sample counts
  // show the tags are excluded.
  for (const char* name : {"taglib/mac-399.ape", "taglib/mac-399-tagged.ape", "taglib/mac-399-id3v2.ape"}) {
    TMonkey monkey;
    ASSERT_TRUE(monkey.LoadFromFile((test::CorpusDir() / name).string())) << name;
    EXPECT_EQ(monkey.Bitrate(), 192) << name;
    EXPECT_EQ(monkey.TotalSamples(), 156556) << name;
  }
}

TEST(MonkeyCorpus, EveryCutOfEveryFileLoads) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  TTempDir dir;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    if (entry.path().extension() != ".ape") continue;
    const std::string bytes = ReadWholeFile(entry.path());
    // Fixed cuts fall around the magic, the 52-byte descriptor and the header; the rest cut
    // mid-stream, into trailing tags, and one byte short. Cuts near the end fall back to 0 for
    // files too small to subtract from.
    for (size_t cut : {size_t{0}, size_t{4}, size_t{20}, size_t{51}, size_t{60}, bytes.size() / 2,
                       bytes.size() > 200 ? bytes.size() - 200 : 0, bytes.size() > 0 ? bytes.size() - 1 : 0}) {
      TMonkey monkey;
      // std::min keeps a fixed cut such as 60 within a shorter file.
      monkey.LoadFromFile(dir.WriteFile("cut.ape", bytes.substr(0, std::min(cut, bytes.size()))));
      // Only non-negative results are required; a cut file may be valid or not.
      EXPECT_GE(monkey.Duration(), 0.0) << entry.path() << " " << cut;
      EXPECT_GE(monkey.Bitrate(), 0) << entry.path() << " " << cut;
    }
  }
}

}  // namespace
}  // namespace bd

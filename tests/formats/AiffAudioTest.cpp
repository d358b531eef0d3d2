/*
 * Checks the stream properties TAiffAudio reads. Each file is built in memory as big-endian COMM
 * and SSND chunks inside a FORM container, written to a temporary file and read back. The cases
 * cover plain AIFF, AIFF-C compression types, sample rates that must read as zero, and files that
 * must be reported not valid. Given the corpus, the values must also agree with mutagen or
 * ffprobe.
 */
#include "formats/AiffAudio.h"

#include "ID3v2TestSupport.h"
#include "TestSupport.h"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using namespace std::literals;
using test::Chunk;
using test::Size32;

// Sample rates as AIFF writers store them, 80-bit extended numbers.
const std::string k44100 = "\x40\x0E\xAC\x44\0\0\0\0\0\0"s;
const std::string k8000 = "\x40\x0B\xFA\x00\0\0\0\0\0\0"s;

// Big-endian channels (16 bits), sample frames (32 bits) and bits per sample (16 bits), then the
// 10-byte rate: 18 bytes. AIFF-C callers append the compression type and name.
std::string Common(uint16_t channels, uint32_t frames, uint16_t bits, const std::string& rate) {
  std::string common;
  bytes::AppendU16BE(common, channels);
  bytes::AppendU32BE(common, frames);
  bytes::AppendU16BE(common, bits);
  return common + rate;
}

// Eight zero bytes of offset and block size come ahead of the samples.
std::string Sound(const std::string& samples) { return Chunk("SSND", std::string(8, '\0') + samples, true); }

// The FORM size counts the four-byte form type plus the chunks.
std::string Form(std::string_view type, const std::string& chunks) {
  return "FORM" + Size32(static_cast<uint32_t>(4 + chunks.size()), true) + std::string(type) + chunks;
}

// Each call overwrites song.aiff in the same directory, and the result is whatever ReadFromFile
// leaves in the object.
TAiffAudio Read(const test::TTempDir& dir, const std::string& bytes) {
  TAiffAudio aiff;
  aiff.ReadFromFile(dir.WriteFile("song.aiff", bytes));
  return aiff;
}

// The second layout puts SSND and an ID3 chunk before COMM, so the reader has to walk past them to
// find COMM. 88200 frames / 44100 Hz = 2.0 s, and 44100 × 16 × 2 / 1000 = 1411.2 kbit/s.
TEST(AiffAudio, PcmStreamFromTheCommonChunkWhereverItStands) {
  test::TTempDir dir;
  const std::string common = Chunk("COMM", Common(2, 88200, 16, k44100), true);
  const std::string sound = Sound(std::string(400, '\x11'));
  for (const std::string& file : {Form("AIFF", common + sound), Form("AIFF", sound + Chunk("ID3 ", "x", true) + common)}) {
    const TAiffAudio aiff = Read(dir, file);
    ASSERT_TRUE(aiff.Valid());
    EXPECT_EQ(aiff.ChannelNumber(), 2);
    EXPECT_EQ(aiff.SampleFrames(), 88200u);
    EXPECT_EQ(aiff.SampleSize(), 16);
    EXPECT_EQ(aiff.SampleRate(), 44100);
    EXPECT_DOUBLE_EQ(aiff.Duration(), 2.0);
    EXPECT_DOUBLE_EQ(aiff.Bitrate(), 1411.2);
    EXPECT_EQ(aiff.ChannelMode(), "Stereo");
    EXPECT_EQ(aiff.CompressionName(), "");
  }
}

// AIFF-C names its compression; G.711 samples take 8 bits whatever size they decode to,
// and other compressed samples are measured by the bytes they take.
TEST(AiffAudio, AiffCStreams) {
  test::TTempDir dir;
  struct Case {
    const char* type;
    const char* name;
    uint32_t frames;
    size_t soundBytes;
    double bitrate;
  };
  // Names are length-prefixed, so sowt has an empty name. Duration is 8000 frames / 8000 Hz = 1 s.
  // Bit rates: 16000 bytes × 8 = 128 kbit/s; ulaw 8000 frames × 8 bits = 64; ima4 4250 bytes × 8 =
  // 34.
  const Case cases[] = {
      {"NONE", "\x0enot compressed", 8000, 16000, 128},
      {"sowt", "\x00", 8000, 16000, 128},
      {"ulaw", "\x12ITU-T G.711 mu-law", 8000, 8000, 64},
      {"ima4", "\x0bIMA 4:1 ADPCM", 8000, 4250, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The length byte plus that many characters: \x12 gives 1 + 18 = 19 bytes.
    const std::string name(c.name, 1 + static_cast<uint8_t>(c.name[0]));
    const std::string common = Common(1, c.frames, 16, k8000) + c.type + name;
    const TAiffAudio aiff = Read(dir, Form("AIFC", Chunk("FVER", "\xA2\x80\x51\x40", true) + Chunk("COMM", common, true) +
                                                       Sound(std::string(c.soundBytes, '\x55'))));
    ASSERT_TRUE(aiff.Valid());
    EXPECT_EQ(aiff.CompressionType(), c.type);
    EXPECT_EQ(aiff.CompressionName(), name.substr(1));
    EXPECT_DOUBLE_EQ(aiff.Duration(), 1.0);
    EXPECT_DOUBLE_EQ(aiff.Bitrate(), c.bitrate);
    EXPECT_EQ(aiff.ChannelMode(), "Mono");
  }
}

// The rates are zero, negative, infinite, half a hertz and 2^32 Hz. The file stays valid, but the
// rate reads as 0, and so do the duration and bit rate, which depend on it.
TEST(AiffAudio, SampleRatesNoStreamCanHaveReadAsZero) {
  test::TTempDir dir;
  const std::pair<const char*, std::string> rates[] = {
      {"zero", std::string(10, '\0')},
      {"negative", "\xC0\x0E\xAC\x44\0\0\0\0\0\0"s},
      {"infinite", "\x7F\xFF\x80\0\0\0\0\0\0\0"s},
      {"half a hertz", "\x3F\xFE\x80\0\0\0\0\0\0\0"s},
      {"2^32 hertz", "\x40\x1F\x80\0\0\0\0\0\0\0"s},
  };
  for (const auto& [name, rate] : rates) {
    const TAiffAudio aiff = Read(dir, Form("AIFF", Chunk("COMM", Common(2, 1000, 16, rate), true)));
    EXPECT_TRUE(aiff.Valid()) << name;
    EXPECT_EQ(aiff.SampleRate(), 0) << name;
    EXPECT_EQ(aiff.Duration(), 0) << name;
    EXPECT_EQ(aiff.Bitrate(), 0) << name;
  }
}

TEST(AiffAudio, FilesWithoutACommonChunkAreNotValid) {
  test::TTempDir dir;
  const std::string common = Chunk("COMM", Common(2, 1000, 16, k44100), true);
  // common.substr(8, 17) drops the 8-byte chunk header and the last byte of the 18-byte content.
  // The cut at 30 bytes keeps the 12 FORM bytes, the 8 chunk-header bytes and only 10 content
  // bytes.
  const std::pair<const char*, std::string> files[] = {
      {"no COMM chunk", Form("AIFF", Sound("ab"))},
      {"a short COMM chunk", Form("AIFF", Chunk("COMM", common.substr(8, 17), true))},
      {"an AIFF-C COMM chunk without its compression", Form("AIFC", common)},
      {"COMM cut by the end of the file", Form("AIFF", common).substr(0, 30)},
      {"a WAVE file", test::Riff(Chunk("fmt ", std::string(16, '\1')))},
      {"another IFF form", Form("ILBM", common)},
      {"empty", ""},
  };
  for (const auto& [name, file] : files) {
    const TAiffAudio aiff = Read(dir, file);
    EXPECT_FALSE(aiff.Valid()) << name;
    EXPECT_EQ(aiff.ChannelNumber(), 0) << name;
    EXPECT_EQ(aiff.Duration(), 0) << name;
  }
}

nlohmann::json LoadExpected() {
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  return nlohmann::json::parse(in);
}

// Gives null when object is not an object or lacks key, so lookups into absent tool output yield
// null instead of failing.
nlohmann::json Field(const nlohmann::json& object, const char* key) {
  return object.is_object() && object.contains(key) ? object[key] : nlohmann::json();
}

// Allows the larger of absolute and relative × |expected|; expected 1411200 with 0.01 and 1000
// allows ±14112. A non-number never matches, so a missing field counts as disagreement.
bool Near(double value, const nlohmann::json& expected, double relative, double absolute) {
  if (!expected.is_number()) return false;
  const double e = expected.get<double>();
  return std::abs(value - e) <= std::max(absolute, std::abs(e) * relative);
}

bool IsAiffFileName(const std::string& name) { return name.ends_with(".aif") || name.ends_with(".aiff"); }

// Every value agrees with mutagen or ffprobe; mutagen gives G.711 streams the bit rate of
// their decoded 16-bit samples, ffprobe that of the 8 bits stored.
TEST(AiffAudioCorpus, StreamPropertiesAgreeWithMutagenOrFfprobe) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const nlohmann::json expected = LoadExpected();
  int compared = 0;
  for (const auto& [name, entry] : expected.items()) {
    if (!IsAiffFileName(name)) continue;
    SCOPED_TRACE(name);
    TAiffAudio aiff;
    aiff.ReadFromFile((test::CorpusDir() / name).string());
    const nlohmann::json info = Field(entry["mutagen"], "info");
    const nlohmann::json streams = Field(entry["ffprobe"], "streams");
    const nlohmann::json stream = streams.empty() ? nlohmann::json() : streams[0];
    // Files the reader rejects, or for which neither tool gives a rate, are skipped and not
    // counted.
    if (!aiff.Valid() || (info.is_null() && Field(stream, "sample_rate").is_null())) continue;
    ++compared;
    EXPECT_TRUE(Near(aiff.SampleRate(), Field(info, "sample_rate"), 0, 0) ||
                Near(aiff.SampleRate(), Field(stream, "sample_rate"), 0, 0));
    EXPECT_TRUE(Near(aiff.ChannelNumber(), Field(info, "channels"), 0, 0) ||
                Near(aiff.ChannelNumber(), Field(stream, "channels"), 0, 0));
    // Bitrate is in kbit/s while both tools give bit/s, hence the factor of 1000.
    EXPECT_TRUE(Near(aiff.Bitrate() * 1000, Field(info, "bitrate"), 0.01, 1000) ||
                Near(aiff.Bitrate() * 1000, Field(stream, "bit_rate"), 0.01, 1000))
        << aiff.Bitrate() << " kbit/s";
    EXPECT_TRUE(Near(aiff.Duration(), Field(info, "length"), 0.01, 0.01) ||
                Near(aiff.Duration(), Field(stream, "duration"), 0.01, 0.01))
        << aiff.Duration() << " s";
  }
  // Too few AIFF files in the corpus makes this fail instead of passing with little checked.
  EXPECT_GT(compared, 25);
}

}  // namespace
}  // namespace bd

/*
 * Tests the WAV reader TWAVfile and the combined ID3v2 and RIFF INFO writer. The small helpers
 * build RIFF files byte by byte, Read writes them to a temporary directory, and each test checks
 * what comes back: stream properties, header size, trimming, silence detection and the bytes
 * saved. Chunk, FormatBody, Samples and Riff nest, with Riff outermost over the concatenated
 * chunks. The corpus tests compare real files against tool output in EXPECTED.json, and also load
 * truncated copies of every file.
 */
#include "formats/WavAudio.h"

#include "base/Bytes.h"
#include "TestSupport.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using namespace std::literals;

// The stated size may differ from the body's length, which lets tests build cut-short or streamed
// chunks. An odd body gets a pad byte that the size field does not count. For example, "odd" gives
// 4 + 4 + 3 + 1 = 12 bytes.
std::string Chunk(std::string_view id, std::string_view body, uint32_t statedSize) {
  std::string chunk(id);
  bytes::AppendU32LE(chunk, statedSize);
  chunk += body;
  if (body.size() % 2) chunk += '\0';
  return chunk;
}
std::string Chunk(std::string_view id, std::string_view body) {
  return Chunk(id, body, static_cast<uint32_t>(body.size()));
}

// The byte rate is derived as rate times block align, so 44100 * 4 = 176400 for canonical stereo.
// Extra zero bytes lengthen the body beyond 16 bytes, as in the 18-byte form or a codec extension.
std::string FormatBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
                       size_t extra = 0) {
  std::string body;
  bytes::AppendU16LE(body, format);
  bytes::AppendU16LE(body, channels);
  bytes::AppendU32LE(body, rate);
  bytes::AppendU32LE(body, rate * blockAlign);
  bytes::AppendU16LE(body, blockAlign);
  bytes::AppendU16LE(body, bits);
  return body + std::string(extra, '\0');
}

// 16-bit stereo frames whose left sample is the frame's index.
std::string Samples(uint32_t count, uint32_t first = 0) {
  std::string samples;
  // Each frame is 4 little-endian bytes: the low 16 bits hold the left sample and the right sample
  // is 0. The mask keeps the value within positive 16-bit range. With first = 0, frame 0 is all
  // zero bytes.
  for (uint32_t i = 0; i < count; ++i) bytes::AppendU32LE(samples, (first + i) & 0x7FFF);
  return samples;
}

std::string Riff(const std::string& chunks) {
  std::string riff = "RIFF";
  // The RIFF size counts "WAVE" and the chunks, but not its own 8-byte id and size.
  bytes::AppendU32LE(riff, static_cast<uint32_t>(chunks.size() + 4));
  return riff + "WAVE" + chunks;
}

// The chunk is 24 bytes. With the 12-byte RIFF header and an 8-byte data header in front of the
// audio, the header size is 44.
const std::string kStereoFormat = Chunk("fmt ", FormatBody(1, 2, 44100, 4, 16));

// An ID3v2.3 tag with one title frame.
std::string ID3v2Tag() {
  // The frame size of 6 covers an encoding byte of 0 plus the 5 text bytes. The two flag bytes
  // come before the body.
  std::string frame = "TIT2";
  bytes::AppendU32BE(frame, 6);
  frame += std::string("\0\0\0Title", 8);
  // Version 3, revision 0, no flags, then a size whose first three bytes are zero. The last byte
  // is the 16-byte frame, which stays below 128 and so is valid as a single synchsafe byte.
  return std::string("ID3\x03\0\0\0\0\0", 9) + static_cast<char>(frame.size()) + frame;
}

// Every call writes to the same "song.wav", so calls within one directory overwrite each other.
// ReadFromFile is expected to succeed even for the invalid files below, which are judged through
// Valid instead.
TWAVfile Read(const test::TTempDir& dir, const std::string& bytes) {
  TWAVfile wav;
  EXPECT_TRUE(wav.ReadFromFile(dir.WriteFile("song.wav", bytes)));
  return wav;
}

// 44100 frames of 4 bytes last 1 s. The bit rate is 176400 * 8 / 1000 = 1411.2 kbit/s. Ratio
// divides the file size by the audio bytes plus the header.
TEST(WAVfile, CanonicalPcmWithATagChunk) {
  test::TTempDir dir;
  const std::string bytes = Riff(kStereoFormat + Chunk("data", Samples(44100)) + Chunk("id3 ", ID3v2Tag()));
  TWAVfile wav = Read(dir, bytes);
  ASSERT_TRUE(wav.Valid());
  EXPECT_EQ(wav.Format(), "Windows PCM");
  EXPECT_EQ(wav.ChannelMode(), "Stereo");
  EXPECT_EQ(wav.SampleRate(), 44100u);
  EXPECT_EQ(wav.BitsPerSample(), 16);
  EXPECT_EQ(wav.SampleNumber(), 44100u);
  EXPECT_EQ(wav.HeaderSize(), 44);
  EXPECT_EQ(wav.FileSize(), static_cast<int64_t>(bytes.size()));
  EXPECT_DOUBLE_EQ(wav.Duration(), 1.0);
  EXPECT_DOUBLE_EQ(wav.Bitrate(), 1411.2);
  EXPECT_DOUBLE_EQ(wav.Ratio(), bytes.size() / (44100.0 * 4 + 44) * 100);
  EXPECT_EQ(wav.ID3v2().GetUnicodeText("TIT2"), "Title");
}

TEST(WAVfile, FormatAndDataAreFoundWhereverTheChunksStand) {
  const std::string data = Samples(1000);
  struct Case {
    const char* name;
    std::string bytes;
    int64_t headerSize;
    uint32_t samples;
  };
  // Each case's header size is 44 plus whatever stands before the audio. The 18-byte format adds 2
  // (46), the 24-byte LIST adds 24 (68), fact adds 12 (56) and JUNK adds 36 (80). The padded odd
  // chunk adds 12 (56) and the unpadded one adds 11 (55). The short data chunk states 1000000
  // bytes but holds only 4000, so 1000 frames are counted.
  const Case cases[] = {
      {"18-byte format", Riff(Chunk("fmt ", FormatBody(1, 2, 44100, 4, 16, 2)) + Chunk("data", data)), 46, 1000},
      {"LIST between", Riff(kStereoFormat + Chunk("LIST", "INFOISFT\4\0\0\0abc\0"sv) + Chunk("data", data)), 68, 1000},
      {"fact between", Riff(kStereoFormat + Chunk("fact", "\xE8\3\0\0"sv) + Chunk("data", data)), 56, 1000},
      {"JUNK first", Riff(Chunk("JUNK", std::string(28, '\0')) + kStereoFormat + Chunk("data", data)), 80, 1000},
      {"odd chunk padded", Riff(kStereoFormat + Chunk("note", "odd") + Chunk("data", data)), 56, 1000},
      {"odd chunk without its pad", Riff(kStereoFormat + "note\3\0\0\0odd"s + Chunk("data", data)), 55, 1000},
      {"data cut short", Riff(kStereoFormat + Chunk("data", data, 1000000)), 44, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case keeps the files apart.
    test::TTempDir dir;
    const TWAVfile wav = Read(dir, c.bytes);
    ASSERT_TRUE(wav.Valid());
    EXPECT_EQ(wav.HeaderSize(), c.headerSize);
    EXPECT_EQ(wav.SampleNumber(), c.samples);
    EXPECT_DOUBLE_EQ(wav.Duration(), c.samples / 44100.0);
  }
}

// A streamed file leaves its data size 0: its audio runs to the container's end, but the
// tag chunk and the INFO list found behind it are no audio, and a save that resizes them
// must not change what the file lasts.
TEST(WAVfile, AStreamedDataChunkRunsToTheEndButNotIntoTheTagsBehindIt) {
  // The LIST chunk is 24 bytes: "INFO", then an item header, then "abc\0".
  const std::string info = Chunk("LIST", "INFOIART\4\0\0\0abc\0"sv);
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t samples;
  };
  // The last case rewrites the RIFF size to 0x10000000, which is far past the file's end. The
  // audio still stops at the real end, giving 1000 frames.
  const Case cases[] = {
      {"audio to the end", Riff(kStereoFormat + Chunk("data", Samples(1000), 0)), 1000},
      {"a tag chunk behind", Riff(kStereoFormat + Chunk("data", "", 0) + Chunk("id3 ", ID3v2Tag())), 0},
      {"an INFO list and a tag chunk behind",
       Riff(kStereoFormat + Chunk("data", "", 0) + info + Chunk("id3 ", ID3v2Tag())), 0},
      {"a container size past the file", Riff(kStereoFormat + Chunk("data", Samples(1000), 0)).replace(4, 4, "\0\0\0\x10"sv), 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    const TWAVfile wav = Read(dir, c.bytes);
    ASSERT_TRUE(wav.Valid());
    EXPECT_EQ(wav.SampleNumber(), c.samples);
    EXPECT_DOUBLE_EQ(wav.Duration(), c.samples / 44100.0);
  }
}

TEST(WAVfile, CompressedFormatsCountSamplesByTheByteRate) {
  test::TTempDir dir;
  // Microsoft ADPCM, mono 22050 Hz, 512-byte blocks, 11155 bytes per second.
  std::string format = FormatBody(2, 1, 22050, 512, 4, 32);
  // Bytes 8 to 11 hold the byte rate. FormatBody would have given 22050 * 512, so it is replaced
  // by 11155. The 22310 data bytes then divided by 11155 bytes per second give 2 s.
  format.replace(8, 4, std::string("\x93\x2B\0\0", 4));
  const TWAVfile wav = Read(dir, Riff(Chunk("fmt ", format) + Chunk("data", std::string(22310, '\x11'))));
  ASSERT_TRUE(wav.Valid());
  EXPECT_EQ(wav.Format(), "Microsoft ADPCM");
  EXPECT_EQ(wav.ChannelMode(), "Mono");
  EXPECT_NEAR(wav.Duration(), 2.0, 1e-4);
}

TEST(WAVfile, FilesThatAreNoWaveReadAsInvalid) {
  test::TTempDir dir;
  const std::string data = Chunk("data", Samples(10));
  // These cases cover zero channels, a big-endian "RIFX" id in place of "RIFF", no format chunk at
  // all, and a format body cut to 12 bytes.
  const std::string cases[] = {
      Riff(Chunk("fmt ", FormatBody(1, 0, 44100, 4, 16)) + data),  // no channels
      std::string("RIFX") + Riff(kStereoFormat + data).substr(4),
      Riff(data + std::string(30, '\0')),                 // no format
      Riff(Chunk("fmt ", FormatBody(1, 2, 44100, 4, 16).substr(0, 12)) + data),  // short format
  };
  for (const std::string& bytes : cases) {
    const TWAVfile wav = Read(dir, bytes);
    EXPECT_FALSE(wav.Valid());
    EXPECT_EQ(wav.Duration(), 0);
    EXPECT_EQ(wav.Ratio(), 0);
    EXPECT_EQ(wav.SampleNumber(), 0u);
  }
  TWAVfile wav;
  // A 4-byte file and a missing file both make ReadFromFile itself return false.
  EXPECT_FALSE(wav.ReadFromFile(dir.WriteFile("short.wav", "RIFF")));
  EXPECT_FALSE(wav.ReadFromFile(dir / "missing.wav"));
}

// Cutting 100 frames removes 400 bytes from the audio. The header grows from 44 to 444 while the
// file size stays the same, so the audio now starts at frames 100 to 999.
TEST(WAVfile, TrimmingFromTheBeginningKeepsTheFileAndStartsLater) {
  test::TTempDir dir;
  const std::string bytes = Riff(kStereoFormat + Chunk("data", Samples(1000)) + Chunk("id3 ", ID3v2Tag()));
  TWAVfile wav = Read(dir, bytes);
  ASSERT_TRUE(wav.TrimFromBeginning(100));
  EXPECT_EQ(wav.SampleNumber(), 900u);
  EXPECT_EQ(wav.HeaderSize(), 444);

  const std::string trimmed = test::ReadWholeFile(wav.FileName());
  EXPECT_EQ(trimmed.size(), bytes.size());
  const TWAVfile again = Read(dir, trimmed);
  ASSERT_TRUE(again.Valid());
  EXPECT_EQ(again.SampleNumber(), 900u);
  EXPECT_EQ(again.HeaderSize(), 444);
  EXPECT_EQ(trimmed.substr(444, 900 * 4), Samples(900, 100));
  // The const_cast is needed because ID3v2() is called on a const object here.
  EXPECT_EQ(const_cast<TWAVfile&>(again).ID3v2().GetUnicodeText("TIT2"), "Title");
}

TEST(WAVfile, TrimmingFromTheEndCutsOnlyALastDataChunk) {
  test::TTempDir dir;
  TWAVfile wav = Read(dir, Riff(kStereoFormat + Chunk("data", Samples(1000))));
  ASSERT_TRUE(wav.TrimFromEnd(100));
  EXPECT_EQ(wav.SampleNumber(), 900u);
  const std::string trimmed = test::ReadWholeFile(wav.FileName());
  // The result must equal a file built with 900 frames. So the data size, the RIFF size and the
  // file length all shrink together.
  EXPECT_EQ(trimmed, Riff(kStereoFormat + Chunk("data", Samples(900))));
  // 901 frames exceed the 900 that remain, so the trim fails.
  EXPECT_FALSE(wav.TrimFromEnd(901));

  const std::string tagged = Riff(kStereoFormat + Chunk("data", Samples(1000)) + Chunk("id3 ", ID3v2Tag()));
  TWAVfile withTag = Read(dir, tagged);
  // With a tag chunk after the data, trimming from the end is refused and the file stays byte for
  // byte the same.
  EXPECT_FALSE(withTag.TrimFromEnd(100));
  EXPECT_EQ(test::ReadWholeFile(withTag.FileName()), tagged);
}

TEST(WAVfile, SilenceIsCountedInsideTheAudioData) {
  test::TTempDir dir;
  // The audio is 10 zero frames, then 5 frames with values 1 to 5, then 7 zero frames. The tag
  // chunk behind the data must not count as silence.
  const std::string audio = std::string(10 * 4, '\0') + Samples(5, 1) + std::string(7 * 4, '\0');
  TWAVfile wav = Read(dir, Riff(kStereoFormat + Chunk("data", audio) + Chunk("id3 ", ID3v2Tag())));
  ASSERT_TRUE(wav.FindSilence(true, true));
  EXPECT_EQ(wav.AmountTrimBegin(), 10u);
  EXPECT_EQ(wav.AmountTrimEnd(), 7u);

  // 400000 zero bytes make 100000 frames. With only the end requested, all of them count as
  // trailing silence and the beginning stays 0.
  TWAVfile silent = Read(dir, Riff(kStereoFormat + Chunk("data", std::string(400000, '\0'))));
  ASSERT_TRUE(silent.FindSilence(false, true));
  EXPECT_EQ(silent.AmountTrimBegin(), 0u);
  EXPECT_EQ(silent.AmountTrimEnd(), 100000u);
}

// --- The tag and the INFO list written together ---

std::string InfoList(std::string_view items) { return Chunk("LIST", "INFO"s + std::string(items)); }

// The size of 14 covers the 13 characters plus their terminator.
const std::string kSoftware = "ISFT\x0e\0\0\0Lavf59.27.100\0"s;
// INAM has size 4, for "Old" and its terminator. The software item follows it.
const std::string kOldInfo = InfoList("INAM\x04\0\0\0Old\0"s + kSoftware);

// Holds what SaveTitle reads back from disk after a save, along with the file's raw bytes.
struct TWrittenWave {
  std::string Title;        // of the ID3v2 tag, "<no tag>" without one
  std::string InfoTitle;
  std::string InfoSoftware;
  std::string Bytes;
};

// The first LoadFromFile result is ignored, so an untagged file starts from an empty tag. Both the
// tag and the list get the title and are saved in one call. Both are then reloaded from the file
// to check what was actually written.
TWrittenWave SaveTitle(const std::string& path, const std::string& title) {
  TID3v2Tag tag;
  tag.LoadFromFile(path);
  tag.SetUnicodeText("TIT2", title);
  TRiffInfo info;
  EXPECT_TRUE(info.LoadFromFile(path));
  info.SetText("INAM", title);
  EXPECT_EQ(SaveID3v2AndRiffInfo(path, tag, info), id3OK);
  TWrittenWave written;
  written.Title = tag.LoadFromFile(path) == id3OK ? tag.GetUnicodeText("TIT2") : "<no tag>";
  EXPECT_TRUE(info.LoadFromFile(path));
  written.InfoTitle = info.GetText("INAM");
  written.InfoSoftware = info.GetText("ISFT");
  written.Bytes = test::ReadWholeFile(path);
  return written;
}

TEST(WAVfileTags, ANewTagAndTheInfoListAreWrittenTogether) {
  test::TTempDir dir;
  const std::string data = Chunk("data", Samples(1000));
  const std::string path = dir.WriteFile("song.wav", Riff(kStereoFormat + kOldInfo + data));
  const TWrittenWave written = SaveTitle(path, "Звезда по имени Солнце");
  EXPECT_EQ(written.Title, "Звезда по имени Солнце");
  EXPECT_EQ(written.InfoTitle, "Звезда по имени Солнце");
  EXPECT_EQ(written.InfoSoftware, "Lavf59.27.100");
  // The chunks before the new tag chunk: the list changed in its place, the audio as it was.
  const std::string chunks =
      kStereoFormat + InfoList("INAM\x2a\0\0\0Звезда по имени Солнце\0"s + kSoftware) + data;
  // Offset 12 skips the RIFF id, size and "WAVE".
  EXPECT_EQ(written.Bytes.substr(12, chunks.size()), chunks);
  EXPECT_EQ(written.Bytes.substr(12 + chunks.size(), 4), "id3 ");
  // After the id3 chunk is appended, the RIFF size field must equal the file length minus 8.
  EXPECT_EQ(bytes::U32LE(written.Bytes.data() + 4), written.Bytes.size() - 8);
}

TEST(WAVfileTags, ATagThatFitsKeepsItsChunk) {
  test::TTempDir dir;
  // The 200 bytes of padding leave room for the new title inside the existing chunk.
  const std::string tagChunk = Chunk("id3 ", ID3v2Tag() + std::string(200, '\0'));
  const std::string before = Riff(kStereoFormat + kOldInfo + Chunk("data", Samples(1000)) + tagChunk);
  const std::string path = dir.WriteFile("song.wav", before);
  const TWrittenWave written = SaveTitle(path, "New");
  EXPECT_EQ(written.Title, "New");
  EXPECT_EQ(written.InfoTitle, "New");
  EXPECT_EQ(written.Bytes.size(), before.size());  // "New" and "Old" take as many bytes
  const size_t tagStart = before.size() - tagChunk.size();
  // INAM is expected at 12 + 24 + 12 = 48: after the RIFF header, the format chunk and the LIST
  // header with "INFO".
  EXPECT_EQ(written.Bytes.substr(0, tagStart).find("INAM\x04\0\0\0New\0"s), 12 + kStereoFormat.size() + 12);
  // The id and size of the tag chunk are unchanged.
  EXPECT_EQ(written.Bytes.substr(tagStart, 8), tagChunk.substr(0, 8));
}

TEST(WAVfileTags, ATagWithNothingToWriteStaysOutOfAnUntaggedFile) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.wav", Riff(kStereoFormat + kOldInfo + Chunk("data", Samples(10))));
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3NoTag);
  TRiffInfo info;
  ASSERT_TRUE(info.LoadFromFile(path));
  info.SetText("INAM", "");
  // An empty INAM drops the item, and the empty tag adds no id3 chunk. Only the software item is
  // left in the list.
  ASSERT_EQ(SaveID3v2AndRiffInfo(path, tag, info), id3OK);
  EXPECT_EQ(test::ReadWholeFile(path), Riff(kStereoFormat + InfoList(kSoftware) + Chunk("data", Samples(10))));
}

TEST(WAVfileTags, FilesWithoutAnInfoListAreLeftAlone) {
  test::TTempDir dir;
  TID3v2Tag tag;
  tag.SetUnicodeText("TIT2", "Title");
  TRiffInfo info;
  // The list is loaded from a bare "INFO" with no items.
  ASSERT_TRUE(info.LoadFromChunkData("INFO"));
  const std::string aiff = "FORM\0\0\0\x0c" "AIFFCOMM\0\0\0\0"s;
  for (const std::string& bytes : {Riff(kStereoFormat + Chunk("data", Samples(10))), aiff}) {
    const std::string path = dir.WriteFile("song.wav", bytes);
    // A WAV without a LIST chunk and an AIFF FORM both give id3OtherError and are not modified.
    EXPECT_EQ(SaveID3v2AndRiffInfo(path, tag, info), id3OtherError);
    EXPECT_EQ(test::ReadWholeFile(path), bytes);
  }
  EXPECT_EQ(SaveID3v2AndRiffInfo(dir / "missing.wav", tag, info), id3CannotOpen);
}

// --- The corpus of real files ---

nlohmann::json LoadExpected() {
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  return nlohmann::json::parse(in);
}

// The member, or null where the tool read nothing.
nlohmann::json Field(const nlohmann::json& object, const char* key) {
  // Returns null when the object is not an object or lacks the key. A chain such as Field(Field(x,
  // a), b) therefore stays null.
  return object.is_object() && object.contains(key) ? object[key] : nlohmann::json();
}

// A missing or non-numeric expectation never matches. The tolerance is the larger of the absolute
// one and relative times |e|. For example, 1411200 bit/s with 0.01 allows 14112.
bool Near(double value, const nlohmann::json& expected, double relative, double absolute) {
  if (!expected.is_number()) return false;
  const double e = expected.get<double>();
  return std::abs(value - e) <= std::max(absolute, std::abs(e) * relative);
}

bool IsWavFileName(std::string name) {
  // Lower-casing makes ".WAV" match as well.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".wav");
}

// Files whose stream the tools see otherwise, and why. Fuzzer-made files ("/fuzz/") hold
// random headers and are only loaded, not compared.
const std::map<std::string, const char*> kAcceptedDifferences = {
    {"tinytag/adpcm_no_byterate.wav", "its header states 0 bytes per second, which is our bit rate"},
};

TEST(WAVfileCorpus, StreamPropertiesAgreeWithMutagenOrFfprobe) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const nlohmann::json expected = LoadExpected();
  int compared = 0;
  // Fuzzer files and files with accepted differences are skipped. The rest are compared property
  // by property, against either tool.
  for (const auto& [name, entry] : expected.items()) {
    if (!IsWavFileName(name) || name.find("/fuzz/") != std::string::npos || kAcceptedDifferences.contains(name))
      continue;
    SCOPED_TRACE(name);
    TWAVfile wav;
    wav.ReadFromFile((test::CorpusDir() / name).string());
    const nlohmann::json info = Field(entry["mutagen"], "info");
    const nlohmann::json streams = Field(entry["ffprobe"], "streams");
    // Only the first stream is compared.
    const nlohmann::json stream = streams.empty() ? nlohmann::json() : streams[0];
    // Files the reader rejects, or that neither tool read, are not counted.
    if (!wav.Valid() || (info.is_null() && stream.is_null())) continue;
    ++compared;
    EXPECT_TRUE(Near(wav.SampleRate(), Field(info, "sample_rate"), 0, 0) || Near(wav.SampleRate(), Field(stream, "sample_rate"), 0, 0));
    EXPECT_TRUE(Near(wav.ChannelNumber(), Field(info, "channels"), 0, 0) || Near(wav.ChannelNumber(), Field(stream, "channels"), 0, 0));
    // Bitrate is in kbit/s, so it is scaled to bit/s. The tolerance is 1% or 1000 bit/s, whichever
    // is larger. Duration likewise allows 1% or 0.1 s.
    EXPECT_TRUE(Near(wav.Bitrate() * 1000, Field(info, "bitrate"), 0.01, 1000) ||
                Near(wav.Bitrate() * 1000, Field(stream, "bit_rate"), 0.01, 1000))
        << wav.Bitrate() << " kbit/s";
    EXPECT_TRUE(Near(wav.Duration(), Field(info, "length"), 0.01, 0.1) || Near(wav.Duration(), Field(stream, "duration"), 0.01, 0.1))
        << wav.Duration() << " s";
  }
  // This guards against a corpus in which almost nothing got compared.
  EXPECT_GT(compared, 60);
}

TEST(WAVfileCorpus, EveryFileAndTruncatedCopiesLoad) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TTempDir dir;
  int valid = 0;
  // Every regular file is read, whatever its extension.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    TWAVfile wav;
    wav.ReadFromFile(entry.path().string());
    if (!wav.Valid()) continue;
    ++valid;
    EXPECT_LE(wav.HeaderSize(), wav.FileSize());
    // Cut inside the RIFF header, the format chunk, the data chunk header and the audio.
    const std::string bytes = test::ReadWholeFile(entry.path());
    // Cuts at or beyond the file's length, or at zero or below, are skipped. All cuts reuse
    // "cut.wav".
    for (const int64_t cut : {int64_t{20}, int64_t{40}, wav.HeaderSize() - 4, wav.HeaderSize() + 7}) {
      if (cut <= 0 || cut >= static_cast<int64_t>(bytes.size())) continue;
      TWAVfile part;
      part.ReadFromFile(dir.WriteFile("cut.wav", bytes.substr(0, static_cast<size_t>(cut))));
      // Even a truncated file must not report a header larger than both the cut and its own size.
      // FindSilence must succeed on any copy that reads as valid.
      EXPECT_LE(part.HeaderSize(), std::max<int64_t>(cut, part.FileSize()));
      EXPECT_TRUE(part.FindSilence(true, true) || !part.Valid());
    }
  }
  EXPECT_GT(valid, 60);
}

}  // namespace
}  // namespace bd

/*
 * Tests TMpegAudio by building MP3 files from small builders (frames, Xing and VBRI payloads,
 * ID3v2 and ID3v1 tags), writing them to a temporary file and checking what ReadFromFile reports.
 * Read wraps each load and expects it to succeed. The synthetic tests cover constant and variable
 * bit rates, encoder marks near the end, how the first frame is found, other versions and layers,
 * empty streams and how much of a long file is read. The corpus tests compare real files with the
 * values stored in EXPECTED.json and load truncated copies of every file found.
 */
#include "formats/MpegAudio.h"

#include "base/Bytes.h"
#include "TestSupport.h"

#include <cctype>
#include <cmath>
#include <map>
#include <vector>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

// One frame: the 4 header bytes, then `payload` at the start of a zero-filled body.
std::string Frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t length, std::string_view payload = {}) {
  // The string starts zero-filled, so a frame given no payload has a silent body. length must be
  // at least 4 because length - 4 is unsigned.
  std::string frame(length, '\0');
  frame[0] = '\xFF';
  frame[1] = static_cast<char>(b1);
  frame[2] = static_cast<char>(b2);
  frame[3] = static_cast<char>(b3);
  // copy writes at most length - 4 bytes, so a payload longer than the body is cut off. A shorter
  // payload leaves the rest of the body zero.
  payload.copy(frame.data() + 4, length - 4);
  return frame;
}

// MPEG 1 Layer III, 44100 Hz, no CRC: 128 kbit/s frames are 417 bytes, 64 kbit/s 208.
constexpr uint8_t kMpeg1Layer3 = 0xFB;
// With 144 * bit rate / sample rate, 144 * 128000 / 44100 = 417.96 truncates to 417, and 144 *
// 64000 / 44100 = 208.97 truncates to 208.
constexpr uint8_t k128k = 0x90;
constexpr uint8_t k64k = 0x50;
constexpr uint8_t kJointStereo = 0x40;
constexpr uint8_t kMono = 0xC0;

// The frames are laid end to end, so count frames take count * 417 bytes; 100 frames give the
// 41700 checked in the first test.
std::string Frames128(int count) {
  std::string frames;
  for (int i = 0; i < count; ++i) frames += Frame(kMpeg1Layer3, k128k, kJointStereo, 417);
  return frames;
}

// A Xing header as it stands 32 bytes into a stereo MPEG 1 frame (after the side info).
std::string XingPayload(std::string_view id, uint32_t frames, uint32_t bytes, std::string_view vendor) {
  // The 32 leading zero bytes fill the side info, so the id lands at offset 36 of the frame. The
  // frame count and byte count follow the flags word, both big-endian.
  std::string payload(32, '\0');
  payload += id;
  bytes::AppendU32BE(payload, 0x0F);
  bytes::AppendU32BE(payload, frames);
  bytes::AppendU32BE(payload, bytes);
  payload.append(100, '\0');  // table of contents
  payload.append("\0\0\0\x37", 4);  // quality
  payload += vendor;
  return payload;
}

// Unlike Xing, the byte count comes before the frame count here.
std::string VbriPayload(uint32_t frames, uint32_t bytes) {
  std::string payload(32, '\0');
  payload += "VBRI";
  payload.append("\0\x01\0\0\0\x4B", 6);  // version, delay, quality
  bytes::AppendU32BE(payload, bytes);
  bytes::AppendU32BE(payload, frames);
  return payload;
}

// An ID3v2.3 tag with one title frame, `padding` zero bytes included in its size.
std::string ID3v2Tag(uint8_t major = 3, size_t padding = 0) {
  // A frame size of 6 covers the encoding byte plus "Title". The two zero bytes before them are
  // the frame flags, so the frame is 18 bytes in all.
  std::string frame = "TIT2";
  bytes::AppendU32BE(frame, 6);
  frame += std::string("\0\0\0Title", 8);
  // The size counts everything after the 10-byte tag header, padding included.
  const size_t size = frame.size() + padding;
  // The major version is followed by a zero revision byte and a zero flags byte.
  std::string tag = std::string("ID3") + static_cast<char>(major) + std::string(2, '\0');
  // Syncsafe size: seven bits per byte, high bit clear. With padding 100, the size 118 is written
  // as 0, 0, 0, 0x76, making the whole tag 128 bytes.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + frame + std::string(padding, '\0');
}

std::string ID3v1Tag() {
  // An ID3v1 tag is a fixed 128 bytes: "TAG", then the title field zero-padded.
  std::string tag(128, '\0');
  tag.replace(0, 8, "TAGTitle");
  return tag;
}

// A failed load is reported but does not stop the test; the default object is returned. Each call
// writes song.mp3 again in the given directory.
TMpegAudio Read(const test::TTempDir& dir, const std::string& bytes) {
  TMpegAudio mpeg;
  EXPECT_TRUE(mpeg.ReadFromFile(dir.WriteFile("song.mp3", bytes)));
  return mpeg;
}

TEST(MpegAudio, ConstantBitRateStreamBetweenTags) {
  test::TTempDir dir;
  const std::string id3v2 = ID3v2Tag(3, 100);
  TMpegAudio mpeg = Read(dir, id3v2 + Frames128(100) + ID3v1Tag());
  ASSERT_TRUE(mpeg.Frame().Found);
  EXPECT_EQ(mpeg.Version(), "MPEG 1");
  EXPECT_EQ(mpeg.Layer(), "Layer III");
  EXPECT_EQ(mpeg.ChannelMode(), "Joint Stereo");
  EXPECT_EQ(mpeg.Emphasis(), "None");
  EXPECT_EQ(mpeg.BitRate(), 128);
  EXPECT_EQ(mpeg.SampleRate(), 44100u);
  // The stream starts right after the 128-byte ID3v2 tag.
  EXPECT_EQ(mpeg.MPEGStart(), static_cast<int64_t>(id3v2.size()));
  // The trailing ID3v1 tag is not counted as audio.
  EXPECT_EQ(mpeg.MPEGEnd(), static_cast<int64_t>(id3v2.size() + 41700));
  EXPECT_EQ(mpeg.Frames(), 100);
  // 41700 * 8 / 128000 = 2.60625 s.
  EXPECT_DOUBLE_EQ(mpeg.Duration(), 41700 * 8 / 128000.0);
  // 100 frames of 1152 samples each.
  EXPECT_EQ(mpeg.Samples(), 115200);
  EXPECT_TRUE(mpeg.Valid());
  EXPECT_FALSE(mpeg.VBR().Found);
  // Ratio is the file length as a percentage of 115200 * 4 + 44 bytes.
  EXPECT_DOUBLE_EQ(mpeg.Ratio(), mpeg.FileLength() / (115200.0 * 4 + 44) * 100);
  // With neither a VBR header nor an encoder mark, the encoder reported is "FhG".
  EXPECT_EQ(mpeg.Encoder(), "FhG");
  EXPECT_EQ(mpeg.ID3v1().Title(), "Title");
  EXPECT_EQ(mpeg.ID3v2().GetUnicodeText("TIT2"), "Title");
}

TEST(MpegAudio, VariableBitRateHeadersGiveFramesAndAverageBitRate) {
  struct Case {
    const char* name;
    std::string firstFrame;
    const char* id;
    double duration;
    int bitRate;
    const char* encoder;
  };
  // The bit rate is the header's byte count over the header's duration. 313000 * 8 / (1000 * 1152
  // / 44100 = 26.12 s) = 95.9, which gives 96; 208500 and 834000 bytes over their durations give
  // about 127.7, which rounds to 128. The vendor "LAME3.99" is shown as "LAME 3.99"; an empty
  // vendor leaves "Xing", and VBRI gives "FhG".
  const Case cases[] = {
      {"Xing from LAME", Frame(kMpeg1Layer3, k128k, kJointStereo, 417, XingPayload("Xing", 1000, 313000, "LAME3.99")),
       "Xing", 1000 * 1152 / 44100.0, 96, "LAME 3.99"},
      {"Xing of another encoder", Frame(kMpeg1Layer3, k128k, kJointStereo, 417, XingPayload("Xing", 500, 208500, "")),
       "Xing", 500 * 1152 / 44100.0, 128, "Xing"},
      {"VBRI", Frame(kMpeg1Layer3, k128k, kJointStereo, 417, VbriPayload(2000, 834000)), "VBRI",
       2000 * 1152 / 44100.0, 128, "FhG"},
      // No frame count: the duration falls back to the bytes at the first frame's bit rate.
      {"Xing without frames", Frame(kMpeg1Layer3, k128k, kJointStereo, 417, XingPayload("Xing", 0, 0, "")), "Xing",
       11 * 417 * 8 / 128000.0, 128, "Xing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    // The header rides in the first frame, followed by 10 plain frames; the last case's 11 * 417
    // bytes count that frame too.
    const TMpegAudio mpeg = Read(dir, c.firstFrame + Frames128(10));
    EXPECT_TRUE(mpeg.VBR().Found);
    EXPECT_EQ(mpeg.VBR().ID, c.id);
    EXPECT_NEAR(mpeg.Duration(), c.duration, 1e-9);
    EXPECT_EQ(mpeg.BitRate(), c.bitRate);
    EXPECT_EQ(mpeg.Encoder(), c.encoder);
  }
}

// Without a VBR header the encoder is told by the last mark within five frames of the
// stream's end: "LAME" with its version or "GOGO", wherever the bytes before them go.
TEST(MpegAudio, TheLastEncoderMarkNearTheEndTellsTheEncoder) {
  struct TMark {
    size_t BeforeEnd;  // bytes between the mark's start and the last eight of the file
    std::string_view Text;
  };
  struct Case {
    const char* name;
    std::vector<TMark> marks;
    const char* encoder;
  };
  // Five 128 kbit/s frames make 2085 bytes.
  constexpr size_t kWindow = 5 * 417;
  // "After" means nearer the end, that is, a smaller BeforeEnd. "xxxxLAME" at BeforeEnd 0 leaves
  // "LAME" in the last four bytes with no room for a version, so it is not taken as a mark. A
  // broken "LAMB" nearer the end does not hide the whole mark farther back.
  const Case cases[] = {
      {"at the very end", {{0, "LAME3.99"}}, "LAME 3.99"},
      {"at the window's far edge", {{kWindow, "LAME3.98"}}, "LAME 3.98"},
      {"just outside the window", {{kWindow + 1, "LAME3.98"}}, "FhG"},
      {"in the last eight bytes", {{0, "xxxxLAME"}}, "FhG"},
      {"GOGO after LAME", {{500, "LAME3.99"}, {100, "GOGO"}}, "GoGo"},
      {"LAME after GOGO", {{500, "GOGO"}, {100, "LAME3.97"}}, "LAME 3.97"},
      {"after a run of its first letter", {{300, "LLLLLAME3.96"}}, "LAME 3.96"},
      {"a broken mark nearer the end than a whole one", {{200, "LAMB"}, {900, "LAME3.95"}}, "LAME 3.95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Frames128(20);
    // Frames128(20) is 8340 bytes, so BeforeEnd 0 writes the mark at 8332, over the last eight
    // bytes.
    for (const TMark& mark : c.marks) bytes.replace(bytes.size() - 8 - mark.BeforeEnd, mark.Text.size(), mark.Text);
    test::TTempDir dir;
    EXPECT_EQ(Read(dir, bytes).Encoder(), c.encoder);
  }
}

TEST(MpegAudio, AnInfoFrameLeavesTheStreamToTheFramesAfterIt) {
  // ffmpeg writes the "Info" frame of a 128 kbit/s file at 64 kbit/s.
  test::TTempDir dir;
  std::string info = Frame(kMpeg1Layer3, k64k, kJointStereo, 208, XingPayload("Info", 20, 8548, ""));
  // The stream starts after the 208-byte Info frame; the bit rate and frame count come from the 20
  // frames after it, giving a duration of 20 * 417 * 8 / 128000 = 0.52125 s.
  const TMpegAudio mpeg = Read(dir, info + Frames128(20));
  EXPECT_FALSE(mpeg.VBR().Found);
  EXPECT_EQ(mpeg.BitRate(), 128);
  EXPECT_EQ(mpeg.MPEGStart(), 208);
  EXPECT_EQ(mpeg.Frames(), 20);
  EXPECT_DOUBLE_EQ(mpeg.Duration(), 20 * 417 * 8 / 128000.0);
}

TEST(MpegAudio, TheFirstFrameIsTheFirstOneFollowedByAnother) {
  // This header claims a 417-byte frame, but the bytes 417 on are junk, so it has no follower and
  // must be passed over.
  const std::string lone = Frame(kMpeg1Layer3, k128k, kJointStereo, 100);  // no header 417 bytes on
  struct Case {
    const char* name;
    std::string before;
  };
  const Case cases[] = {
      {"right after the tag", ""},
      {"a lone header in junk", "junk" + lone + "more junk"},
      {"far into the first block", std::string(2500, '\x11')},
      {"past several blocks", std::string(9000, '\x22')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    // The default tag is 10 + 18 = 28 bytes.
    const std::string id3v2 = ID3v2Tag();
    const TMpegAudio mpeg = Read(dir, id3v2 + c.before + Frames128(3));
    ASSERT_TRUE(mpeg.Frame().Found);
    EXPECT_EQ(mpeg.MPEGStart(), static_cast<int64_t>(id3v2.size() + c.before.size()));
    EXPECT_EQ(mpeg.Frame().Size, 417);
  }
}

TEST(MpegAudio, OtherVersionsLayersAndModes) {
  struct Case {
    const char* name;
    std::string frames;
    const char* version;
    const char* layer;
    const char* mode;
    uint32_t sampleRate;
    int bitRate;
    double duration;
  };
  // MPEG 2 Layer III mono, 22050 Hz, 64 kbit/s: 72 * 64000 / 22050 = 208 bytes.
  std::string mpeg2;
  for (int i = 0; i < 10; ++i) mpeg2 += Frame(0xF3, 0x80, kMono, 208);
  // MPEG 2.5 Layer III stereo, 8000 Hz, 8 kbit/s: 72 bytes.
  std::string mpeg25;
  for (int i = 0; i < 10; ++i) mpeg25 += Frame(0xE3, 0x18, 0x00, 72);
  // MPEG 1 Layer II dual channel, 48000 Hz, 192 kbit/s: 144 * 192000 / 48000 = 576 bytes.
  std::string layer2;
  for (int i = 0; i < 10; ++i) layer2 += Frame(0xFD, 0xA4, 0x80, 576);
  // Durations: 2080 * 8 / 64000 = 0.26 s, 720 * 8 / 8000 = 0.72 s, 5760 * 8 / 192000 = 0.24 s.
  const Case cases[] = {
      {"MPEG 2", mpeg2, "MPEG 2", "Layer III", "Mono", 22050, 64, 2080 * 8 / 64000.0},
      {"MPEG 2.5", mpeg25, "MPEG 2.5", "Layer III", "Stereo", 8000, 8, 720 * 8 / 8000.0},
      {"Layer II", layer2, "MPEG 1", "Layer II", "Dual Channel", 48000, 192, 5760 * 8 / 192000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    const TMpegAudio mpeg = Read(dir, c.frames);
    EXPECT_EQ(mpeg.Version(), c.version);
    EXPECT_EQ(mpeg.Layer(), c.layer);
    EXPECT_EQ(mpeg.ChannelMode(), c.mode);
    EXPECT_EQ(mpeg.SampleRate(), c.sampleRate);
    EXPECT_EQ(mpeg.BitRate(), c.bitRate);
    EXPECT_DOUBLE_EQ(mpeg.Duration(), c.duration);
    EXPECT_EQ(mpeg.Frames(), 10);
  }
}

TEST(MpegAudio, WithoutFramesTheStreamIsEmptyButTheTagsStay) {
  test::TTempDir dir;
  // No audio, 5000 bytes of 0xFF with no valid header, and a single frame with no second one after
  // it to confirm it. All three overwrite the same file in one directory.
  for (const std::string& audio : {std::string(), std::string(5000, '\xFF'), Frames128(1)}) {
    TMpegAudio mpeg = Read(dir, ID3v2Tag() + audio + ID3v1Tag());
    EXPECT_FALSE(mpeg.Frame().Found);
    EXPECT_EQ(mpeg.Version(), "MPEG ?");
    EXPECT_EQ(mpeg.Layer(), "Layer ?");
    EXPECT_EQ(mpeg.ChannelMode(), "Unknown");
    EXPECT_EQ(mpeg.Emphasis(), "Unknown");
    EXPECT_EQ(mpeg.Encoder(), "Unknown");
    EXPECT_EQ(mpeg.BitRate(), 0);
    EXPECT_EQ(mpeg.Duration(), 0);
    EXPECT_FALSE(mpeg.Valid());
    EXPECT_EQ(mpeg.Ratio(), 0);
    EXPECT_TRUE(mpeg.ID3v1().Exists());
    EXPECT_EQ(mpeg.ID3v2().GetUnicodeText("TIT2"), "Title");
  }
  TMpegAudio mpeg;
  // A file that does not exist makes ReadFromFile return false.
  EXPECT_FALSE(mpeg.ReadFromFile(dir / "missing.mp3"));
}

TEST(MpegAudio, AnUnsupportedID3v2VersionLeavesTheStreamEmpty) {
  test::TTempDir dir;
  // Even with good frames after it, a tag of major version 5 leaves no frame found.
  const TMpegAudio mpeg = Read(dir, ID3v2Tag(5) + Frames128(10));
  EXPECT_FALSE(mpeg.Frame().Found);
  EXPECT_EQ(mpeg.Duration(), 0);
}

// Bytes this process has read from files so far.
int64_t BytesReadByProcess() {
  // Linux only. rchar counts bytes passed through read calls, including those served from the page
  // cache, so it measures reads whether or not the disk is touched.
  std::ifstream io("/proc/self/io");
  // The file holds "key: value" pairs, so keys and values are read in turn.
  for (std::string key; io >> key;) {
    int64_t value = 0;
    io >> value;
    if (key == "rchar:") return value;
  }
  // -1 when the counter is unavailable; the test's ASSERT_GE then fails.
  return -1;
}

TEST(MpegAudio, OnlyBlocksAtTheStartAndTheEndAreRead) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("long.mp3", ID3v2Tag() + Frames128(10));
  // Grows the file to 256 MiB; everything after the frames reads as zeros.
  std::filesystem::resize_file(path, 256 << 20);  // a sparse stand-in for a long song
  TMpegAudio mpeg;
  // The counter is taken just around ReadFromFile, so writing the file does not count.
  const int64_t before = BytesReadByProcess();
  ASSERT_TRUE(mpeg.ReadFromFile(path));
  const int64_t read = BytesReadByProcess() - before;
  ASSERT_GE(before, 0);
  EXPECT_TRUE(mpeg.Frame().Found);
  // Reading under 1 MiB of a 256 MiB file shows the middle was skipped.
  EXPECT_LT(read, 1 << 20);
}

// --- The corpus of real files ---

nlohmann::json LoadExpected() {
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  // nlohmann::json::parse throws if the file is missing or malformed.
  return nlohmann::json::parse(in);
}

bool IsMpegFileName(std::string name) {
  // The name is taken by value and lower-cased, so extensions match in any case.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".mp3") || name.ends_with(".mp2") || name.ends_with(".mp1");
}

// Files whose stream the tools see otherwise, and why.
const std::map<std::string, const char*> kAcceptedDifferences = {
    {"mutagen/bad-xing.mp3", "its Xing header counts 0 frames: the duration comes from the bytes"},
    {"tinytag/mpeg1_44khz.mp3", "holds only an Info frame and no audio frame after it"},
    {"music-metadata/bug-unkown encoding.mp3", "ends inside its first frame"},
    {"music-metadata/mp3/pr-544-id3v24.mp3", "the tools count the ID3v1 tag as audio, 0.128 s at 8 kbit/s"},
    // Five to thirty frames: the tools leave the header frame out of the average bit rate.
    {"tinytag/mpeg25_id3v1.mp3", "5 frames"},
    {"tinytag/mpeg25_id3v2.mp3", "5 frames"},
    {"tinytag/mpeg2_id3v1.mp3", "7 frames"},
    {"mutagen/audacious-trailing-id32-apev2.mp3", "30 frames"},
};

bool Near(double value, const nlohmann::json& expected, double relative, double absolute) {
  if (!expected.is_number()) return false;
  const double e = expected.get<double>();
  // The tolerance is the larger of the absolute and the relative bound. For 128000 with 0.01, 1280
  // beats 1000. A non-number, such as a missing ffprobe value, always fails, so the other
  // comparison decides.
  return std::abs(value - e) <= std::max(absolute, std::abs(e) * relative);
}

TEST(MpegAudioCorpus, StreamPropertiesAgreeWithMutagenOrFfprobe) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const nlohmann::json expected = LoadExpected();
  int compared = 0;
  for (const auto& [name, entry] : expected.items()) {
    const auto& mutagen = entry["mutagen"];
    // Only .mp1, .mp2 and .mp3 files that mutagen reports as MP3 are compared.
    if (!IsMpegFileName(name) || mutagen.is_null() || mutagen["kind"] != "MP3") continue;
    SCOPED_TRACE(name);
    TMpegAudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile((test::CorpusDir() / name).string()));
    // Files listed as differing must still load, but their values are not checked.
    if (kAcceptedDifferences.contains(name)) continue;
    ++compared;
    const auto& info = mutagen["info"];
    // A null json when the file has no ffprobe entry.
    const auto& stream = entry["ffprobe"].is_null() ? nlohmann::json() : entry["ffprobe"]["streams"][0];
    EXPECT_EQ(mpeg.SampleRate(), info["sample_rate"].get<uint32_t>());
    // Every mode other than Mono counts as two channels.
    EXPECT_EQ(mpeg.ChannelMode() == "Mono" ? 1 : 2, info["channels"].get<int>());
    EXPECT_TRUE(Near(mpeg.BitRate() * 1000, info["bitrate"], 0.01, 1000) ||
                Near(mpeg.BitRate() * 1000, stream["bit_rate"], 0.01, 1000))
        << mpeg.BitRate() << " kbit/s";
    // Excerpts cut from long songs keep headers that state the whole song's length; our
    // duration is that of the bytes present.
    const double length = info["length"];
    const double audioBytes = static_cast<double>(mpeg.MPEGEnd() - mpeg.MPEGStart());
    // The duration check is skipped when the stated length, at our bit rate, would need over twice
    // the audio bytes present. For example, 200 s at 128 kbit/s is 3.2 MB, against a 1 MB stream.
    if (length * mpeg.BitRate() * 1000 / 8 > 2 * audioBytes) continue;
    EXPECT_TRUE(Near(mpeg.Duration(), info["length"], 0.01, 0.1) || Near(mpeg.Duration(), stream["duration"], 0.01, 0.1))
        << mpeg.Duration() << " s";
  }
  // Guards against the filters quietly dropping most of the corpus.
  EXPECT_GT(compared, 400);
}

void ExpectConsistent(const TMpegAudio& mpeg) {
  // Positions mean nothing without a frame, so only found streams are checked.
  if (!mpeg.Frame().Found) return;
  EXPECT_LE(mpeg.MPEGStart(), mpeg.MPEGEnd());
  EXPECT_LE(mpeg.MPEGEnd(), mpeg.FileLength());
  EXPECT_GT(mpeg.Frame().Size, 0);
}

TEST(MpegAudioCorpus, EveryFileAndTruncatedCopiesLoad) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TTempDir dir;
  int found = 0;
  // Every regular file must load, MPEG or not; only MPEG files with a frame are cut and counted.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    TMpegAudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(entry.path().string()));
    ExpectConsistent(mpeg);
    if (!mpeg.Frame().Found || !IsMpegFileName(entry.path().string())) continue;
    ++found;
    // Cut inside the first frame, its VBR header and the middle of the audio.
    const std::string bytes = test::ReadWholeFile(entry.path());
    const int64_t start = mpeg.MPEGStart();
    // Two bytes into the header, 40 bytes in (past the offset where a Xing id sits), half-way
    // through the first frame, and half the file.
    for (const int64_t cut : {start + 2, start + 40, start + mpeg.Frame().Size / 2, mpeg.FileLength() / 2}) {
      // Cuts outside the file, as in a tiny file, are skipped.
      if (cut <= 0 || cut >= static_cast<int64_t>(bytes.size())) continue;
      TMpegAudio part;
      ASSERT_TRUE(part.ReadFromFile(dir.WriteFile("cut.mp3", bytes.substr(0, static_cast<size_t>(cut)))));
      ExpectConsistent(part);
    }
  }
  EXPECT_GT(found, 400);
}

}  // namespace
}  // namespace bd

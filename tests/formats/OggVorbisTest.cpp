/*
 * Tests for reading and saving Vorbis and Opus comments in Ogg files. Each test builds a file from
 * the fixture helpers and writes it to a temporary directory. It then loads the file with
 * TOggVorbis, for stream properties, or with TOpusTag, for the comments alone. Saves are checked
 * for where they happen: in place when the comment header keeps its size, otherwise by a rewrite
 * whose pages must stay consistent, with any prefix, trailer and file mode kept. The last tests
 * compare loads of a real-file corpus with the values recorded from mutagen, and with truncated
 * copies of those files.
 */
#include "formats/OggVorbisAndOpusTagLibrary.h"

#include "TestSupport.h"
#include "VorbisFixtures.h"
#include "base/Base64.h"
#include "base/Bytes.h"
#include "base/SafeFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>

namespace bd {
namespace {

using test::CommentList;
using test::FakeAudio;

using test::kSerial;
using test::OpusFile;
using test::OpusHead;
using test::OpusTags;
using test::SetupPacket;
using test::TOggFile;
using test::VorbisComments;
using test::VorbisFile;
using test::VorbisIdentification;

// Flattens the frames into "Name=text;" in order, so one comparison shows the order, the case of
// each name and any empty values. A cover-art frame gives empty text here.
std::string ValuesOf(const TOpusTag& tag) {
  std::string out;
  for (const TOpusTagFrame& frame : tag.Frames) out += frame.Name + "=" + GetAsText(frame) + ";";
  return out;
}

// Builds a METADATA_BLOCK_PICTURE comment: a picture block of type 3 with a PNG MIME type,
// base64-encoded.
std::string PictureComment(const std::string& picture) {
  TCoverArtInfo info;
  info.PictureType = 3;
  info.MIMEType = "image/png";
  return "METADATA_BLOCK_PICTURE=" + base64::Encode(BuildPictureBlock(info, picture));
}

// Encoding pads to a multiple of four characters. Decoding skips CR LF and accepts missing
// padding: "Zm9vYg" has six characters and yields the four bytes "foob".
TEST(Base64, EncodesWithPaddingAndDecodesLeniently) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64::Encode(c.bytes), c.text);
    EXPECT_EQ(base64::Decode(c.text), c.bytes);
  }
  EXPECT_EQ(base64::Decode("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(base64::Decode("Zm9vYg"), "foob");
}

// On load, names become upper case ("title" to TITLE, "Artist" to ARTIST). A value splits at its
// first '=', so "a=b" survives whole. The comment with no '=' is dropped, so the picture lands at
// index 3.
TEST(OggVorbisTag, ReadsCommentsAndStreamProperties) {
  test::TTempDir dir;
  const TOggFile file =
      VorbisFile({"title=Песня", "Artist=a=b", "no equals sign", "ARTIST=second", PictureComment("png bytes")});
  const std::string path = dir.WriteFile("song.ogg", file.Bytes());
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadFromFile(path));
  const TOpusTag& tag = ogg.OpusTag();
  EXPECT_EQ(tag.Format, ofVorbis);
  EXPECT_EQ(tag.FileName, path);
  EXPECT_EQ(ValuesOf(tag), "TITLE=Песня;ARTIST=a=b;ARTIST=second;METADATA_BLOCK_PICTURE=;");
  EXPECT_EQ(tag.Frames[3].Format, otffCoverArt);
  EXPECT_EQ(tag.FrameTypeCount("artist"), 2);
  // FrameExists matches names without regard to case and returns the frame's index, not a boolean.
  EXPECT_EQ(tag.FrameExists("Metadata_Block_Picture"), 3);
  EXPECT_EQ(tag.VendorString, "Xiph.Org libVorbis I 20200704 (Reducing Environment)");

  EXPECT_EQ(ogg.FileSize(), static_cast<int64_t>(file.Bytes().size()));
  EXPECT_EQ(ogg.ChannelModeID(), 2);
  EXPECT_EQ(ogg.ChannelMode(), "Stereo");
  EXPECT_EQ(ogg.SampleRate(), 44100);
  EXPECT_EQ(ogg.BitRateNominal(), 128);
  EXPECT_DOUBLE_EQ(ogg.Duration(), 10.0);
  // The actual bit rate is file bytes per second divided by 125, which gives kbit/s: for example,
  // 16000 bytes over 10 s gives 1600 / 125 = 12.8, rounded to 13.
  EXPECT_EQ(ogg.BitRate(), static_cast<uint16_t>(std::nearbyint(file.Bytes().size() / 10.0 / 125)));
  EXPECT_EQ(ogg.Vendor(), tag.VendorString);

  TMemoryStream picture;
  TOpusVorbisCoverArtInfo info;
  // The picture comment is decoded from base64 and its block parsed: the picture bytes go to the
  // stream and the type goes to info.
  ASSERT_TRUE(tag.GetCoverArtFromFrame(3, picture, info));
  EXPECT_EQ(picture.Bytes(), "png bytes");
  EXPECT_EQ(info.PictureType, 3u);
}

// The granule positions of Opus count 48 kHz samples, the pre-skip (312) included.
TEST(OggVorbisTag, OpusFilesHaveCommentsAndStreamProperties) {
  test::TTempDir dir;
  const TOggFile file = OpusFile({"TITLE=opus"});
  const std::string path = dir.WriteFile("song.opus", file.Bytes());
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadFromFile(path));
  EXPECT_EQ(ogg.OpusTag().Format, ofOpus);
  EXPECT_EQ(ogg.OpusTag().ReadFrameByNameAsText("title"), "opus");
  EXPECT_EQ(ogg.SampleRate(), 48000);
  EXPECT_EQ(ogg.ChannelModeID(), 2);
  EXPECT_EQ(ogg.ChannelMode(), "Stereo");
  // The last granule position is 96000, so the duration is (96000 - 312) / 48000, about 1.9935 s.
  EXPECT_DOUBLE_EQ(ogg.Duration(), (96000 - 312) / 48000.0);
  // Opus carries no nominal bit rate, so 0 is expected.
  EXPECT_EQ(ogg.BitRateNominal(), 0);
  EXPECT_EQ(ogg.BitRate(), static_cast<uint16_t>(std::nearbyint(file.Bytes().size() / ogg.Duration() / 125)));
  EXPECT_EQ(ogg.Vendor(), "libopus 1.3");

  // A stream shorter than its pre-skip has no length; a cut OpusHead is no Opus stream.
  TOggFile tiny = OpusFile({});
  // Replaces the audio with a single short page whose stream ends before the 312-sample pre-skip.
  // The duration must then be 0, and the bit rate 0 rather than a division by zero.
  tiny.audio = test::OggPages({FakeAudio(50, 1)}, kSerial, 2, 200);
  ASSERT_TRUE(ogg.LoadFromFile(dir.WriteFile("tiny.opus", tiny.Bytes())));
  EXPECT_EQ(ogg.Duration(), 0);
  EXPECT_EQ(ogg.BitRate(), 0);
  // The OpusHead is cut to 15 bytes, and the original audio follows it.
  const std::string cutHead = test::OggPages({OpusHead().substr(0, 15), OpusTags({})}, kSerial) + file.audio;
  EXPECT_FALSE(ogg.LoadFromFile(dir.WriteFile("cut.opus", cutHead)));
  // The comments still load, but the stream is refused. Sample rate and duration are reset to 0
  // instead of keeping the values from the previous load of this same object.
  EXPECT_TRUE(ogg.OpusTag().Loaded);
  EXPECT_EQ(ogg.SampleRate(), 0);
  EXPECT_EQ(ogg.Duration(), 0);
}

// Each case gives the expected load result. The ID3v2 prefixes are skipped by their sizes: the
// syncsafe size 5 covers "12345", and the v2.4 footer flag (0x10) adds the 10-byte "3DI" footer.
TEST(OggVorbisTag, LoadResultsOfUnusualFiles) {
  test::TTempDir dir;
  const std::string vorbis = VorbisFile({"TITLE=t"}).Bytes();
  const std::string headerOnly = test::OggPages({VorbisIdentification(1, 8000, 0)}, kSerial);
  const struct {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      {"not Ogg", "fLaC and more", opusFailed},
      {"first page only", headerOnly, opusFailed},
      {"comment packet cut short", vorbis.substr(0, headerOnly.size() + 100), opusFailed},
      {"second packet not comments", headerOnly + test::OggPages({SetupPacket(100)}, kSerial, 1), opusFailed},
      {"ID3v2 tag in front", "ID3\x03" + std::string(5, '\0') + "\x05" + "12345" + vorbis, opusOK},
      {"ID3v2.4 tag with a footer in front",
       std::string("ID3\x04\0\x10\0\0\0\x05", 10) + "12345" + std::string("3DI\x04\0\x10\0\0\0\x05", 10) + vorbis, opusOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.WriteFile("song.ogg", c.bytes);
    TOpusTag tag;
    EXPECT_EQ(tag.LoadFromFile(path), c.result);
    EXPECT_EQ(tag.Loaded, c.result == opusOK);
    // After a failed load there is no comment header to write. SaveToFile must report that and
    // leave the bytes untouched.
    if (c.result != opusOK) {
      EXPECT_EQ(tag.SaveToFile(path), opusNoCommentHeader);
      EXPECT_EQ(test::ReadWholeFile(path), c.bytes);
    }
  }
  TOpusTag tag;
  // For a missing file, both load and save report opusCannotOpen, and the save must not create the
  // file.
  EXPECT_EQ(tag.LoadFromFile(dir / "missing.ogg"), opusCannotOpen);
  EXPECT_EQ(tag.SaveToFile(dir / "missing.ogg"), opusCannotOpen);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ogg"));
}

// SetTextFrameText changes only the first frame whose name matches in any case, so "Title" keeps
// "two". For a name not present, "genre", it appends a frame even with empty text.
TEST(OggVorbisTag, FramesFollowTheFirstMatch) {
  TOpusTag tag;
  tag.AddTextFrame("TITLE", "one");
  tag.AddTextFrame("PADDING", "x");
  tag.AddTextFrame("Title", "two");
  tag.SetTextFrameText("title", "");
  EXPECT_EQ(ValuesOf(tag), "TITLE=;PADDING=x;Title=two;");
  tag.SetTextFrameText("genre", "");
  EXPECT_EQ(tag.Count(), 4);
  // Each frame costs a 4-byte length plus "NAME=value": TITLE= is 6, PADDING=x is 9, Title=two is
  // 9 and GENRE= is 6, for a total of 46.
  EXPECT_EQ(tag.CalculateTotalFramesSize(), (4 + 6) + (4 + 9) + (4 + 9) + (4 + 6));
  tag.Format = ofOpus;
  // For Opus, the size with true exceeds the size with false by exactly the PADDING frame's 4 + 9
  // bytes.
  EXPECT_EQ(tag.CalculateTagSize(true) - tag.CalculateTagSize(false), 4 + 9);
  // Drops TITLE= and GENRE= and renumbers Index, so the frame "Title" moves to index 1.
  tag.RemoveEmptyFrames();
  EXPECT_EQ(ValuesOf(tag), "PADDING=x;Title=two;");
  EXPECT_EQ(tag.Frames[1].Index, 1);
  EXPECT_TRUE(tag.DeleteFrameByName("padding"));
  // After PADDING is deleted, only one frame is left, so index 1 is out of range, and "TITLE"
  // finds "Title" at index 0.
  EXPECT_FALSE(tag.DeleteFrame(1));
  EXPECT_EQ(tag.FrameExists("TITLE"), 0);
}

TEST(OggVorbisTag, CoverArtFramesRoundTrip) {
  TOpusTag tag;
  TOpusVorbisCoverArtInfo info;
  info.PictureType = 0;
  info.MIMEType = "Image/JPEG";
  info.Description = "Обложка";
  TMemoryStream picture(std::string("\xFF\xD8picture", 9));
  ASSERT_TRUE(tag.AddCoverArtFrame(picture, info));
  // Adding a cover reads the source stream but leaves it rewound to 0.
  EXPECT_EQ(picture.Position(), 0);
  tag.AddFrame("metadata_block_picture");
  // Fails both for frame 1, added by name with no content, and for index 5, past the end.
  EXPECT_FALSE(tag.SetCoverArtFrame(1, picture, info));
  EXPECT_FALSE(tag.SetCoverArtFrame(5, picture, info));

  // The stream already holds "prefix:". The picture is appended after it, and the position ends at
  // 0.
  TMemoryStream read("prefix:");
  TOpusVorbisCoverArtInfo readInfo;
  ASSERT_TRUE(tag.GetCoverArtFromFrame(0, read, readInfo));
  EXPECT_EQ(read.Bytes(), std::string("prefix:\xFF\xD8picture", 16));
  EXPECT_EQ(read.Position(), 0);
  // The MIME type reads back in lower case, while the description keeps its non-ASCII text.
  EXPECT_EQ(readInfo.MIMEType, "image/jpeg");
  EXPECT_EQ(readInfo.Description, "Обложка");
  EXPECT_EQ(readInfo.SizeOfPictureData, 9u);
  EXPECT_FALSE(tag.GetCoverArtInfo(1, readInfo));
  EXPECT_EQ(tag.Frames[0].Format, otffCoverArt);
  // A picture block begins with the 32-bit big-endian picture type, so type 0 gives four zero
  // bytes.
  EXPECT_EQ(base64::Decode(tag.Frames[0].Stream).substr(0, 4), std::string("\0\0\0\0", 4));
}

// The packets of a saved file, its pages checked on the way.
std::vector<std::string> CheckedPackets(const std::string& file, size_t offset = 0) {
  const auto pages = test::SplitPages(file, offset);
  EXPECT_TRUE(test::PagesAreConsistent(pages));
  // The count starts at the offset of the bytes before the first page. The sum must equal the file
  // size, so no bytes are lost and no stray bytes are left at the end.
  size_t size = offset;
  for (const auto& page : pages) size += page.bytes.size();
  EXPECT_EQ(size, file.size());
  return test::Packets(pages);
}

// A smaller comment header is written over the old one: same inode, same size, and the audio byte
// for byte. PADDING is not written as a comment.
TEST(OggVorbisTag, ShrunkenVorbisCommentsArePaddedAndWrittenInPlace) {
  test::TTempDir dir;
  const TOggFile file = VorbisFile({"TITLE=" + std::string(500, 't'), "ARTIST=a"});
  const std::string path = dir.WriteFile("song.ogg", file.Bytes());
  const uint64_t inode = test::InodeOf(path);
  TOpusTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), opusOK);
  tag.SetTextFrameText("TITLE", "Короткое");
  tag.AddTextFrame("PADDING", "should not be written");
  ASSERT_EQ(tag.SaveToFile(path), opusOK);

  const std::string saved = test::ReadWholeFile(path);
  EXPECT_EQ(test::InodeOf(path), inode);
  ASSERT_EQ(saved.size(), file.Bytes().size());
  EXPECT_EQ(saved.substr(file.header.size()), file.audio);
  const auto packets = CheckedPackets(saved);
  const auto original = test::Packets(test::SplitPages(file.Bytes()));
  ASSERT_EQ(packets.size(), original.size());
  EXPECT_EQ(packets[0], original[0]);
  EXPECT_EQ(packets[2], original[2]);  // the setup packet
  const std::string comments = VorbisComments({"TITLE=Короткое", "ARTIST=a"});
  EXPECT_EQ(packets[1].substr(0, comments.size()), comments);
  // The rest of the comment packet, up to its old length, must be zero bytes.
  EXPECT_EQ(packets[1].find_first_not_of('\0', comments.size()), std::string::npos);

  ASSERT_EQ(tag.LoadFromFile(path), opusOK);
  EXPECT_EQ(ValuesOf(tag), "TITLE=Короткое;ARTIST=a;");
}

TEST(OggVorbisTag, GrownCommentsRewriteTheFileAndRenumberItsPages) {
  // Setup packets that end exactly at a page end, that end in a 0 lacing value, and that
  // go on beyond the pages read for the comments.
  for (const size_t setupSize : {size_t{3000}, size_t{255 * 6}, size_t{255 * 40 + 3}}) {
    SCOPED_TRACE(setupSize);
    test::TTempDir dir;
    const TOggFile file = VorbisFile({"TITLE=t"}, setupSize);
    // An ID3v2.4 prefix with a 6-byte body. The rewrite must copy it unchanged before the first
    // page.
    const std::string prefix = "ID3\x04" + std::string(5, '\0') + "\x06" + "abcdef";
    const std::string path = dir.WriteFile("song.ogg", prefix + file.Bytes());
    // Mode 0600 lets the test check that the rewritten file keeps the permissions of the old one.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    TOpusTag tag;
    ASSERT_EQ(tag.LoadFromFile(path), opusOK);
    tag.SetTextFrameText("LYRICS", std::string(10000, 'l'));
    ASSERT_EQ(tag.SaveToFile(path), opusOK);

    const std::string saved = test::ReadWholeFile(path);
    // After the rewrite, no replacement file may be left next to the song.
    EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(path)));
    EXPECT_EQ(saved.substr(0, prefix.size()), prefix);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto packets = CheckedPackets(saved, prefix.size());
    auto original = test::Packets(test::SplitPages(file.Bytes()));
    ASSERT_EQ(packets.size(), original.size());
    EXPECT_EQ(packets[1], VorbisComments({"TITLE=t", "LYRICS=" + std::string(10000, 'l')}));
    // Apart from the comment packet, every packet must match the original, setup and audio
    // included.
    packets.erase(packets.begin() + 1);
    original.erase(original.begin() + 1);
    EXPECT_EQ(packets, original);

    TOggVorbis ogg;
    ASSERT_TRUE(ogg.LoadFromFile(path));
    EXPECT_EQ(ogg.OpusTag().ReadFrameByNameAsText("lyrics"), std::string(10000, 'l'));
    // The duration is still 10 s after the pages are renumbered.
    EXPECT_DOUBLE_EQ(ogg.Duration(), 10.0);
  }
}

// The trailer is 128 bytes and begins with "TAG". It is not an Ogg page and must follow the last
// page after every save.
TEST(OggVorbisTag, OpusFilesAreRewrittenUnlessTheSizeStaysTheSame) {
  test::TTempDir dir;
  const std::string trailer = "TAG" + std::string(125, 't');  // not a page: kept as it is
  const TOggFile file = OpusFile({"TITLE=abc", "ARTIST=x"});
  const std::string path = dir.WriteFile("song.opus", file.Bytes() + trailer);
  const uint64_t inode = test::InodeOf(path);

  TOpusTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), opusOK);
  tag.SetTextFrameText("TITLE", "xyz");
  ASSERT_EQ(tag.SaveToFile(path), opusOK);
  // "xyz" has the same length as "abc", so the header keeps its size and the file is written in
  // place.
  EXPECT_EQ(test::InodeOf(path), inode);
  EXPECT_EQ(test::ReadWholeFile(path), OpusFile({"TITLE=xyz", "ARTIST=x"}).Bytes() + trailer);

  tag.SetTextFrameText("ARTIST", "");
  ASSERT_EQ(tag.SaveToFile(path), opusOK);
  // An empty ARTIST shortens the header, so the file is replaced by a new one with a new inode.
  // The empty comment is still written as "ARTIST=".
  EXPECT_NE(test::InodeOf(path), inode);
  std::string saved = test::ReadWholeFile(path);
  ASSERT_TRUE(saved.ends_with(trailer));
  saved.resize(saved.size() - trailer.size());
  const auto packets = CheckedPackets(saved);
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[1], OpusTags({"TITLE=xyz", "ARTIST="}));
  EXPECT_EQ(packets[3], FakeAudio(700, 2));
}

TEST(OggVorbisTag, SaveFailuresLeaveTheFileAlone) {
  test::TTempDir dir;
  const std::string original = OpusFile({"TITLE=t"}).Bytes();
  const std::string path = dir.WriteFile("song.opus", original);
  TOpusTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), opusOK);
  tag.SetTextFrameText("TITLE", "a longer title");

  // A directory at the replacement path makes the replacement impossible to create. The longer
  // title needs a rewrite, so the save fails with opusCannotCreate.
  std::filesystem::create_directory(ReplacementPathOf(path));
  EXPECT_EQ(tag.SaveToFile(path), opusCannotCreate);
  EXPECT_EQ(test::ReadWholeFile(path), original);
  std::filesystem::remove(ReplacementPathOf(path));

  {
    // While another process holds the file open for writing, the save must report opusInUse and
    // change nothing.
    const test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    EXPECT_EQ(tag.SaveToFile(path), opusInUse);
  }
  EXPECT_EQ(test::ReadWholeFile(path), original);
}

// --- Real files ---

bool IsVorbisOrOpusFile(const nlohmann::json& entry) {
  // Entries without a "sniff" object fall back to an empty one and so count as no Ogg codec.
  const auto sniff = entry.value("sniff", nlohmann::json::object());
  const std::string codec = sniff.value("ogg_codec", "");
  return codec == "vorbis" || codec == "opus";
}

// Where we read a real file differently from mutagen, and why.
const std::map<std::string, std::set<std::string>> kKnownDifferences = {
    // No page after the headers carries a granule position: the duration is estimated
    // from the nominal bit rate and the file size; mutagen gives 0.
    {"tinytag/no_audio.ogg", {"length"}},
    {"lofty/fuzz/assets/vorbisfile_read_from/order01d_IDX_62_RAND_1029626158139888904228417_minimized_403.ogg",
     {"length"}},
    // A fuzzed page in the middle overlaps the last page; we take the granule position of
    // the last page of the stream (0.76 s), mutagen gives 0.
    {"lofty/fuzz/assets/vorbisfile_read_from/order01d_IDX_32_RAND_22064097693866277502540.ogg", {"length"}},
};

// Files without a mutagen record are skipped. Differences listed in kKnownDifferences are left
// unchecked for that file.
TEST(OggVorbisTag, RealFilesReadAsMutagenReadsThem) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  const nlohmann::json expected = nlohmann::json::parse(in);
  int compared = 0;
  for (const auto& [name, entry] : expected.items()) {
    if (!IsVorbisOrOpusFile(entry)) continue;
    SCOPED_TRACE(name);
    TOggVorbis ogg;
    const bool loaded = ogg.LoadFromFile((test::CorpusDir() / name).string());
    const nlohmann::json mutagen = entry.value("mutagen", nlohmann::json());
    if (mutagen.is_null()) continue;
    const auto known = kKnownDifferences.find(name);
    const auto differs = [&](const std::string& what) {
      return known != kKnownDifferences.end() && known->second.contains(what);
    };
    const TOpusTag& tag = ogg.OpusTag();
    if (!differs("result")) {
      EXPECT_TRUE(tag.Loaded);
    }
    const bool vorbis = mutagen["kind"] == "OggVorbis";
    // The load succeeds exactly when mutagen identified the file as Vorbis or Opus.
    EXPECT_EQ(loaded, vorbis || mutagen["kind"] == "OggOpus");
    const auto& info = mutagen["info"];
    if (loaded) {
      // mutagen gives no sample rate for Opus, which is always decoded at 48 kHz.
      EXPECT_EQ(ogg.SampleRate(), vorbis ? info.value("sample_rate", 0) : 48000);
      EXPECT_EQ(ogg.ChannelModeID(), info.value("channels", 0));
      // mutagen gives bits per second, so the value is divided by 1000, and negative values count
      // as 0.
      EXPECT_EQ(ogg.BitRateNominal(), vorbis ? std::max(info.value("bitrate", 0), 0) / 1000 : 0);
      if (!differs("length")) {
        EXPECT_NEAR(ogg.Duration(), info.value("length", 0.0), 1e-3);
      }
    }
    const nlohmann::json tags = mutagen.value("tags", nlohmann::json::object());
    for (const auto& [key, values] : tags.items()) {
      std::string value = values[0].get<std::string>();
      // Values that mutagen shortened end in "…". Only that prefix of the loaded text is compared.
      const bool shortened = value.ends_with("…");
      if (shortened) value.resize(value.size() - std::string_view("…").size());
      EXPECT_EQ(tag.ReadFrameByNameAsText(key).substr(0, shortened ? value.size() : std::string::npos), value) << key;
    }
    if (!differs("pictures")) {
      EXPECT_EQ(tag.FrameTypeCount(kPictureCommentName), mutagen.value("pictures", 0));
    }
    ++compared;
  }
  // Guards against a corpus or filter that silently compares too few files.
  EXPECT_GE(compared, 35);
}

// Each Ogg file is cut at several lengths. Every load must finish, and any cut before the end of
// the headers must not load.
TEST(OggVorbisTag, TruncatedRealFilesLoadWithoutHarm) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  const nlohmann::json expected = nlohmann::json::parse(in);
  test::TTempDir dir;
  for (const auto& [name, entry] : expected.items()) {
    const auto sniff = entry.value("sniff", nlohmann::json::object());
    const bool oggName = name.ends_with(".ogg") || name.ends_with(".opus") || name.ends_with(".oga");
    if (sniff.value("magic", "") != "OggS" && !oggName) continue;
    SCOPED_TRACE(name);
    const std::string bytes = test::ReadWholeFile(test::CorpusDir() / name);
    TOggVorbis whole;
    whole.LoadFromFile((test::CorpusDir() / name).string());
    // TagEndPos from the whole load marks where the headers end.
    const auto headerEnd = static_cast<size_t>(whole.OpusTag().Info.TagEndPos);
    for (const size_t cut : {size_t{10}, size_t{40}, size_t{100}, headerEnd / 2, headerEnd - 1, headerEnd + 10,
                             bytes.size() / 2, bytes.size() - 1}) {
      // Cuts at 0 or at the full length or beyond are skipped, as is headerEnd - 1 when headerEnd
      // is 0 and the subtraction wraps.
      if (cut >= bytes.size() || cut == 0) continue;
      const std::string path = dir.WriteFile("cut.ogg", bytes.substr(0, cut));
      TOggVorbis ogg;
      ogg.LoadFromFile(path);
      if (cut < headerEnd) {
        EXPECT_FALSE(ogg.OpusTag().Loaded) << cut;
      }
    }
  }
}

}  // namespace
}  // namespace bd

// Reading and writing FLAC, Ogg Vorbis and Opus songs and their covers, on files built
// block by block and page by page.

#include "base/Base64.h"
#include "base/SafeFile.h"
#include "formats/FlacTagLibrary.h"
#include "formats/OggVorbisAndOpusTagLibrary.h"
#include "formats/VorbisFixtures.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::CommentList;
using test::FakeAudio;
using test::FlacBlock;
using test::NativeFlac;

// The vendor string of every FLAC comment block built here; ReadSong reports it as the FLAC song's
// Encoder, as StreamProperties checks.
constexpr std::string_view kVendor = "reference libFLAC 1.4.2 20221022";

// Builds a native FLAC file with its blocks in order: the comment block, each picture block, then
// padding of the given size. A padding of 0 leaves the padding block out.
std::string FlacWithComments(const std::vector<std::string>& comments, size_t padding = 1000,
                             const std::vector<std::string>& pictures = {}) {
  std::vector<test::TFixtureBlock> blocks{{kFlacVorbisComment, CommentList(kVendor, comments)}};
  for (const std::string& picture : pictures) blocks.push_back({kFlacPicture, picture});
  if (padding > 0) blocks.push_back({kFlacPadding, std::string(padding, '\0')});
  return NativeFlac(blocks);
}

// The same stream in Ogg: the mapping header with STREAMINFO, then one block a packet.
std::string OggFlacWithComments(const std::vector<std::string>& comments) {
  // The explicit length 13 is needed because the literal holds NUL bytes, where the char-pointer
  // constructor would stop at the first one. The STREAMINFO block is not marked last.
  const std::string first = std::string("\x7F" "FLAC\x01\x00\x00\x02" "fLaC", 13) +
                            FlacBlock(kFlacStreamInfo, false, test::StreamInfoBody(44100, 2, 16, 441000));
  // Only the padding block carries the last-block flag; the three packets are cut into header
  // pages of one serial.
  const std::string header = test::OggPages({first, FlacBlock(kFlacVorbisComment, false, CommentList(kVendor, comments)),
                                             FlacBlock(kFlacPadding, true, std::string(100, '\0'))},
                                            test::kSerial);
  // Counting the header pages lets the audio pages carry on the page sequence numbers from where
  // the headers end.
  const auto pages = static_cast<uint32_t>(test::SplitPages(header).size());
  return header + test::OggPages({FakeAudio(9000, 1), FakeAudio(11000, 2)}, test::kSerial, pages, 441000);
}

// Builds the body of a FLAC picture block from a type and a MIME type, leaving the rest of
// TCoverArtInfo default-constructed.
std::string PictureBlock(uint32_t type, const std::string& mime, const std::string& data) {
  TCoverArtInfo info;
  info.PictureType = type;
  info.MIMEType = mime;
  return BuildPictureBlock(info, data);
}

// A picture block carried as a comment: base64 under the METADATA_BLOCK_PICTURE name, type 3 and
// JPEG.
std::string PictureComment(const std::string& data) {
  return "METADATA_BLOCK_PICTURE=" + base64::Encode(PictureBlock(3, "image/jpeg", data));
}

TSong FullSong() {
  TSong song;
  song.Title = "Группа крови";
  song.Artist = "Кино";
  song.Album = "Группа крови";
  song.Year = "1988";
  song.Track = "1/11";
  song.Genre = "Rock";
  song.Comment = "Запись «Мелодии»";
  song.Composer = "Виктор Цой";
  song.Copyright = "℗ 1988";
  song.URL = "https://example.org/kino?a=1&b=2";
  song.Encoder = "Юрий Каспарян";
  song.Lyrics = "Тёплое место,\rно улицы ждут";  // read back as stored, no line-break clean-up
  return song;
}

// Member pointers to the twelve fields that are written, so that a loop can compare each value
// written with the value read back.
constexpr TCompactText TSong::*kWrittenFields[] = {&TSong::Title,    &TSong::Artist,    &TSong::Album, &TSong::Year,
                                                  &TSong::Track,    &TSong::Genre,     &TSong::Comment,
                                                  &TSong::Composer, &TSong::Copyright, &TSong::URL,
                                                  &TSong::Encoder,  &TSong::Lyrics};

// EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function; a failed
// read still returns the empty song.
TSong ReadBack(const std::string& path) {
  TSong song;
  EXPECT_TRUE(ReadSong(path, song));
  return song;
}

// Lists the comments in file order as NAME=value through TFlacTag, which reads native and Ogg FLAC
// streams alike.
std::vector<std::string> FlacComments(const std::string& path) {
  TFlacTag tag;
  tag.LoadFromFile(path);
  std::vector<std::string> comments;
  for (const TVorbisComment& comment : tag.Tags) comments.push_back(comment.Name + "=" + comment.Stream);
  return comments;
}

// TOpusTag reads the comment packets of both Vorbis and Opus files.
std::vector<std::string> OggComments(const std::string& path) {
  TOpusTag tag;
  tag.LoadFromFile(path);
  std::vector<std::string> comments;
  for (const TOpusTagFrame& frame : tag.Frames) comments.push_back(frame.Name + "=" + frame.Stream);
  return comments;
}

class FlacOggSongTest : public ::testing::Test {
 protected:
  test::TTempDir dir;
};

// --- Fields ---

TEST_F(FlacOggSongTest, SongWrittenReadsBackAndOtherCommentsStay) {
  // The mixed-case "Title" and the two ARTIST values test lookup by name regardless of case and
  // the joining of repeated names.
  const std::vector<std::string> others = {"REPLAYGAIN_TRACK_GAIN=-6.5 dB", "Title=old", "ARTIST=Первый",
                                           "ARTIST=Второй"};
  // Each file carries the function that lists its comments as stored, since FLAC and Ogg streams
  // are read through different tag classes.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> (*comments)(const std::string& path);
  } files[] = {
      {"song.flac", FlacWithComments(others), FlacComments},
      {"ogg-flac.flac", OggFlacWithComments(others), FlacComments},
      {"vorbis.ogg", test::VorbisFile(others).Bytes(), OggComments},
      {"opus.ogg", test::OpusFile(others).Bytes(), OggComments},
      {"ogg-flac.ogg", OggFlacWithComments(others), FlacComments},  // an Ogg FLAC stream named .ogg
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = dir.WriteFile(file.name, file.bytes);
    EXPECT_EQ(ReadBack(path).Title, "old");
    EXPECT_EQ(ReadBack(path).Artist, "Первый\r\nВторой");  // every value, one a line
    const TSong song = FullSong();
    ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
    const TSong read = ReadBack(path);
    for (const auto field : kWrittenFields) EXPECT_EQ(read.*field, song.*field);
    // Thirteen is the kept REPLAYGAIN comment plus the twelve written fields. "Title=old" and the
    // first ARTIST are rewritten in place under upper-case names, the second ARTIST is dropped,
    // and the other ten fields are appended.
    const auto comments = file.comments(path);
    // The first of each name gets the value, in its place, and the other values go; new
    // comments follow.
    ASSERT_EQ(comments.size(), 13u);
    EXPECT_EQ(comments[0], "REPLAYGAIN_TRACK_GAIN=-6.5 dB");
    EXPECT_EQ(comments[1], "TITLE=Группа крови");
    EXPECT_EQ(comments[2], "ARTIST=Кино");
    EXPECT_EQ(comments[3], "ALBUM=Группа крови");
  }
}

// FLAC drops the comments of an empty field, every value; Ogg keeps one comment with an
// empty value in place of them all.
TEST_F(FlacOggSongTest, EmptyFieldsRemoveFlacCommentsAndEmptyOggComments) {
  // COMMENT appears twice and VENDOR_NOTE is a name that no field uses. Only Title is set, so
  // every other field is empty when written.
  const std::vector<std::string> comments = {"TITLE=t", "COMMENT=c", "COMMENT=second", "VENDOR_NOTE=x"};
  TSong song;
  song.Title = "t";

  const std::string flac = dir.WriteFile("song.flac", FlacWithComments(comments));
  ASSERT_TRUE(WriteSong(flac, song)) << LastWriteError();
  // In FLAC both COMMENT values go, and the fields that were absent are not added.
  EXPECT_EQ(FlacComments(flac), (std::vector<std::string>{"TITLE=t", "VENDOR_NOTE=x"}));

  const std::string ogg = dir.WriteFile("song.ogg", test::VorbisFile(comments).Bytes());
  ASSERT_TRUE(WriteSong(ogg, song)) << LastWriteError();
  // In Ogg the first COMMENT keeps its place with an empty value and the second goes. Each of the
  // ten absent fields is appended empty, giving 13 comments, the same count as when every field is
  // set.
  EXPECT_EQ(OggComments(ogg),
            (std::vector<std::string>{"TITLE=t", "COMMENT=", "VENDOR_NOTE=x", "ARTIST=", "ALBUM=",
                                      "GENRE=", "DATE=", "TRACKNUMBER=", "COMPOSER=", "COPYRIGHT=", "URL=", "LYRICS=",
                                      "ENCODER="}));
}

// --- Stream properties ---

TEST_F(FlacOggSongTest, StreamProperties) {
  const struct {
    const char* name;
    std::string bytes;
    // For Opus, (96000 − 312) / 48000 comes to about 1.9935 s.
    double duration;
    // bitRate is in kbit/s. For FLAC, 20,000 audio bytes in 10 s give 20000 × 8 / 10 / 1000 = 16.
    // For Opus it is the file size over the duration divided by 125, since bytes × 8 / 1000 is
    // bytes / 125, rounded to the nearest integer. The Vorbis 128 is the rate the stream declares.
    int bitRate;
    // MPEG frames under FLAC or Ogg names yield no stream: duration and bit rate 0, sample rate
    // "0", and an empty channel and encoder.
    const char* sampleRate;
    const char* channel;
    const char* encoder;
  } cases[] = {
      // 20,000 bytes of audio in 10 s.
      {"song.flac", FlacWithComments({"TITLE=t"}), 10.0, 16, "44100", "Stereo", "reference libFLAC 1.4.2 20221022"},
      {"vorbis.ogg", test::VorbisFile({}).Bytes(), 10.0, 128, "44100", "Stereo",
       "Xiph.Org libVorbis I 20200704 (Reducing Environment)"},
      // No declared bit rate: the file's average.
      {"opus.ogg", test::OpusFile({}).Bytes(), (96000 - 312) / 48000.0,
       static_cast<int>(std::nearbyint(test::OpusFile({}).Bytes().size() / ((96000 - 312) / 48000.0) / 125)), "48000",
       "Stereo", "libopus 1.3"},
      // Neither: the file size alone.
      {"other.flac", test::MpegFrames(3), 0, 0, "0", "", ""},
      {"other.ogg", test::MpegFrames(3), 0, 0, "0", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TSong song = ReadBack(dir.WriteFile(c.name, c.bytes));
    // FileSize is the file's whole byte count, filled even when the stream is not recognised.
    EXPECT_EQ(song.Performance.FileSize, static_cast<int64_t>(c.bytes.size()));
    EXPECT_DOUBLE_EQ(song.Performance.Duration, c.duration);
    EXPECT_EQ(song.Performance.BitRateInt, c.bitRate);
    // The string form is the same integer printed in decimal.
    EXPECT_EQ(song.Performance.BitRate, std::to_string(c.bitRate));
    EXPECT_EQ(song.Performance.SampleRate, c.sampleRate);
    EXPECT_EQ(song.Performance.Channel, c.channel);
    EXPECT_EQ(song.Performance.Encoder, c.encoder);
  }
}

// --- Covers ---

TEST_F(FlacOggSongTest, FlacCoverIsTheFirstPictureBlockAndItsCommentsGo) {
  // The file holds two picture comments, a valid one and a lower-case one with the value "x", and
  // two picture blocks: a type-4 PNG signature first and the old JPEG second.
  const std::string old = test::Jpeg(10, 10);
  const std::string path = dir.WriteFile(
      "song.flac", FlacWithComments({"TITLE=t", PictureComment(old), "metadata_block_picture=x"}, 1000,
                                    {PictureBlock(4, "image/png", test::PngSignature()), PictureBlock(3, "image/jpeg", old)}));
  // LoadCover does not fall back to the JPEG block or to the picture comment when the first block
  // fails.
  EXPECT_FALSE(LoadCover(path));  // the first block holds a PNG picture

  const std::string cover = test::Jpeg(64, 48);
  ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
  // SetCover replaces the first picture block, removes both picture comments whatever their case,
  // and keeps the second block.
  ASSERT_TRUE(SetCover(path)) << LastWriteError();
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(tag.Count(), 1);  // both picture comments went
  // Two blocks remain: the new cover at index 0 and the old JPEG.
  ASSERT_EQ(tag.CoverArtCount(), 2);
  TMemoryStream picture;
  TFlacTagCoverArtInfo info;
  ASSERT_TRUE(tag.GetCoverArt(0, picture, info));
  EXPECT_EQ(picture.Bytes(), cover);
  // The written block gets type 3, no description, and a width and height read from the JPEG, here
  // 64 by 48.
  EXPECT_EQ(info.PictureType, 3u);
  EXPECT_EQ(info.MIMEType, "image/jpeg");
  EXPECT_EQ(info.Description, "");
  EXPECT_EQ(info.Width, 64u);
  EXPECT_EQ(info.Height, 48u);
  EXPECT_EQ(info.ColorDepth, 8u);  // a grey picture
  // Clearing first makes the check prove that the bytes came from the file and not from the cover
  // still held in memory.
  CoverImage().Clear();
  ASSERT_TRUE(LoadCover(path));
  EXPECT_EQ(CoverImage().Bytes(), cover);

  ASSERT_TRUE(DeleteCover(path)) << LastWriteError();
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  // DeleteCover drops every picture block, the old JPEG too, and leaves the other comments alone.
  EXPECT_EQ(tag.CoverArtCount(), 0);
  EXPECT_EQ(FlacComments(path), std::vector<std::string>{"TITLE=t"});
  EXPECT_FALSE(LoadCover(path));
  // Nothing left to remove: the file is not touched.
  const std::string before = test::ReadWholeFile(path);
  // With no picture left, DeleteCover still succeeds and leaves the file's bytes identical.
  ASSERT_TRUE(DeleteCover(path));
  EXPECT_EQ(test::ReadWholeFile(path), before);
}

TEST_F(FlacOggSongTest, OggCoverIsTheFirstPictureComment) {
  // Vorbis and Opus files in turn, both written under the same name.
  for (const auto& bytes : {test::VorbisFile({"TITLE=t"}).Bytes(), test::OpusFile({"TITLE=t"}).Bytes()}) {
    const std::string path = dir.WriteFile("song.ogg", bytes);
    EXPECT_FALSE(LoadCover(path));
    const std::string cover = test::Jpeg(32, 16);
    ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
    ASSERT_TRUE(SetCover(path)) << LastWriteError();
    TOpusTag tag;
    ASSERT_EQ(tag.LoadFromFile(path), opusOK);
    const int index = tag.FrameExists(kPictureCommentName);
    // The cover comment lands at index 1, after TITLE; Ogg writes picture type 0 where FLAC wrote
    // 3.
    ASSERT_EQ(index, 1);
    TMemoryStream picture;
    TOpusVorbisCoverArtInfo info;
    ASSERT_TRUE(tag.GetCoverArtFromFrame(index, picture, info));
    EXPECT_EQ(picture.Bytes(), cover);
    EXPECT_EQ(info.PictureType, 0u);
    EXPECT_EQ(info.MIMEType, "image/jpeg");
    EXPECT_EQ(info.Width, 32u);
    EXPECT_EQ(info.Height, 16u);
    EXPECT_EQ(info.ColorDepth, 8u);  // a grey picture
    CoverImage().Clear();
    ASSERT_TRUE(LoadCover(path));
    EXPECT_EQ(CoverImage().Bytes(), cover);

    // A second picture comment stays through a replacement and becomes the cover once the
    // first is removed.
    const std::string second = test::Jpeg(8, 8);
    // The empty comment is appended at index 2 and then given a picture block, so the file holds
    // two picture comments.
    tag.AddTextFrame(std::string(kPictureCommentName), "");
    tag.Frames[2].Stream = base64::Encode(PictureBlock(3, "image/jpeg", second));
    ASSERT_EQ(tag.SaveToFile(path), opusOK);
    ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(20, 20)));
    // Replacing the cover changes only the first picture comment, so the count stays at 3.
    ASSERT_TRUE(SetCover(path)) << LastWriteError();
    EXPECT_EQ(OggComments(path).size(), 3u);
    // In Ogg, DeleteCover removes only the first picture comment, so the second one becomes the
    // cover. A second call removes that one too, leaving TITLE alone.
    ASSERT_TRUE(DeleteCover(path)) << LastWriteError();
    ASSERT_TRUE(LoadCover(path));
    EXPECT_EQ(CoverImage().Bytes(), second);
    ASSERT_TRUE(DeleteCover(path)) << LastWriteError();
    EXPECT_EQ(OggComments(path), std::vector<std::string>{"TITLE=t"});
  }
}

// --- Rewrites and failures ---

// Comments that outgrow the padding move the audio: the file is rebuilt beside the old
// one, which it replaces only once complete.
TEST_F(FlacOggSongTest, GrowingBeyondThePaddingRewritesThroughATemporaryFile) {
  // Lyrics of 20,000 bytes cannot fit in the 100 bytes of FLAC padding, so the file must be
  // rebuilt.
  TSong song = FullSong();
  song.Lyrics = std::string(20000, 'l');
  const test::TOggFile vorbis = test::VorbisFile({"TITLE=t"});
  const std::string flac = dir.WriteFile("song.flac", FlacWithComments({"TITLE=t"}, 100));
  const std::string ogg = dir.WriteFile("song.ogg", vorbis.Bytes());
  for (const std::string& path : {flac, ogg}) {
    SCOPED_TRACE(path);
    // A new inode shows that the file was replaced by another one rather than rewritten in place.
    // The replacement path is gone once the write is done.
    const uint64_t inode = test::InodeOf(path);
    ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
    EXPECT_NE(test::InodeOf(path), inode);
    EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(path)));
    EXPECT_EQ(ReadBack(path).Lyrics, song.Lyrics);
  }
  // The FLAC audio, 20,000 fake bytes, still ends the rebuilt file unchanged.
  EXPECT_TRUE(test::ReadWholeFile(flac).ends_with(FakeAudio(20000)));
  // The audio pages follow the new header pages with their packets and fresh numbers.
  const auto pages = test::SplitPages(test::ReadWholeFile(ogg));
  EXPECT_TRUE(test::PagesAreConsistent(pages));
  const auto packets = test::Packets(pages);
  const auto audio = test::Packets(test::SplitPages(vorbis.audio));
  ASSERT_GE(packets.size(), audio.size());
  // The original audio packets match the rebuilt file's last packets one for one and in order.
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), packets.end() - static_cast<std::ptrdiff_t>(audio.size())));
}

TEST_F(FlacOggSongTest, FailedWritesSayWhyAndLeaveFilesAlone) {
  std::string cut = FlacWithComments({"TITLE=t"}, 100);
  // The cut file, MPEG frames under both names, and Ogg headers cut to 100 bytes are each refused
  // with ENOTSUP.
  cut.resize(42 + 30);  // inside the comment block
  const struct {
    const char* name;
    std::string bytes;
    int error;
  } cases[] = {
      {"cut.flac", cut, ENOTSUP},
      {"mp3.flac", test::MpegFrames(3), ENOTSUP},
      {"mp3.ogg", test::MpegFrames(3), ENOTSUP},
      {"headers-cut.ogg", test::VorbisFile({"TITLE=t"}).header.substr(0, 100), ENOTSUP},
  };
  // A cover is loaded so that SetCover has an image to write and can fail only because of the
  // file.
  ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(8, 8)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.WriteFile(c.name, c.bytes);
    EXPECT_FALSE(WriteSong(path, FullSong()));
    EXPECT_EQ(LastWriteError(), SystemErrorMessage(c.error));
    EXPECT_FALSE(SetCover(path));
    EXPECT_FALSE(DeleteCover(path));
    // After the three failed calls every file is byte for byte as it was written.
    EXPECT_EQ(test::ReadWholeFile(path), c.bytes);
  }

  // A file another program is writing is not rebuilt under it.
  for (const auto& [name, bytes] : {std::pair{"busy.flac", FlacWithComments({}, 0)},
                                    std::pair{"busy.ogg", test::OpusFile({}).Bytes()}}) {
    const std::string path = dir.WriteFile(name, bytes);
    // The writer process holds the file while the block runs, so WriteSong fails with EBUSY and
    // the bytes are kept.
    const test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    EXPECT_FALSE(WriteSong(path, FullSong())) << name;
    EXPECT_EQ(LastWriteError(), SystemErrorMessage(EBUSY));
    EXPECT_EQ(test::ReadWholeFile(path), bytes);
  }
}

}  // namespace
}  // namespace bd

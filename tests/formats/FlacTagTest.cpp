/*
 * Exercises TFlacTag on native FLAC and Ogg FLAC files, first on files built in memory and written
 * to a temporary directory, then on a corpus of real files checked against mutagen's readings.
 * Each test builds bytes with the test helpers, loads them with LoadFromFile, edits comments or
 * pictures, and saves with SaveToFile. It then reads the file back to check the block layout, the
 * prefix and audio left byte for byte, and whether the save kept the inode (written in place) or
 * changed it (rewritten through a replacement file). Tests reload after a save to see what
 * actually reached the disk.
 */
#include "formats/FlacTagLibrary.h"

#include "TestSupport.h"
#include "VorbisFixtures.h"
#include "base/Bytes.h"
#include "base/SafeFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace bd {
namespace {

using test::CommentList;
using test::FakeAudio;
using test::FlacBlock;
using test::ListFlacBlocks;

// FLAC metadata block type numbers not named by the library header: 2 is APPLICATION, 3 is
// SEEKTABLE.
constexpr uint8_t kApplication = 2;
constexpr uint8_t kSeekTable = 3;

using test::NativeFlac;

std::string Padding(size_t size) { return std::string(size, '\0'); }

// An ID3v2.4 tag of `size` bytes in all, a 10-byte footer included when asked, to stand
// in front of a stream.
std::string ID3v2Prefix(size_t size, bool footer = false) {
  // ID3v2 header: magic and major version 4, then revision 0, then the flags byte, where 0x10 sets
  // the footer flag.
  std::string tag = "ID3\x04";
  tag += '\0';
  tag += footer ? '\x10' : '\0';
  // The size field excludes the 10-byte header and the footer, so ID3v2Prefix(30) has a 20-byte
  // body and ID3v2Prefix(40, true) also has 20.
  const size_t body = size - (footer ? 20 : 10);
  // Synchsafe size: four bytes of 7 bits each, high first; a 20-byte body gives 00 00 00 14.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((body >> shift) & 0x7F);
  tag += std::string(body, 'i');
  // A footer repeats the header with "3DI" in place of "ID3", copying version, revision, flags and
  // size (bytes 3 to 9).
  return footer ? tag + "3DI" + tag.substr(3, 7) : tag;
}

// Flattens the tags, in their stored order, to "NAME=text;" so one comparison checks names, case,
// order and values.
std::string ValuesOf(const TFlacTag& tag) {
  std::string out;
  for (const TVorbisComment& comment : tag.Tags) out += comment.Name + "=" + GetAsText(comment) + ";";
  return out;
}

TEST(FlacTag, ReadsStreamPropertiesAndComments) {
  test::TTempDir dir;
  // The list mixes lowercase and mixed-case names, a value with a second '=', an entry with no '='
  // and a value holding a NUL byte.
  const std::string comments = CommentList(
      "vendor x", {"title=abc", "Artist=Алиса", "Title=a=b", "no equals sign", std::string("COMMENT=x\0y", 11)});
  // The same stream is read bare, behind a 30-byte ID3v2 tag, and behind a 40-byte tag with a
  // footer; every offset must shift by the prefix.
  for (const std::string& prefix : {std::string(), ID3v2Prefix(30), ID3v2Prefix(40, true)}) {
    SCOPED_TRACE(prefix.size());
    const std::string bytes = NativeFlac({{kFlacVorbisComment, comments}, {kFlacPadding, Padding(100)}}, FakeAudio(20000), prefix);
    const std::string path = dir.WriteFile("song.flac", bytes);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(path), flacOK);
    EXPECT_TRUE(tag.Valid());
    EXPECT_TRUE(tag.Loaded);
    EXPECT_EQ(tag.StreamType, fstNativeFlac);
    EXPECT_EQ(tag.SampleRate(), 44100);
    EXPECT_EQ(tag.Channels(), 2);
    EXPECT_EQ(tag.BitsPerSample(), 16);
    // 10 s at 44100 Hz; Duration is Samples / SampleRate = 441000 / 44100.
    EXPECT_EQ(tag.Samples(), 441000);
    EXPECT_DOUBLE_EQ(tag.Duration(), 10.0);
    EXPECT_EQ(tag.ChannelMode(), "Stereo");
    EXPECT_EQ(tag.FileLength(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(tag.AudioOffset(), static_cast<int64_t>(bytes.size() - 20000));
    // 20000 bytes * 8 / 10 s = 16000 bits per second, reported in kbit/s.
    EXPECT_EQ(tag.Bitrate(), 16);  // 20000 bytes in 10 s
    // Ratio is the file size as a percentage of the raw PCM size, 44100 * 2 channels * 2 bytes *
    // 10 s = 1764000 bytes.
    EXPECT_NEAR(tag.Ratio(), bytes.size() / 1764000.0 * 100, 1e-9);
    EXPECT_EQ(tag.VendorString, "vendor x");
    EXPECT_TRUE(tag.Exists());
    // Names come back uppercased, the entry without '=' is dropped, only the first '=' splits name
    // from value, and the text form of "x\0y" loses the NUL.
    EXPECT_EQ(ValuesOf(tag), "TITLE=abc;ARTIST=Алиса;TITLE=a=b;COMMENT=xy;");
    EXPECT_EQ(tag.ReadFrameByNameAsText("title"), "abc");
    // The raw value keeps the NUL byte that the text form drops.
    EXPECT_EQ(tag.Tags[3].Stream, std::string("x\0y", 3));
    // "fLaC" (4) + STREAMINFO header (4) + body (34) = 42, plus the comment block's 4-byte header:
    // the offset points at the comment body.
    EXPECT_EQ(tag.VCOffset(), static_cast<int64_t>(prefix.size() + 42 + 4));
  }
}

TEST(FlacTag, LoadResultsOfUnusualFiles) {
  test::TTempDir dir;
  const std::string comments = CommentList("v", {"TITLE=t"});
  std::string truncated = NativeFlac({{kFlacVorbisComment, comments}, {kFlacPadding, Padding(100)}});
  // Keeps the comment block whole and 50 bytes past it, which is the padding header plus 46 of its
  // 100 bytes, so the cut falls inside the padding.
  truncated.resize(42 + 4 + comments.size() + 50);
  // An Ogg FLAC first packet whose mapping major version is 2, where OggFlacFirstPacket writes 1.
  std::string wrongMapping = test::OggPages({"\x7F" "FLAC\x02\x00\x00\x01" "fLaC" + FlacBlock(kFlacStreamInfo, false, test::StreamInfoBody(44100, 2, 16, 1))}, 1);

  const struct {
    const char* name;
    std::string bytes;
    int result;
    double duration;
    int comments;
  } cases[] = {
      {"not FLAC", "RIFF....WAVEfmt ", flacNotFlac, 0, 0},
      {"metadata cut short", truncated, flacFailed, 10, 1},
      {"unknown block type, no last flag", NativeFlac({{kFlacVorbisComment, comments}, {9, "xyz"}}, FakeAudio(100), "", false), flacOK, 0, 1},
      {"Ogg FLAC of another mapping version", wrongMapping, flacUnsupportedOggMapping, 0, 0},
      {"ID3v2 claiming more than the file", ID3v2Prefix(30).substr(0, 20) + "fLaC", flacNotFlac, 0, 0},
  };
  // The counts checked show what was read before each load stopped, for example the truncated file
  // still yields STREAMINFO's 10 s and its one comment.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.WriteFile("song.flac", c.bytes);
    TFlacTag tag;
    EXPECT_EQ(tag.LoadFromFile(path), c.result);
    EXPECT_DOUBLE_EQ(tag.Duration(), c.duration);
    EXPECT_EQ(tag.Count(), c.comments);
    // Nothing is written into a file whose metadata could not be read to its end.
    tag.SetTextFrameText("TITLE", "new");
    // Holds for the flacOK case too: the unknown block without a last flag leaves the metadata's
    // end unknown.
    EXPECT_EQ(tag.SaveToFile(path), flacFailed);
    EXPECT_EQ(test::ReadWholeFile(path), c.bytes);
  }
  // A path that does not exist is told apart from one that exists but does not parse.
  TFlacTag tag;
  EXPECT_EQ(tag.LoadFromFile(dir / "missing.flac"), flacCannotOpen);
}

TEST(FlacTag, TextFramesFollowTheFirstMatch) {
  TFlacTag tag;
  // Duplicate names are kept as separate entries, and an empty value is never added, hence four
  // entries below.
  tag.AddTextTag("TITLE", "one");
  tag.AddTextTag("ARTIST", "a");
  tag.AddTextTag("TITLE", "two");
  tag.AddTextTag("ALBUM", "b");
  tag.AddTextTag("EMPTY", "");
  EXPECT_EQ(tag.Count(), 4);

  // Name lookup ignores case, and an empty value deletes only the first match, so the second TITLE
  // survives.
  tag.SetTextFrameText("title", "");
  EXPECT_EQ(ValuesOf(tag), "ARTIST=a;TITLE=two;ALBUM=b;");
  tag.SetTextFrameText("Artist", "");
  tag.SetTextFrameText("album", "");
  EXPECT_EQ(ValuesOf(tag), "TITLE=two;");
  // Index is renumbered after deletions so it matches the entry's position.
  EXPECT_EQ(tag.Tags[0].Index, 0);

  // A name not yet present is appended with its case as given; an existing one is changed where it
  // stands.
  tag.SetTextFrameText("Genre", "Rock");
  tag.SetTextFrameText("TITLE", "three");
  EXPECT_EQ(ValuesOf(tag), "TITLE=three;Genre=Rock;");
  EXPECT_EQ(tag.FrameExists("Genre"), 1);
  // FrameExists returns the position and compares case as written, while DeleteFrameByName below
  // ignores case.
  EXPECT_EQ(tag.FrameExists("GENRE"), -1);
  EXPECT_EQ(tag.Tags[1].Index, 1);
  EXPECT_FALSE(tag.DeleteFrame(2));
  EXPECT_TRUE(tag.DeleteFrameByName("genre"));

  // Each "name=value" item is stored as name and value on lines ending in CRLF; an item without
  // '=' is dropped.
  tag.SetListFrameText("INVOLVED", {"guitar=Ann", "not a pair", "drums=Bob"});
  EXPECT_EQ(tag.Tags[1].Stream, "guitar\r\nAnn\r\ndrums\r\nBob\r\n");
  std::vector<std::string> list;
  EXPECT_TRUE(tag.ReadFrameByNameAsList("involved", list));
  EXPECT_EQ(list, (std::vector<std::string>{"guitar=Ann", "drums=Bob"}));
}

// The blocks a saved file holds, as type letters: S STREAMINFO, P PADDING, A APPLICATION,
// T SEEKTABLE, C VORBIS_COMMENT, I PICTURE; "!" marks the last.
std::string Layout(const std::string& file, size_t offset = 0) {
  std::string out;
  for (const auto& block : ListFlacBlocks(file, offset)) {
    // Block types 0 to 5 map to the letters in order, so type 5 shows as X; type 6 and any higher
    // type show as I.
    out += "SPATCXI"[std::min<int>(block.type, 6)];
    if (block.last) out += '!';
  }
  return out;
}

TEST(FlacTag, CommentsWithinThePaddingAreWrittenInPlace) {
  test::TTempDir dir;
  const std::string audio = FakeAudio(30000, 1);
  const std::string prefix = ID3v2Prefix(40);
  // Blocks: STREAMINFO, SEEKTABLE, a 300-character title in the comments, 1000 bytes of padding,
  // then APPLICATION; the padding is followed by another block, not the audio.
  const std::string original = NativeFlac(
      {{kSeekTable, std::string(18, 's')}, {kFlacVorbisComment, CommentList("v", {"TITLE=" + std::string(300, 'x')})},
       {kFlacPadding, Padding(1000)}, {kApplication, "appl-data"}},
      audio, prefix);
  const std::string path = dir.WriteFile("song.flac", original);
  const uint64_t inode = test::InodeOf(path);
  // Block 2 is the comment block; its body plus the padding body is the room an in-place save may
  // share between them.
  const size_t commentAndPadding = ListFlacBlocks(original, prefix.size())[2].body.size() + 1000;

  // A shorter title, a longer one still within comment plus padding, and a multibyte UTF-8 title,
  // each saved over the previous save.
  for (const std::string& title : {std::string("short"), std::string(1200, 'y'), std::string("Заголовок")}) {
    SCOPED_TRACE(title.size());
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(path), flacOK);
    tag.SetTextFrameText("TITLE", title);
    ASSERT_EQ(tag.SaveToFile(path), flacOK);

    const std::string saved = test::ReadWholeFile(path);
    // An unchanged inode and size show the file was written in place, with the padding absorbing
    // the comment's change.
    EXPECT_EQ(test::InodeOf(path), inode);
    EXPECT_EQ(saved.size(), original.size());
    EXPECT_EQ(saved.substr(0, prefix.size()), prefix);
    EXPECT_EQ(saved.substr(saved.size() - audio.size()), audio);
    EXPECT_EQ(Layout(saved, prefix.size()), "STCPA!");
    const auto blocks = ListFlacBlocks(saved, prefix.size());
    // The comment block grows or shrinks only by what the padding gives up or takes, so their
    // bodies together keep the same size.
    EXPECT_EQ(blocks[2].body.size() + blocks[3].body.size(), commentAndPadding);
    EXPECT_EQ(tag.LoadFromFile(path), flacOK);
    EXPECT_EQ(tag.ReadFrameByNameAsText("TITLE"), title);
  }
}

TEST(FlacTag, CommentsBeyondThePaddingRewriteTheFileThroughATemporaryFile) {
  test::TTempDir dir;
  const std::string audio = FakeAudio(30000, 2);
  const std::string prefix = ID3v2Prefix(64);
  const std::string picture = test::CommentList("p", {});  // any bytes serve as a picture body here
  // Only 50 bytes of padding follow the comments, so a 200-byte comment cannot fit, and a second
  // 7-byte padding block sits after the picture.
  const std::string original = NativeFlac({{kFlacVorbisComment, CommentList("v", {"TITLE=t"})},
                                           {kFlacPadding, Padding(50)},
                                           {kApplication, "appl-data"},
                                           {kFlacPicture, picture},
                                           {kFlacPadding, Padding(7)}},
                                          audio, prefix);
  const std::string path = dir.WriteFile("song.flac", original);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const uint64_t inode = test::InodeOf(path);

  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  tag.SetTextFrameText("COMMENT", std::string(200, 'c'));
  ASSERT_EQ(tag.SaveToFile(path), flacOK);

  const std::string saved = test::ReadWholeFile(path);
  // A new inode and no leftover replacement file show the rewrite went through a temporary file
  // that then took the original's name.
  EXPECT_NE(test::InodeOf(path), inode);
  EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(path)));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The replacement file carries over the original's permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(saved.substr(0, prefix.size()), prefix);
  EXPECT_EQ(saved.substr(saved.size() - audio.size()), audio);
  // The comments and one padding block go to the end of the metadata, after the blocks that were
  // not comments or padding, and the second padding block is dropped.
  EXPECT_EQ(Layout(saved, prefix.size()), "SIACP!");
  // A single padding block of 4092 bytes, which with its 4-byte header fills 4096 bytes.
  EXPECT_EQ(ListFlacBlocks(saved, prefix.size()).back().body, Padding(4092));
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(tag.AudioOffset(), static_cast<int64_t>(saved.size() - audio.size()));
  EXPECT_EQ(ValuesOf(tag), "TITLE=t;COMMENT=" + std::string(200, 'c') + ";");
  EXPECT_EQ(tag.CoverArtCount(), 1);
}

TEST(FlacTag, RebuildsMetadataInPlaceWhenItsPartsMoved) {
  // Padding in two blocks, and two comment blocks: the save keeps one of each, at the end.
  test::TTempDir dir;
  const std::string audio = FakeAudio(30000, 3);
  const std::string original = NativeFlac({{kFlacVorbisComment, CommentList("v", {"TITLE=t"})},
                                           {kFlacPadding, Padding(100)},
                                           {kApplication, "appl-data"},
                                           {kFlacVorbisComment, CommentList("v", {"ARTIST=a"})},
                                           {kFlacPadding, Padding(200)}},
                                          audio);
  const std::string path = dir.WriteFile("song.flac", original);
  const uint64_t inode = test::InodeOf(path);

  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  // Comments from both comment blocks load into one list, in file order.
  EXPECT_EQ(ValuesOf(tag), "TITLE=t;ARTIST=a;");
  ASSERT_EQ(tag.SaveToFile(path), flacOK);

  const std::string saved = test::ReadWholeFile(path);
  EXPECT_EQ(test::InodeOf(path), inode);
  EXPECT_EQ(saved.size(), original.size());
  // Both comment blocks are merged into one and both padding blocks into one; the same total size
  // lets this happen without a new file.
  EXPECT_EQ(Layout(saved), "SACP!");
  EXPECT_EQ(saved.substr(saved.size() - audio.size()), audio);
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(ValuesOf(tag), "TITLE=t;ARTIST=a;");
}

TEST(FlacTag, CommentsWithoutPaddingAreRewrittenEvenWhenTheyShrink) {
  test::TTempDir dir;
  const std::string original = NativeFlac({{kFlacVorbisComment, CommentList("v", {"TITLE=long title"})}});
  const std::string path = dir.WriteFile("song.flac", original);
  const uint64_t inode = test::InodeOf(path);
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  // With no padding at all, even a shrinking comment block is not written in place: the file is
  // rewritten and gains a padding block.
  tag.SetTextFrameText("TITLE", "t");
  ASSERT_EQ(tag.SaveToFile(path), flacOK);
  EXPECT_NE(test::InodeOf(path), inode);
  EXPECT_EQ(Layout(test::ReadWholeFile(path)), "SCP!");
}

TEST(FlacTag, EmptyValuesAreNotWritten) {
  test::TTempDir dir;
  const std::string path =
      dir.WriteFile("song.flac", NativeFlac({{kFlacVorbisComment, CommentList("", {"TITLE=t"})}, {kFlacPadding, Padding(500)}}));
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  tag.DeleteAllFrames();
  // A tag with a name and no value, which the save must leave out.
  tag.AddTag("EMPTY");
  ASSERT_EQ(tag.SaveToFile(path), flacOK);
  // Nothing non-empty is left after the save.
  EXPECT_FALSE(tag.Exists());
  std::string vendor;
  const auto blocks = ListFlacBlocks(test::ReadWholeFile(path), 0);
  ASSERT_EQ(blocks[1].type, kFlacVorbisComment);
  EXPECT_TRUE(test::CommentsOf(blocks[1].body, &vendor).empty());
  // An empty vendor string is replaced by this default on save.
  EXPECT_EQ(vendor, "reference libFLAC 1.1.0 20030126");
}

TEST(FlacTag, PicturesAreAddedReplacedAndRemoved) {
  test::TTempDir dir;
  const std::string audio = FakeAudio(5000, 4);
  const std::string path = dir.WriteFile(
      "song.flac", NativeFlac({{kFlacVorbisComment, CommentList("v", {"TITLE=t"})}, {kFlacPadding, Padding(9000)}}, audio));
  TFlacTagCoverArtInfo info;
  info.PictureType = 3;
  info.MIMEType = "image/jpeg";
  info.Description = "Обложка";
  info.Width = 10;
  info.Height = 20;
  info.ColorDepth = 24;

  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  // Adds an empty picture slot and returns its index; SetCoverArt can only fill an existing slot,
  // so index 1 fails.
  EXPECT_EQ(tag.AddMetaDataCoverArt(nullptr, 0), 0);
  TMemoryStream picture(std::string("\xFF\xD8 first picture", 16));
  ASSERT_TRUE(tag.SetCoverArt(0, picture, info));
  EXPECT_FALSE(tag.SetCoverArt(1, picture, info));
  ASSERT_EQ(tag.SaveToFile(path), flacOK);

  // A picture of the same size but other bytes must reach the file too.
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  TMemoryStream second(std::string("\xFF\xD8 other picture", 16));
  ASSERT_TRUE(tag.SetCoverArt(0, second, info));
  ASSERT_EQ(tag.SaveToFile(path), flacOK);

  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  ASSERT_EQ(tag.CoverArtCount(), 1);
  TMemoryStream read;
  TFlacTagCoverArtInfo readInfo;
  ASSERT_TRUE(tag.GetCoverArt(0, read, readInfo));
  // GetCoverArt fills the stream and leaves its position at the start, ready to read.
  EXPECT_EQ(read.Bytes(), second.Bytes());
  EXPECT_EQ(read.Position(), 0);
  EXPECT_EQ(readInfo.Description, "Обложка");
  EXPECT_EQ(readInfo.MIMEType, "image/jpeg");
  EXPECT_EQ(readInfo.SizeOfPictureData, 16u);
  EXPECT_EQ(readInfo.Height, 20u);
  EXPECT_FALSE(tag.GetCoverArtInfo(1, readInfo));

  EXPECT_FALSE(tag.DeleteCoverArt(1));
  // Deleting the only picture removes its block from the file on save.
  EXPECT_TRUE(tag.DeleteCoverArt(0));
  ASSERT_EQ(tag.SaveToFile(path), flacOK);
  const std::string saved = test::ReadWholeFile(path);
  EXPECT_EQ(Layout(saved), "SCP!");
  EXPECT_EQ(saved.substr(saved.size() - audio.size()), audio);
}

TEST(FlacTag, CommentBlockDeclaredTooShortIsReadToItsRealEnd) {
  test::TTempDir dir;
  const std::string comments = CommentList("v", {"TITLE=t", "ARTIST=somebody"});
  std::string bytes = NativeFlac({{kFlacVorbisComment, comments}}, FakeAudio(3000, 5));
  // Byte 45 is the last of the comment block's three length bytes; with the comments under 256
  // bytes the header now claims 20 bytes fewer than the block holds.
  bytes[42 + 3] = static_cast<char>(comments.size() - 20);  // the length field's low byte
  const std::string path = dir.WriteFile("song.flac", bytes);
  TFlacTag tag;
  // The loader reads the comment list to its real end, so both comments load and the audio offset
  // lies after all of the bytes.
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(ValuesOf(tag), "TITLE=t;ARTIST=somebody;");
  EXPECT_EQ(tag.AudioOffset(), static_cast<int64_t>(bytes.size() - 3000));
  ASSERT_EQ(tag.SaveToFile(path), flacOK);
  size_t audioOffset = 0;
  const std::string saved = test::ReadWholeFile(path);
  EXPECT_EQ(Layout(saved), "SCP!");
  ListFlacBlocks(saved, 0, &audioOffset);
  // The save writes a correct length, and the audio follows the rebuilt metadata unchanged.
  EXPECT_EQ(saved.substr(audioOffset), FakeAudio(3000, 5));
}

TEST(FlacTag, SaveFailuresLeaveTheFileAlone) {
  test::TTempDir dir;
  const std::string original = NativeFlac({{kFlacVorbisComment, CommentList("v", {"TITLE=t"})}});
  const std::string path = dir.WriteFile("song.flac", original);
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  tag.SetTextFrameText("TITLE", "new title");

  // A directory at the replacement file's path makes creating the temporary file fail before
  // anything is written.
  std::filesystem::create_directory(ReplacementPathOf(path));  // the temporary file cannot be made
  EXPECT_EQ(tag.SaveToFile(path), flacCannotCreateTemporary);
  EXPECT_EQ(test::ReadWholeFile(path), original);
  std::filesystem::remove(ReplacementPathOf(path));

  {
    // Another process holds the file open for writing while this scope lasts.
    const test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    EXPECT_EQ(tag.SaveToFile(path), flacInUse);
  }
  EXPECT_EQ(test::ReadWholeFile(path), original);

  // Saving to a path that does not exist fails without creating a file.
  EXPECT_EQ(tag.SaveToFile(dir / "missing.flac"), flacFailed);
}


// --- Ogg FLAC ---

std::string OggFlacFirstPacket(uint16_t headerPackets) {
  // Ogg FLAC first packet: 0x7F and "FLAC", mapping version 1.0, then a big-endian count of the
  // header packets that follow.
  std::string packet = "\x7F" "FLAC\x01";
  packet += '\0';
  bytes::AppendU16BE(packet, headerPackets);
  // The native "fLaC" marker and STREAMINFO for 48000 Hz, one channel, 24 bits and 96000 samples,
  // that is 2 s.
  return packet + "fLaC" + FlacBlock(kFlacStreamInfo, false, test::StreamInfoBody(48000, 1, 24, 96000));
}

// Keeps the header pages apart from the audio pages so tests can check the audio pages are left
// byte for byte.
struct TOggFlacFile {
  std::string header;  // the header pages
  std::string audio;   // the audio pages
  std::string Bytes() const { return header + audio; }
};

TOggFlacFile OggFlac(const std::vector<std::string>& comments, size_t padding) {
  const uint32_t serial = 0x51E;
  TOggFlacFile file;
  // Three packets: the first packet (announcing two header packets), the comment block, and a
  // padding block carrying the last flag.
  file.header = test::OggPages({OggFlacFirstPacket(2), FlacBlock(kFlacVorbisComment, false, CommentList("v", comments)),
                                FlacBlock(kFlacPadding, true, Padding(padding))},
                               serial);
  const auto headerPages = test::SplitPages(file.header).size();
  // Audio pages share the header's serial, continue the page sequence after the header pages and
  // end at granule position 4096.
  file.audio = test::OggPages({FakeAudio(3000, 1), FakeAudio(5000, 2), FakeAudio(2000, 3)}, serial,
                              static_cast<uint32_t>(headerPages), 4096);
  return file;
}

// Drops the header packets so that audio packets can be compared across files whose header packet
// count differs.
std::vector<std::string> AudioPacketsOf(const std::string& file, size_t headerPackets) {
  auto packets = test::Packets(test::SplitPages(file));
  packets.erase(packets.begin(), packets.begin() + static_cast<ptrdiff_t>(headerPackets));
  return packets;
}

TEST(OggFlacTag, ReadsTheStreamAndItsComments) {
  test::TTempDir dir;
  const TOggFlacFile file = OggFlac({"TITLE=t", "artist=Борис"}, 100);
  const std::string path = dir.WriteFile("song.oga", file.Bytes());
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(tag.StreamType, fstOggFlac);
  EXPECT_EQ(tag.SampleRate(), 48000);
  EXPECT_EQ(tag.Channels(), 1);
  EXPECT_EQ(tag.BitsPerSample(), 24);
  EXPECT_DOUBLE_EQ(tag.Duration(), 2.0);
  EXPECT_EQ(tag.ChannelMode(), "Mono");
  EXPECT_EQ(tag.AudioOffset(), static_cast<int64_t>(file.header.size()));
  // The lowercase name is read back uppercased, as in native FLAC.
  EXPECT_EQ(ValuesOf(tag), "TITLE=t;ARTIST=Борис;");
}

TEST(OggFlacTag, SavesInPlaceWhenThePaddingPacketCanTakeUpTheDifference) {
  test::TTempDir dir;
  // A 600-character title and 300 bytes of padding give room for the shorter title plus a new
  // artist tag.
  const TOggFlacFile file = OggFlac({"TITLE=" + std::string(600, 't')}, 300);
  const std::string path = dir.WriteFile("song.oga", file.Bytes());
  const uint64_t inode = test::InodeOf(path);
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  tag.SetTextFrameText("TITLE", "short");
  tag.SetTextFrameText("ARTIST", "Исполнитель");
  ASSERT_EQ(tag.SaveToFile(path), flacOK);

  const std::string saved = test::ReadWholeFile(path);
  EXPECT_EQ(test::InodeOf(path), inode);
  EXPECT_EQ(saved.size(), file.Bytes().size());
  // Same size, same inode and every audio page unchanged: only the header pages were rewritten,
  // and page checksums still match.
  EXPECT_EQ(saved.substr(file.header.size()), file.audio);
  EXPECT_TRUE(test::PagesAreConsistent(test::SplitPages(saved)));
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(ValuesOf(tag), "TITLE=short;ARTIST=Исполнитель;");
}

TEST(OggFlacTag, RewritesAndRenumbersWhenTheHeaderPagesChange) {
  test::TTempDir dir;
  const TOggFlacFile file = OggFlac({"TITLE=t"}, 10);
  // An ID3v2 tag stands in front of the Ogg stream and must survive the rewrite.
  const std::string prefix = ID3v2Prefix(40);
  const std::string path = dir.WriteFile("song.oga", prefix + file.Bytes());
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  // Comments growing from one page to several change the header page count, so the audio pages
  // must take new sequence numbers.
  tag.SetTextFrameText("LYRICS", std::string(9000, 'l'));  // three pages of comments now
  ASSERT_EQ(tag.AddMetaDataCoverArt(nullptr, 0), 0);
  TMemoryStream picture(std::string(5000, 'p'));
  ASSERT_TRUE(tag.SetCoverArt(0, picture, TFlacTagCoverArtInfo{}));
  ASSERT_EQ(tag.SaveToFile(path), flacOK);

  const std::string saved = test::ReadWholeFile(path);
  EXPECT_EQ(saved.substr(0, prefix.size()), prefix);
  const auto pages = test::SplitPages(saved, prefix.size());
  EXPECT_TRUE(test::PagesAreConsistent(pages));
  const auto packets = test::Packets(pages);
  // The added picture makes four header packets, three after the first packet.
  ASSERT_EQ(packets.size(), 7u);  // first packet, comments, picture, padding, three audio packets
  // The first packet's header packet count is updated from 2 to 3.
  EXPECT_EQ(packets[0], OggFlacFirstPacket(3));
  EXPECT_EQ(static_cast<uint8_t>(packets[1][0]), kFlacVorbisComment);
  EXPECT_EQ(static_cast<uint8_t>(packets[2][0]), kFlacPicture);
  // The padding packet is rebuilt as a last-flagged 4092-byte block.
  EXPECT_EQ(packets[3], FlacBlock(kFlacPadding, true, Padding(4092)));
  // The audio packets keep their contents though their pages are renumbered.
  EXPECT_EQ(AudioPacketsOf(saved.substr(prefix.size()), 4), AudioPacketsOf(file.Bytes(), 3));
  // The last granule position is kept, so the 2 s duration is kept.
  EXPECT_EQ(pages.back().header.AbsolutePosition, 4096);

  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(tag.ReadFrameByNameAsText("LYRICS"), std::string(9000, 'l'));
  EXPECT_EQ(tag.CoverArtCount(), 1);
  EXPECT_DOUBLE_EQ(tag.Duration(), 2.0);
}

// --- Real files ---

nlohmann::json Expected() {
  // Expectations for the corpus, keyed by each file's path relative to the corpus directory.
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  return nlohmann::json::parse(in);
}

// A file counts as FLAC if the sniffed magic is "fLaC", the sniffed Ogg codec starts with "flac",
// or the name ends in ".flac" or ".oga".
bool IsFlacFile(const std::string& name, const nlohmann::json& entry) {
  const auto& sniff = entry.value("sniff", nlohmann::json::object());
  const std::string codec = sniff.value("ogg_codec", "");
  return sniff.value("magic", "") == "fLaC" || codec.starts_with("flac") || name.ends_with(".flac") ||
         name.ends_with(".oga");
}

// Where we read a real file differently from mutagen, and why.
const std::map<std::string, std::set<std::string>> kKnownDifferences = {
    // Written as a stream: STREAMINFO counts no samples, and the duration is taken from
    // STREAMINFO alone; mutagen falls back to the last page's granule position.
    {"music-metadata/ogg/audio.flac.ogg", {"length"}},
    // A PICTURE block longer than its header says: reading stops at the broken block (the
    // file is then never written to); mutagen guesses the picture's real end.
    {"mutagen/106-short-picture-block-size.flac", {"result", "pictures"}},
    // A PICTURE block whose header says 0 bytes is an empty block to us.
    {"tinytag/invalid_block_sizes.flac", {"pictures"}},
};

TEST(FlacTag, RealFilesReadAsMutagenReadsThem) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  int compared = 0;
  const nlohmann::json expected = Expected();
  for (const auto& [name, entry] : expected.items()) {
    if (!IsFlacFile(name, entry)) continue;
    SCOPED_TRACE(name);
    TFlacTag tag;
    const int result = tag.LoadFromFile((test::CorpusDir() / name).string());
    const nlohmann::json mutagen = entry.value("mutagen", nlohmann::json());
    // Only files that mutagen read as FLAC or Ogg FLAC are compared; the rest are skipped before
    // any check.
    if (mutagen.is_null() || (mutagen["kind"] != "FLAC" && mutagen["kind"] != "OggFLAC")) continue;
    const auto known = kKnownDifferences.find(name);
    const auto differs = [&](const std::string& what) {
      return known != kKnownDifferences.end() && known->second.contains(what);
    };
    if (!differs("result")) {
      // A file holding only STREAMINFO reports flacNoMetadataAfterStreamInfo and counts as read.
      EXPECT_TRUE(result == flacOK || result == flacNoMetadataAfterStreamInfo) << result;
    }
    const auto& info = mutagen["info"];
    EXPECT_EQ(tag.SampleRate(), info.value("sample_rate", 0));
    EXPECT_EQ(tag.Channels(), info.value("channels", 0));
    if (info.contains("bits_per_sample")) {
      EXPECT_EQ(tag.BitsPerSample(), info["bits_per_sample"].get<int>());
    }
    if (!differs("length")) {
      EXPECT_NEAR(tag.Duration(), info.value("length", 0.0), 1e-3);
    }
    const nlohmann::json tags = mutagen.value("tags", nlohmann::json::object());
    for (const auto& [key, values] : tags.items()) {
      // Long values were shortened to a prefix and "…" in the expectations.
      std::string value = values[0].get<std::string>();
      const bool shortened = value.ends_with("…");
      // "…" is three bytes in UTF-8, so the byte length of the literal is removed, and only that
      // many bytes of our value are compared.
      if (shortened) value.resize(value.size() - std::string_view("…").size());
      EXPECT_EQ(tag.ReadFrameByNameAsText(key).substr(0, shortened ? value.size() : std::string::npos), value) << key;
    }
    // Picture counts are compared for native FLAC only.
    if (mutagen["kind"] == "FLAC" && !differs("pictures")) {
      EXPECT_EQ(tag.CoverArtCount(), mutagen.value("pictures", 0));
    }
    ++compared;
  }
  // Guards against a corpus or filter change that silently compares almost nothing.
  EXPECT_GE(compared, 35);
}

TEST(FlacTag, TruncatedRealFilesLoadWithoutHarm) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TTempDir dir;
  const nlohmann::json expected = Expected();
  for (const auto& [name, entry] : expected.items()) {
    if (!IsFlacFile(name, entry)) continue;
    SCOPED_TRACE(name);
    const std::string bytes = test::ReadWholeFile(test::CorpusDir() / name);
    TFlacTag tag;
    tag.LoadFromFile((test::CorpusDir() / name).string());
    // Where the load failed the offset can be 0, making audioOffset - 1 wrap to a huge value that
    // the size check below skips.
    const auto audioOffset = static_cast<size_t>(tag.AudioOffset());
    // Cuts in the early metadata, around the audio offset and halfway through the file.
    for (const size_t cut : {size_t{3}, size_t{30}, size_t{45}, size_t{90}, audioOffset / 2, audioOffset - 1,
                             audioOffset + 1, bytes.size() / 2}) {
      // Cuts at or past the file's end would not shorten it.
      if (cut >= bytes.size()) continue;
      const std::string path = dir.WriteFile("cut.flac", bytes.substr(0, cut));
      TFlacTag cutTag;
      const int result = cutTag.LoadFromFile(path);
      EXPECT_LE(cutTag.Count(), tag.Count() + 1);
      // The metadata of a file cut inside it never reaches past the cut.
      if (result == flacOK && cutTag.Loaded) {
        // Loading a cut file must not claim audio starting beyond the bytes that exist.
        EXPECT_LE(cutTag.AudioOffset(), static_cast<int64_t>(cut)) << cut;
      }
    }
  }
}

}  // namespace
}  // namespace bd

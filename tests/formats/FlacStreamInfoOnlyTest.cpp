// FLAC streams whose only metadata block is STREAMINFO, as `flac --no-padding` and
// `metaflac --remove --dont-use-padding` leave them: valid files with no room for
// comments, which a save rewrites with the comments and a padding block after
// STREAMINFO.

#include "formats/FlacTagLibrary.h"

#include "TestSupport.h"
#include "VorbisFixtures.h"
#include "base/Bytes.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::FakeAudio;
using test::FlacBlock;

// An ID3v2.3 tag of ten bytes of padding.
const std::string kID3v2Prefix = std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0');

TEST(FlacStreamInfoOnly, NativeFileIsRewrittenWithCommentsPictureAndPadding) {
  test::TTempDir dir;
  for (const std::string& prefix : {std::string(), kID3v2Prefix}) {
    SCOPED_TRACE(prefix.size());
    const std::string original = test::NativeFlac({}, FakeAudio(20000), prefix);
    const std::string path = dir.WriteFile("song.flac", original);
    TFlacTag tag;
    ASSERT_EQ(tag.LoadFromFile(path), flacNoMetadataAfterStreamInfo);
    EXPECT_TRUE(tag.Loaded);
    EXPECT_DOUBLE_EQ(tag.Duration(), 10.0);
    EXPECT_EQ(tag.AudioOffset(), static_cast<int64_t>(prefix.size() + 42));
    tag.SetTextFrameText("TITLE", "Новое");
    ASSERT_EQ(tag.AddMetaDataCoverArt(nullptr, 0), 0);
    TMemoryStream picture(std::string("\xFF\xD8 picture"));
    ASSERT_TRUE(tag.SetCoverArt(0, picture, TFlacTagCoverArtInfo{}));
    ASSERT_EQ(tag.SaveToFile(path), flacOK);

    const std::string saved = test::ReadWholeFile(path);
    EXPECT_EQ(saved.substr(0, prefix.size() + 4), prefix + "fLaC");
    size_t audioOffset = 0;
    const auto blocks = test::ListFlacBlocks(saved, prefix.size(), &audioOffset);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].type, kFlacStreamInfo);
    EXPECT_FALSE(blocks[0].last);
    EXPECT_EQ(blocks[0].body, original.substr(prefix.size() + 8, 34));
    EXPECT_EQ(blocks[1].type, kFlacPicture);
    EXPECT_EQ(blocks[2].type, kFlacVorbisComment);
    EXPECT_EQ(test::CommentsOf(blocks[2].body), std::vector<std::string>{"TITLE=Новое"});
    EXPECT_EQ(blocks[3].type, kFlacPadding);
    EXPECT_TRUE(blocks[3].last);
    EXPECT_EQ(blocks[3].body.size(), 4092u);
    EXPECT_EQ(saved.substr(audioOffset), FakeAudio(20000));

    ASSERT_EQ(tag.LoadFromFile(path), flacOK);
    EXPECT_EQ(tag.ReadFrameByNameAsText("TITLE"), "Новое");
    EXPECT_EQ(tag.CoverArtCount(), 1);
  }
}

// The Ogg FLAC mapping wants a comment packet after the first one; a stream without one
// gets it, and its audio pages follow the new header pages with fresh numbers.
TEST(FlacStreamInfoOnly, OggFlacStreamGetsItsHeaderPackets) {
  test::TTempDir dir;
  const uint32_t serial = 0x51E;
  const auto firstPacket = [](uint16_t headerPackets, bool last) {
    std::string packet = std::string("\x7F" "FLAC\x01\0", 7);
    bytes::AppendU16BE(packet, headerPackets);
    return packet + "fLaC" + FlacBlock(kFlacStreamInfo, last, test::StreamInfoBody(48000, 1, 24, 96000));
  };
  const std::vector<std::string> audio = {FakeAudio(3000, 1), FakeAudio(5000, 2)};
  const std::string original = test::OggPages({firstPacket(0, true)}, serial) + test::OggPages(audio, serial, 1, 4096);
  const std::string path = dir.WriteFile("song.oga", original);
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacNoMetadataAfterStreamInfo);
  EXPECT_EQ(tag.StreamType, fstOggFlac);
  tag.SetTextFrameText("TITLE", "t");
  ASSERT_EQ(tag.SaveToFile(path), flacOK);

  const auto pages = test::SplitPages(test::ReadWholeFile(path));
  EXPECT_TRUE(test::PagesAreConsistent(pages));
  const auto packets = test::Packets(pages);
  ASSERT_EQ(packets.size(), 5u);  // first packet, comments, padding, the audio
  EXPECT_EQ(packets[0], firstPacket(2, false));
  EXPECT_EQ(static_cast<uint8_t>(packets[1][0]), kFlacVorbisComment);
  EXPECT_EQ(static_cast<uint8_t>(packets[2][0]), kFlacPadding | 0x80);
  EXPECT_EQ(std::vector<std::string>(packets.begin() + 3, packets.end()), audio);
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  EXPECT_EQ(tag.ReadFrameByNameAsText("TITLE"), "t");
  EXPECT_DOUBLE_EQ(tag.Duration(), 2.0);
}

}  // namespace
}  // namespace bd

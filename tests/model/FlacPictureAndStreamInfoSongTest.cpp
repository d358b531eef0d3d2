// The picture blocks a FLAC or Ogg cover is written in say the JPEG's size and colour
// depth, and a FLAC file of STREAMINFO alone takes a song and a cover like any other.

#include "formats/FlacTagLibrary.h"
#include "formats/VorbisFixtures.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

// JpegCoverArtInfo takes the size and depth from the JPEG's frame header. A one-component (grey)
// JPEG gives depth 8 and a colour one gives 24. Bytes that are not a JPEG, that end before a frame
// header, or that are empty give zeros for all three, yet the picture type, MIME type and empty
// description are still filled in.
TEST(JpegCoverArtInfo, SizeAndDepthFromTheJpegHeader) {
  const std::string grey = test::Jpeg(64, 48);
  const struct {
    const char* name;
    std::string jpeg;
    uint32_t width, height, depth;
  } cases[] = {
      {"grey", grey, 64, 48, 8},
      {"colour", test::Jpeg(30, 200, true), 30, 200, 24},
      {"not a JPEG", test::PngSignature(), 0, 0, 0},
      {"cut off before its frame header", grey.substr(0, 20), 0, 0, 0},
      {"empty", "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture type passed in comes back unchanged, and NoOfColors stays 0 in every case.
    const TCoverArtInfo info = JpegCoverArtInfo(3, c.jpeg);
    EXPECT_EQ(info.PictureType, 3u);
    EXPECT_EQ(info.MIMEType, "image/jpeg");
    EXPECT_EQ(info.Description, "");
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.ColorDepth, c.depth);
    EXPECT_EQ(info.NoOfColors, 0u);
  }
}

TEST(FlacStreamInfoOnlySong, TakesASongAndACover) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.flac", test::NativeFlac({}, test::FakeAudio(20000)));
  const TSong song = test::CyrillicSong();
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
  const std::string cover = test::Jpeg(40, 30, true);
  // SetCover writes whatever the shared CoverImage() holds, so it has to be loaded first.
  ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
  ASSERT_TRUE(SetCover(path)) << LastWriteError();

  TSong read;
  ASSERT_TRUE(ReadSong(path, read));
  EXPECT_EQ(read.Title, song.Title);
  EXPECT_EQ(read.Lyrics, song.Lyrics);
  EXPECT_DOUBLE_EQ(read.Performance.Duration, 10.0);
  // Clearing the shared image before LoadCover shows that the bytes compared next came from the
  // file, not from the earlier LoadFromBytes.
  CoverImage().Clear();
  ASSERT_TRUE(LoadCover(path));
  EXPECT_EQ(CoverImage().Bytes(), cover);
  // The file still ends with the same audio bytes, so both writes changed only the metadata in
  // front of them.
  EXPECT_TRUE(test::ReadWholeFile(path).ends_with(test::FakeAudio(20000)));
  TFlacTag tag;
  ASSERT_EQ(tag.LoadFromFile(path), flacOK);
  TFlacTagCoverArtInfo info;
  // Index 0 is the first picture block. Its size and depth must match the 40x30 colour JPEG that
  // was written.
  ASSERT_TRUE(tag.GetCoverArtInfo(0, info));
  EXPECT_EQ(info.Width, 40u);
  EXPECT_EQ(info.Height, 30u);
  EXPECT_EQ(info.ColorDepth, 24u);
}

}  // namespace
}  // namespace bd

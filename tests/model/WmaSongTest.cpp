// WMA songs: the fields and stream properties a song takes from the file, a written
// song read back, and the front cover.

#include "formats/WMAFile2.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"

#include "formats/ASFFixtures.h"
#include "ScriptedUI.h"
#include "TestSupport.h"
#include "model/SongFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace bd {
namespace {

using test::AsfContentDescription;
using test::AsfExtendedContentDescription;
using test::AsfMetadataLibrary;
using test::AsfPicture;
using test::AsfText;
using test::TAsfFixture;

// Whatever fails, the song model shows nothing: its callers decide what to tell.
class WMASongTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(ui_.Messages.empty()); }
  std::string Write(const TAsfFixture& fixture) { return dir_.WriteFile("song.wma", fixture.Bytes()); }
  test::TTempDir dir_;
  test::TScriptedInterface ui_;
};

TEST_F(WMASongTest, ReadsFieldsAndWholeSecondsKilobitsAndChannelCount) {
  TAsfFixture fixture;
  fixture.Objects.push_back(AsfContentDescription("Название", "Артист", "(c)", "Комментарий"));
  fixture.Objects.push_back(AsfExtendedContentDescription({{"WM/AlbumTitle", asf::dtText, AsfText("Альбом")},
                                                          {"WM/TrackNumber", asf::dtText, AsfText("3/12")},
                                                          {"WM/Lyrics", asf::dtText, AsfText("a\rb")}}));
  TSong song;
  ASSERT_TRUE(ReadSong(Write(fixture), song));
  EXPECT_EQ(song.Title, "Название");
  EXPECT_EQ(song.Artist, "Артист");
  EXPECT_EQ(song.Album, "Альбом");
  EXPECT_EQ(song.Track, "3/12");
  EXPECT_EQ(song.Comment, "Комментарий");
  EXPECT_EQ(song.Copyright, "(c)");
  EXPECT_EQ(song.Lyrics, "a\rb");  // line breaks as stored
  EXPECT_EQ(song.Performance.FileSize, static_cast<int64_t>(fixture.Bytes().size()));
  EXPECT_EQ(song.Performance.Duration, 65.0);  // 65,123 ms
  EXPECT_EQ(song.Performance.BitRateInt, 128);
  EXPECT_EQ(song.Performance.BitRate, "128");
  EXPECT_EQ(song.Performance.SampleRate, "44100");
  EXPECT_EQ(song.Performance.Channel, "2");
}

TEST_F(WMASongTest, WrittenSongReadsBackAndEmptyFieldsGo) {
  TAsfFixture fixture;
  fixture.Objects.push_back(AsfExtendedContentDescription({{"WM/Genre", asf::dtText, AsfText("Rock")},
                                                          {"WM/Mood", asf::dtText, AsfText("calm")}}));
  const std::string path = Write(fixture);
  TSong song;
  song.Title = "Title";
  song.Artist = "Artist";
  song.Album = "Album";
  song.Year = "2001";
  song.Track = "3/12";
  song.Composer = "Composer";
  song.Copyright = "Copyright";
  song.URL = "http://example.org";
  song.Encoder = "Encoder";
  song.Lyrics = "one\r\ntwo";
  song.Publisher = "not stored";
  ASSERT_TRUE(WriteSong(path, song));
  TSong read;
  ASSERT_TRUE(ReadSong(path, read));
  for (TCompactText TSong::*field : {&TSong::Title, &TSong::Artist, &TSong::Album, &TSong::Year, &TSong::Track,
                                    &TSong::Composer, &TSong::Copyright, &TSong::URL, &TSong::Encoder,
                                    &TSong::Lyrics})
    EXPECT_EQ(read.*field, song.*field);
  EXPECT_EQ(read.Genre, "");
  EXPECT_EQ(read.Publisher, "");
  EXPECT_NE(test::ReadWholeFile(path).find(AsfText("calm")), std::string::npos);  // other attributes stay
}

// A write the engine refuses says why in the program's words, never the engine's English;
// what the system refused is said in the system's words, as for every format.
TEST_F(WMASongTest, FailedWritesSayWhyInTheProgramsWords) {
  TAsfFixture unreadable;
  unreadable.HeaderExtension = false;  // not a file the reader takes
  // The reader takes it, the editor does not: its descriptor list runs past its object.
  TAsfFixture editable;
  editable.Objects.push_back(AsfContentDescription("Old title", "Artist"));
  editable.Objects.push_back(AsfExtendedContentDescription({{"WM/Genre", asf::dtText, AsfText("Rock")}}));
  std::string damaged = editable.Bytes();
  damaged[damaged.find(asf::kExtendedContentDescriptionObject.View()) + 24] = '\x40';
  TSong song;
  song.Title = "Title";
  TSong tooLong;
  tooLong.Title = std::string(40'000, 'x');  // beyond what the Content Description holds
  const struct {
    const char* what;
    std::string bytes;
    TSong song;
    std::string reason;
  } cases[] = {
      {"unreadable header", unreadable.Bytes(), song, SystemErrorMessage(ENOTSUP)},
      {"refused by the editor", damaged, song, "заголовок WMA не читается"},
      {"refused value", editable.Bytes(), tooLong, "значение поля не помещается в заголовок WMA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.WriteFile("song.wma", c.bytes);
    const TWriteResult written = WriteSong(path, c.song);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Reason(), c.reason);
    EXPECT_EQ(LastWriteError(), c.reason);
    EXPECT_TRUE(test::ReadWholeFile(path) == c.bytes);
  }

  // A file another program is writing: neither the texts nor the cover go in.
  const std::string path = Write(editable);
  const test::TWriterProcess writer(path);
  ASSERT_TRUE(writer.Holding());
  const std::string busy = SystemErrorMessage(EBUSY);
  EXPECT_EQ(WriteSong(path, song).Reason(), busy);
  TCoverImage cover;
  ASSERT_TRUE(cover.LoadFromBytes(test::Jpeg(8, 8)));
  EXPECT_EQ(SetCover(path, cover).Reason(), busy);
  EXPECT_TRUE(test::ReadWholeFile(path) == editable.Bytes());
}

// The Content Description holds a text of up to 32,767 UTF-16 units. A longer title,
// artist or comment in a file without that entry is stored where the reader finds it;
// the save never reports success with the field reading back empty.
TEST_F(WMASongTest, TextsTooLongForTheContentDescriptionReadBack) {
  TAsfFixture withoutDescription;
  withoutDescription.Objects.push_back(AsfExtendedContentDescription({{"WM/Genre", asf::dtText, AsfText("Rock")}}));
  TAsfFixture withOtherEntries;
  withOtherEntries.Objects.push_back(AsfContentDescription("", "", "(c)"));
  std::string longest;
  for (int i = 0; i < 32'767; ++i) longest += "Я";
  const std::string texts[] = {longest, longest + "Я", std::string(40'000, 'x')};
  for (const TAsfFixture* fixture : {&withoutDescription, &withOtherEntries}) {
    for (TCompactText TSong::*field : {&TSong::Title, &TSong::Artist, &TSong::Comment}) {
      for (const std::string& text : texts) {
        SCOPED_TRACE(std::to_string(text.size()) + " bytes, " +
                     (fixture == &withoutDescription ? "no Content Description" : "other entries"));
        const std::string path = Write(*fixture);
        TSong song;
        song.*field = text;
        ASSERT_TRUE(WriteSong(path, song));
        TSong read;
        ASSERT_TRUE(ReadSong(path, read));
        EXPECT_TRUE(read.*field == text) << (read.*field).size() << " bytes read back";
      }
    }
  }
}

// As in other formats, a file that does not read gives a song without fields.
TEST_F(WMASongTest, AFailedReadLeavesTheFieldsEmpty) {
  TAsfFixture fixture;
  fixture.Objects.push_back(AsfContentDescription("Title", "Artist"));
  fixture.DataObject = false;
  for (const std::string& path : {Write(fixture), dir_ / "missing.wma"}) {
    TSong song;
    song.Title = "old";
    song.Album = "old";
    ASSERT_TRUE(ReadSong(path, song));
    EXPECT_EQ(song.Title, "") << path;
    EXPECT_EQ(song.Album, "") << path;
  }
}

TEST_F(WMASongTest, CoverIsTheJpegFrontPicture) {
  TAsfFixture fixture;
  const std::string back = test::Jpeg(4, 4);
  fixture.ExtensionObjects.push_back(AsfMetadataLibrary({{"WM/Picture", asf::dtBytes, AsfPicture(4, "image/jpeg", "", back)}}));
  const std::string path = Write(fixture);
  EXPECT_FALSE(LoadCover(path));  // only a back cover

  ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(16, 8)));
  ASSERT_TRUE(SetCover(path));
  CoverImage().Clear();
  ASSERT_TRUE(LoadCover(path));
  EXPECT_EQ(CoverImage().Width(), 16);

  ASSERT_TRUE(DeleteCover(path));
  EXPECT_FALSE(LoadCover(path));
  std::string picture;
  std::string description;
  EXPECT_TRUE(WMAGetPicture(path, 4, "image/jpeg", picture, description));  // the back cover stays
  EXPECT_EQ(picture, back);
  EXPECT_TRUE(DeleteCover(path));  // nothing left to remove
}

}  // namespace
}  // namespace bd

// Reading and writing Monkey's Audio songs and their covers through the APEv2 tag.

#include "base/SafeFile.h"
#include "formats/APEv2Library.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "TestSupport.h"

#include <cerrno>
#include <cmath>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::ReadWholeFile;

// A Monkey's Audio 3.97 stream: 2 channels at 44100 Hz, 2 x 294912 + 1000 samples.
std::string ApeStream() {
  // The header fields come to 36 bytes; with the 20000 filler bytes below, the stream is 20036
  // bytes, the figure the bit-rate check relies on.
  std::string bytes = "MAC ";
  // 3970 is the version 3.97 named above, little-endian like every field that follows.
  bytes::AppendU16LE(bytes, 3970);
  bytes::AppendU16LE(bytes, 2000);  // compression
  bytes::AppendU16LE(bytes, 0);     // flags
  bytes::AppendU16LE(bytes, 2);
  bytes::AppendU32LE(bytes, 44100);
  bytes::AppendU32LE(bytes, 44);
  bytes::AppendU32LE(bytes, 0);
  // Three frames, with the 1000 of the next field, give the 2 x 294912 + 1000 samples named above:
  // two full frames plus a short last one.
  bytes::AppendU32LE(bytes, 3);  // frames
  bytes::AppendU32LE(bytes, 1000);
  bytes::AppendU32LE(bytes, 0);
  return bytes + std::string(20000, '\x21');
}

// An ID3v1 tag is a fixed 128 bytes starting with "TAG"; tests check that every write keeps it as
// the file's last 128 bytes.
std::string ID3v1() {
  std::string tag = "TAGid3v1 title";
  tag.resize(128, '\0');
  return tag;
}

// One APEv2 item as a test states it: text unless the test marks it binary.
struct TItem {
  std::string Name;
  std::string Value;
  TAPEv2FrameFormat Format = ffText;
};

// Reads the tag straight from the file, past the song model, so tests can check item names, their
// order, values and formats as stored.
std::vector<TItem> Items(const std::string& file) {
  TAPEv2Tag tag;
  tag.LoadFromFile(file);
  std::vector<TItem> items;
  for (const TAPEv2Frame& frame : tag.Frames) items.push_back({frame.Name, frame.Stream, frame.Format});
  return items;
}

class ApeSongTest : public ::testing::Test {
 protected:
  // A song file whose tag holds `items`, followed by an ID3v1 tag.
  std::string Ape(const std::vector<TItem>& items, const std::string& name = "song.ape") {
    // The stream and ID3v1 tag are written first and the APEv2 tag is then saved into that file;
    // later checks expect the stream to stay first and the ID3v1 tag last.
    const std::string path = dir.WriteFile(name, ApeStream() + ID3v1());
    TAPEv2Tag tag;
    // AddFrame runs once per item, so two items of one name stay two frames, which the duplicate
    // cases rely on.
    for (const TItem& item : items) {
      TAPEv2Frame& frame = tag.AddFrame(item.Name);
      frame.Stream = item.Value;
      frame.Format = item.Format;
    }
    // With no items nothing is saved, leaving a file with no APEv2 tag at all.
    if (!items.empty()) {
      // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a helper that returns
      // a value.
      EXPECT_EQ(tag.SaveToFile(path), apeOK);
    }
    return path;
  }

  test::TTempDir dir;
};

TEST_F(ApeSongTest, TextItemsOfAnyCaseFillTheSongAndTheLaterOfTwoWins) {
  const std::string file = Ape({{"title", "Группа крови"},
                                {"ARTIST", "first"},
                                {"Artist", "Кино"},
                                {"Album", "binary", ffBinary},
                                {"Band", "Кино и друзья"},
                                {"Publisher", "Мелодия"},
                                {"Year", "1988"},
                                {"Track", "1/10"},
                                {"Lyrics", "Тёплое место,\rно улицы ждут"},
                                {"Replaygain_Track_Gain", "-3.2 dB"}});
  // Names match in any letter case ("title" fills Title), the later of the two artists wins, the
  // binary Album fills nothing and the gain item maps to no field.
  TSong song;
  ASSERT_TRUE(ReadSong(file, song));
  EXPECT_EQ(song.Title, "Группа крови");
  EXPECT_EQ(song.Artist, "Кино");
  EXPECT_EQ(song.Album, "");
  EXPECT_EQ(song.Band, "Кино и друзья");
  EXPECT_EQ(song.Publisher, "Мелодия");
  EXPECT_EQ(song.Year, "1988");
  EXPECT_EQ(song.Track, "1/10");
  EXPECT_EQ(song.Lyrics, "Тёплое место,\rно улицы ждут") << "line breaks stay as stored";

  // (589824 + 1000) / 44100 is about 13.397 seconds.
  const double duration = (2 * 294912 + 1000) / 44100.0;
  EXPECT_DOUBLE_EQ(song.Performance.Duration, duration);
  // The stream and the APEv2 header, which the tag's size leaves out.
  EXPECT_EQ(song.Performance.BitRateInt, std::lround((20036 + 32) * 8 / 1000.0 / duration));
  EXPECT_EQ(song.Performance.BitRate, std::to_string(song.Performance.BitRateInt));
  EXPECT_EQ(song.Performance.SampleRate, "44100");
  EXPECT_EQ(song.Performance.Channel, "2");
  // Unlike the bit rate, FileSize counts every byte of the file, tags included.
  EXPECT_EQ(song.Performance.FileSize, static_cast<int64_t>(std::filesystem::file_size(file)));
}

TEST_F(ApeSongTest, WritingSetsTheFieldsAndLeavesOtherItemsAlone) {
  // TITLE and the later "title" share a name in any case; Band is cleared because the written song
  // leaves it empty.
  const std::string file = Ape({{"TITLE", "old"},
                                {"Cover Art (Front)", std::string("\0\xFF\xD8", 3), ffBinary},
                                {"Band", "old band"},
                                {"title", "repeated"},
                                {"Replaygain_Track_Gain", "-3.2 dB"}});
  TSong song;
  song.Title = "Звезда";
  song.Artist = "Кино";
  song.Track = "3/12";
  song.Comment = "  ";  // only blanks: no item
  song.Lyrics = "строка 1\r\nстрока 2";
  // The song starts empty, so every field not set here is written as empty.
  ASSERT_TRUE(WriteSong(file, song)) << LastWriteError();

  const std::vector<TItem> items = Items(file);
  std::vector<std::string> names;
  for (const TItem& item : items) names.push_back(item.Name);
  // Kept items stay in place: TITLE takes the new title and the cover and gain items are
  // untouched, while the repeated title and the emptied Band go; new items follow in the writer's
  // own order, Track before Artist, and the blank Comment adds none.
  EXPECT_EQ(names, (std::vector<std::string>{"TITLE", "Cover Art (Front)", "Replaygain_Track_Gain", "Track", "Artist",
                                             "Lyrics"}));
  EXPECT_EQ(items[0].Value, "Звезда");
  EXPECT_EQ(items[1].Format, ffBinary);
  EXPECT_EQ(items[3].Value, "3/12");
  // The ID3v1 tag still ends the file after the APEv2 tag is rewritten.
  EXPECT_TRUE(ReadWholeFile(file).ends_with(ID3v1()));

  TSong read;
  ASSERT_TRUE(ReadSong(file, read));
  EXPECT_EQ(read.Title, song.Title);
  EXPECT_EQ(read.Lyrics, song.Lyrics);
  EXPECT_EQ(read.Band, "");
}

TEST_F(ApeSongTest, ATagLeftWithoutItemsIsTakenOutAndAFileWithoutTagGetsOne) {
  const std::string file = Ape({{"Title", "only item"}});
  // An empty song leaves the tag no items, so the tag is removed and the file is byte for byte the
  // untagged one.
  EXPECT_TRUE(WriteSong(file, TSong{})) << LastWriteError();
  EXPECT_EQ(ReadWholeFile(file), ApeStream() + ID3v1());
  EXPECT_TRUE(WriteSong(file, TSong{})) << "nothing to take out is no failure";

  TSong song;
  song.Album = "Альбом";
  // A file without a tag gets a new one holding only the set field, and the stream stays at the
  // start.
  ASSERT_TRUE(WriteSong(file, song)) << LastWriteError();
  ASSERT_EQ(Items(file).size(), 1u);
  EXPECT_EQ(Items(file)[0].Name, "Album");
  EXPECT_TRUE(ReadWholeFile(file).starts_with(ApeStream()));
}

TEST_F(ApeSongTest, CoverIsTheFirstBinaryPictureAndIsWrittenAsCoverArtFront) {
  const std::string png = test::PngSignature();
  const std::string back = test::Jpeg(16, 9);
  // The Title's bytes look like a picture after a NUL, yet it is a text item; the back cover's
  // value is a file name ending in NUL, then the JPEG.
  const std::string file = Ape({{"Title", std::string("text\0\xFF\xD8", 7)},
                                {"Cover Art (Back)", std::string("back.jpg\0", 9) + back, ffBinary}});
  ASSERT_TRUE(LoadCover(file)) << "a text item holds no picture";
  // The cover is the bytes after the first NUL of the first binary picture item, so "back.jpg" is
  // dropped.
  EXPECT_EQ(CoverImage().Bytes(), back);

  const std::string front = test::Jpeg(40, 30);
  ASSERT_TRUE(CoverImage().LoadFromBytes(front));
  // SetCover writes what CoverImage holds, so the image must be loaded first.
  ASSERT_TRUE(SetCover(file)) << LastWriteError();
  std::vector<TItem> items = Items(file);
  ASSERT_EQ(items.size(), 3u);
  // A new front cover is appended after the kept items, named with a lower-case "front", with an
  // empty description: one NUL before the JPEG.
  EXPECT_EQ(items[2].Name, "Cover Art (front)");
  EXPECT_EQ(items[2].Value, std::string(1, '\0') + front);
  EXPECT_EQ(items[2].Format, ffBinary);

  // An existing front cover, in whatever letter case, is replaced where it is.
  const std::string file2 = Ape({{"COVER ART (FRONT)", std::string("\0", 1) + png, ffBinary}}, "png.ape");
  // This file's only cover is a PNG, so LoadCover fails.
  EXPECT_FALSE(LoadCover(file2)) << "a PNG cover reads as absent";
  ASSERT_TRUE(CoverImage().LoadFromBytes(front));
  ASSERT_TRUE(SetCover(file2)) << LastWriteError();
  items = Items(file2);
  ASSERT_EQ(items.size(), 1u);
  // The item keeps its name's letter case and its place; only its value changes.
  EXPECT_EQ(items[0].Name, "COVER ART (FRONT)");
  EXPECT_EQ(items[0].Value, std::string(1, '\0') + front);

  // Removing the front cover leaves the back one, which LoadCover then finds again.
  ASSERT_TRUE(DeleteCover(file)) << LastWriteError();
  ASSERT_TRUE(LoadCover(file));
  EXPECT_EQ(CoverImage().Bytes(), back);
  ASSERT_TRUE(DeleteCover(file2)) << LastWriteError();
  EXPECT_EQ(ReadWholeFile(file2), ApeStream() + ID3v1()) << "the cover was the tag's only item";
  // Deleting from a file with no tag still succeeds.
  EXPECT_TRUE(DeleteCover(file2));
}

TEST_F(ApeSongTest, FailedWritesSayWhyAndLeaveFilesAlone) {
  // A tag of an unknown version cannot be read, so it is not replaced.
  std::string tag = "APETAGEX";
  // An unknown version; with the size and 16 zero bytes, the footer is 32 bytes after "APETAGEX".
  bytes::AppendU32LE(tag, 3000);
  bytes::AppendU32LE(tag, 32);
  tag.append(16, '\0');
  const std::string unknown = dir.WriteFile("v3.ape", ApeStream() + tag);
  TSong song;
  song.Title = "x";
  // The write is refused with ENOTSUP instead of replacing the unreadable tag, and SetCover is
  // refused the same way.
  EXPECT_FALSE(WriteSong(unknown, song));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(ENOTSUP));
  ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(4, 4)));
  EXPECT_FALSE(SetCover(unknown));
  EXPECT_EQ(ReadWholeFile(unknown), ApeStream() + tag);

  const std::string busy = Ape({{"Title", "old"}}, "busy.ape");
  const std::string before = ReadWholeFile(busy);
  // While the other process holds the file, the write fails with EBUSY and the bytes stay as they
  // were.
  test::TWriterProcess writer(busy);
  ASSERT_TRUE(writer.Holding());
  EXPECT_FALSE(WriteSong(busy, song));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(EBUSY));
  EXPECT_EQ(ReadWholeFile(busy), before);
}

TEST_F(ApeSongTest, SeveralValuesOfAnItemShowOnePerLine) {
  // 24 bytes: 10 for "Audioslave", a NUL, 13 for "Chris Cornell"; the NUL separates the item's
  // values.
  const std::string file = Ape({{"Artist", std::string("Audioslave\0Chris Cornell", 24)},
                                {"Comment", std::string("one\0two", 7)}});
  TSong song;
  ASSERT_TRUE(ReadSong(file, song));
  // Each NUL-separated value shows as one line, joined with \r\n.
  EXPECT_EQ(song.Artist, "Audioslave\r\nChris Cornell");
  EXPECT_EQ(song.Comment, "one\r\ntwo");

  song.Artist = "Кино\r\nЦой";
  song.Comment = "строка 1\r\nстрока 2";  // a comment's line breaks are its own
  ASSERT_TRUE(WriteSong(file, song));
  const std::vector<TItem> items = Items(file);
  // An absent item yields "(missing)" so a failed comparison prints a readable value.
  const auto value = [&](const std::string& name) {
    for (const TItem& item : items)
      if (item.Name == name) return item.Value;
    return std::string("(missing)");
  };
  // The set field's lines become NUL-separated values again: "Кино" and "Цой" take 8 and 6 bytes
  // in UTF-8, plus the NUL, 15.
  EXPECT_EQ(value("Artist"), std::string("Кино\0Цой", 15));
  EXPECT_EQ(value("Comment"), "строка 1\r\nстрока 2");
}

}  // namespace
}  // namespace bd

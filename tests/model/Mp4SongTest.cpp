// Reading and writing MP4 songs and their covers. The files are built atom by atom: one
// AAC track of 2 s at 44100 Hz, stereo, declaring 128 kbit/s, its moov before the media.

#include "base/Bytes.h"
#include "base/SafeFile.h"
#include "formats/MP4TagLibrary.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongListView.h"
#include "model/SongFixtures.h"
#include "TestSupport.h"

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

namespace bd {
namespace {

std::string U16(uint16_t v) {
  std::string s;
  bytes::AppendU16BE(s, v);
  return s;
}

std::string U32(uint32_t v) {
  std::string s;
  bytes::AppendU32BE(s, v);
  return s;
}

std::string Atom(std::string_view type, std::string_view payload) {
  return U32(static_cast<uint32_t>(payload.size() + 8)) + std::string(type) + std::string(payload);
}

std::string FullAtom(std::string_view type, std::string_view payload) { return Atom(type, U32(0) + std::string(payload)); }
std::string Data(uint32_t type, std::string_view payload) { return Atom("data", U32(type) + U32(0) + std::string(payload)); }
std::string TextItem(std::string_view name, std::string_view text) { return Atom(name, Data(kMP4DataText, text)); }

// ES descriptor > decoder configuration with the average bit rate > AAC LC, 44100 Hz, stereo.
std::string Esds() {
  const std::string decoderSpecific("\x05\x02\x12\x10", 4);
  const std::string decoderConfig = std::string("\x40\x15\0\0\0", 5) + U32(128000) + U32(128000) + decoderSpecific;
  const std::string es = std::string("\0\x01\0\x04", 4) + static_cast<char>(decoderConfig.size()) + decoderConfig;
  return FullAtom("esds", "\x03" + std::string(1, static_cast<char>(es.size())) + es);
}

const std::string kMedia = "media data, chunk 1";

// The chunk offset is that of the media data after the ftyp and the moov.
std::string Mp4File(const std::string& items) {
  const std::string ftyp = Atom("ftyp", "M4A " + U32(0) + "M4A mp42isom");
  const std::string entry = Atom("mp4a", std::string(6, '\0') + U16(1) + std::string(8, '\0') + U16(2) + U16(16) +
                                             U32(0) + U32(44100u << 16) + Esds());
  const std::string mdhd = FullAtom("mdhd", U32(0) + U32(0) + U32(44100) + U32(88200) + U32(0));
  const std::string hdlr = FullAtom("hdlr", U32(0) + "soun" + std::string(13, '\0'));
  const std::string mvhd = FullAtom("mvhd", U32(0) + U32(0) + U32(1000) + U32(2000) + std::string(80, '\0'));
  const std::string meta = FullAtom("meta", FullAtom("hdlr", U32(0) + "mdirappl" + std::string(9, '\0')) + Atom("ilst", items));
  const auto moov = [&](uint32_t chunkOffset) {
    const std::string stbl =
        Atom("stbl", FullAtom("stsd", U32(1) + entry) + FullAtom("stco", U32(1) + U32(chunkOffset)));
    return Atom("moov", mvhd + Atom("trak", Atom("mdia", mdhd + hdlr + Atom("minf", stbl))) + Atom("udta", meta));
  };
  const auto mediaOffset = static_cast<uint32_t>(ftyp.size() + moov(0).size() + 8);
  return ftyp + moov(mediaOffset) + Atom("mdat", kMedia);
}

// What the one chunk offset of the file points at.
std::string ChunkAtOffset(const std::string& path) {
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  const auto stco = FindAtomPath(*file, *FindChildAtom(*file, 0, file->Size(), "moov"),
                                 {"trak", "mdia", "minf", "stbl", "stco"});
  uint32_t offset = 0;
  std::string chunk;
  EXPECT_TRUE(stco && file->Seek(stco->PayloadOffset() + 8) && file->ReadU32BE(offset) && file->Seek(offset) &&
              file->ReadBytes(chunk, kMedia.size()));
  return chunk;
}

void EditTag(const std::string& path, const std::function<void(TMP4Tag&)>& edit) {
  TMP4Tag tag;
  ASSERT_LE(tag.LoadFromFile(path), mp4NoItemList);
  edit(tag);
  ASSERT_EQ(tag.SaveToFile(path), mp4OK);
}

// The data atoms of the "covr" items, in file order.
std::vector<const TMP4AtomData*> CoverDatas(const TMP4Tag& tag) {
  std::vector<const TMP4AtomData*> datas;
  for (const auto& item : tag.Atoms())
    if (item->ID == TAtomName("covr"))
      for (const auto& data : item->Datas()) datas.push_back(data.get());
  return datas;
}

TSong ReadBack(const std::string& path) {
  TSong song;
  EXPECT_TRUE(ReadSong(path, song));
  return song;
}

TSong FullSong() {
  TSong song;
  song.Title = "Группа крови";
  song.Artist = "Кино";
  song.Album = "Группа крови";
  song.Year = "1988";
  song.Track = "1";
  song.Genre = "Rock";
  song.Comment = "Запись «Мелодии»";
  song.Composer = "Виктор Цой";
  song.Copyright = "℗ 1988";
  song.URL = "https://example.org/kino?a=1&b=2";
  song.Encoder = "Юрий Каспарян";
  song.Lyrics = "Тёплое место,\r\nно улицы ждут";
  return song;
}

class Mp4SongTest : public ::testing::Test {
 protected:
  std::string File(const std::string& items = "", const std::string& name = "song.m4a") {
    return dir.WriteFile(name, Mp4File(items));
  }

  test::TTempDir dir;
};

TEST_F(Mp4SongTest, SongWrittenReadsBackAndOtherItemsStay) {
  const std::string path =
      File(TextItem("\xA9too", "Lavf60.3.100") + Atom("tmpo", Data(kMP4DataInteger, U16(120))) + TextItem("\xA9nam", "old"));
  const TSong song = FullSong();
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
  const TSong read = ReadBack(path);
  for (const auto field : {&TSong::Title, &TSong::Artist, &TSong::Album, &TSong::Year, &TSong::Track, &TSong::Genre,
                           &TSong::Comment, &TSong::Composer, &TSong::Copyright, &TSong::URL, &TSong::Encoder,
                           &TSong::Lyrics})
    EXPECT_EQ(read.*field, song.*field);
  TMP4Tag tag;
  tag.LoadFromFile(path);
  // The encoded-by text lives in "©enc"; the encoding tool's item is not the song's.
  EXPECT_EQ(tag.GetText("©too"), "Lavf60.3.100");
  EXPECT_EQ(tag.GetText("©enc"), "Юрий Каспарян");
  EXPECT_EQ(tag.GetInteger16("tmpo"), 120);
  EXPECT_EQ(tag.GetInteger16("gnre"), 18);  // "Rock" by its index
  EXPECT_EQ(ChunkAtOffset(path), kMedia);
}

TEST_F(Mp4SongTest, EmptyFieldsRemoveTheirItems) {
  // A song without fields is what a file without items holds already.
  const std::string path = File();
  ASSERT_TRUE(WriteSong(path, TSong{})) << LastWriteError();
  EXPECT_EQ(test::ReadWholeFile(path), Mp4File(""));

  ASSERT_TRUE(WriteSong(path, FullSong()));
  TSong song;
  song.Title = "Только название";
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
  TMP4Tag tag;
  tag.LoadFromFile(path);
  ASSERT_EQ(tag.Count(), 1);
  EXPECT_EQ(tag.Atoms()[0]->ID, TAtomName("©nam"));
}

// An item list cannot be empty: when its last items go it is taken out, its bytes left
// as free space so that nothing else moves.
TEST_F(Mp4SongTest, TheLastItemsGoingTakeTheItemListOut) {
  const std::string title = TextItem("\xA9nam", "t");
  const std::string cover = Atom("covr", Data(kMP4DataJPEG, test::Jpeg(8, 8)));
  const std::string titled = File(title, "titled.m4a");
  const std::string covered = File(cover, "covered.m4a");
  ASSERT_TRUE(WriteSong(titled, TSong{})) << LastWriteError();
  ASSERT_TRUE(DeleteCover(covered)) << LastWriteError();
  for (const auto& [path, items] : {std::pair{titled, title}, {covered, cover}}) {
    SCOPED_TRACE(path);
    const std::string bytes = test::ReadWholeFile(path);
    EXPECT_EQ(bytes.size(), Mp4File(items).size());
    EXPECT_EQ(bytes.find("ilst"), std::string::npos);
    EXPECT_EQ(ChunkAtOffset(path), kMedia);
    TMP4Tag tag;
    EXPECT_EQ(tag.LoadFromFile(path), mp4NoItemList);
  }
}

TEST_F(Mp4SongTest, TrackNumberIsWrittenWithTheFilesOwnTotal) {
  const std::string path = File();
  EditTag(path, [](TMP4Tag& tag) { tag.SetTrack(2, 20); });
  struct Case {
    const char* track;
    uint16_t number, total;
  };
  for (const Case& c : {Case{"3/12", 3, 20}, Case{" 4 / 12", 4, 20}, Case{"007", 7, 20}, Case{"x", 0, 20}, Case{"70000", 0, 20}}) {
    SCOPED_TRACE(c.track);
    TSong song;
    song.Title = "t";
    song.Track = c.track;
    ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
    TMP4Tag tag;
    tag.LoadFromFile(path);
    EXPECT_EQ(tag.GetTrack(), c.number);
    EXPECT_EQ(tag.GetTotalTracks(), c.total);
  }
  // Without a total, no number removes the item; the song list shows no number then.
  EditTag(path, [](TMP4Tag& tag) { tag.SetTrack(5, 0); });
  TSong song;
  song.Title = "t";
  ASSERT_TRUE(WriteSong(path, song));
  TMP4Tag tag;
  tag.LoadFromFile(path);
  EXPECT_FALSE(tag.FindAtom("trkn"));
  EXPECT_EQ(ReadBack(path).Track, "0");
  TSongs songs;
  TListItem row;
  AddSongItem(row, path, songs);
  EXPECT_EQ(songs[0].Track, "");
}

TEST_F(Mp4SongTest, GenreByIndexOrAsTextAndLyricsLineBreaks) {
  const std::string path = File(Atom("gnre", Data(kMP4DataBinary, U16(2))) + TextItem("\xA9gen", "Свой жанр") +
                                TextItem("\xA9lyr", "один\rдва\r\nтри\nчетыре"));
  const TSong read = ReadBack(path);
  EXPECT_EQ(read.Genre, "Classic Rock");  // the index wins over the text
  EXPECT_EQ(read.Lyrics, "один\r\nдва\r\nтри\nчетыре");

  TSong song;
  song.Genre = "blues";
  ASSERT_TRUE(WriteSong(path, song));
  EXPECT_EQ(ReadBack(path).Genre, "Blues");
  song.Genre = "Шансон";
  ASSERT_TRUE(WriteSong(path, song));
  TMP4Tag tag;
  tag.LoadFromFile(path);
  EXPECT_FALSE(tag.FindAtom("gnre"));
  EXPECT_EQ(tag.GetText("©gen"), "Шансон");
}

// Several values of a field show as its lines. A field the song changes gets the one new
// value; a field it leaves as read keeps its values, which written back as one text
// would become one value.
TEST_F(Mp4SongTest, SeveralValuesShowAsLinesAndAChangedFieldKeepsOne) {
  const std::string twoArtists = Atom("\xA9" "ART", Data(kMP4DataText, "Кино") + Data(kMP4DataText, "Цой"));
  const std::string twoGenres = Atom("\xA9gen", Data(kMP4DataText, "Rock") + Data(kMP4DataText, "New Wave"));
  const std::string path = File(TextItem("\xA9nam", "t") + twoArtists + twoGenres);
  TSong song = ReadBack(path);
  EXPECT_EQ(song.Artist, "Кино\r\nЦой");
  EXPECT_EQ(song.Genre, "Rock\r\nNew Wave");

  song.Title = "new title";
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
  EXPECT_NE(test::ReadWholeFile(path).find(twoArtists + twoGenres), std::string::npos);
  EXPECT_EQ(ReadBack(path).Title, "new title");

  song.Artist = "Кино";
  song.Genre = "Шансон";
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
  TMP4Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), mp4OK);
  for (const TAtomName name : {TAtomName("©ART"), TAtomName("©gen")}) {
    ASSERT_NE(tag.FindAtom(name), nullptr) << name.Text();
    EXPECT_EQ(tag.FindAtom(name)->Count(), 1) << name.Text();
  }
  EXPECT_EQ(ReadBack(path).Artist, "Кино");
  EXPECT_EQ(ReadBack(path).Genre, "Шансон");
}

TEST_F(Mp4SongTest, StreamProperties) {
  const std::string path = File(TextItem("\xA9nam", "t"));
  const TSong song = ReadBack(path);
  EXPECT_EQ(song.Performance.FileSize, static_cast<int64_t>(Mp4File(TextItem("\xA9nam", "t")).size()));
  EXPECT_DOUBLE_EQ(song.Performance.Duration, 2.0);
  EXPECT_EQ(song.Performance.BitRateInt, 128);
  EXPECT_EQ(song.Performance.BitRate, "128");
  EXPECT_EQ(song.Performance.SampleRate, "44100");
  EXPECT_EQ(song.Performance.Channel, "2");
  EXPECT_EQ(song.Performance.Encoder, "");

  // Not an MP4 file: the size from the file system, nothing else.
  const std::string other = dir.WriteFile("other.m4a", test::MpegFrames(4));
  const TSong unreadable = ReadBack(other);
  EXPECT_EQ(unreadable.Performance.FileSize, 4 * 417);
  EXPECT_EQ(unreadable.Performance.Duration, 0.0);
  EXPECT_EQ(unreadable.Performance.SampleRate, "");
  EXPECT_EQ(unreadable.Title, "");
}

TEST_F(Mp4SongTest, CoverIsAddedReadAndReplacedAsJpeg) {
  const std::string path = File(TextItem("\xA9nam", "t"));
  EXPECT_FALSE(LoadCover(path));
  const std::string first = test::Jpeg(64, 48);
  ASSERT_TRUE(CoverImage().LoadFromBytes(first));
  ASSERT_TRUE(SetCover(path)) << LastWriteError();
  // A picture of several kilobytes moved the media data; its chunk followed.
  EXPECT_EQ(ChunkAtOffset(path), kMedia);
  CoverImage().Clear();
  ASSERT_TRUE(LoadCover(path));
  EXPECT_EQ(CoverImage().Bytes(), first);
  EXPECT_EQ(CoverImage().Width(), 64);

  // The first picture declared PNG is replaced and declared JPEG; the second stays.
  EditTag(path, [](TMP4Tag& tag) {
    TMP4Atom& covr = *tag.FindAtom("covr");
    covr.Datas()[0]->Data = test::PngSignature();
    covr.Datas()[0]->DataType = kMP4DataPNG;
    covr.AddData().Data = "second";
  });
  EXPECT_FALSE(LoadCover(path));  // not a JPEG picture
  const std::string second = test::Jpeg(16, 16);
  ASSERT_TRUE(CoverImage().LoadFromBytes(second));
  ASSERT_TRUE(SetCover(path)) << LastWriteError();
  TMP4Tag tag;
  tag.LoadFromFile(path);
  const auto datas = CoverDatas(tag);
  ASSERT_EQ(datas.size(), 2u);
  EXPECT_EQ(datas[0]->Data, second);
  EXPECT_EQ(datas[0]->DataType, kMP4DataJPEG);
  EXPECT_EQ(datas[1]->Data, "second");
}

TEST_F(Mp4SongTest, DeletingTakesTheFirstPictureOfEveryCoverItem) {
  const std::string cover = test::Jpeg(8, 8);
  const std::string path = File(TextItem("\xA9nam", "t") + Atom("covr", Data(kMP4DataJPEG, cover) + Data(kMP4DataJPEG, "b")) +
                                Atom("covr", Data(kMP4DataJPEG, "c")));
  ASSERT_TRUE(LoadCover(path));
  ASSERT_TRUE(DeleteCover(path)) << LastWriteError();
  TMP4Tag tag;
  tag.LoadFromFile(path);
  const auto datas = CoverDatas(tag);
  ASSERT_EQ(datas.size(), 1u);
  EXPECT_EQ(datas[0]->Data, "b");
  EXPECT_EQ(tag.GetText("©nam"), "t");

  // Without a cover there is nothing to do, and the file is not rewritten.
  const std::string bare = File(TextItem("\xA9nam", "t"), "bare.m4a");
  ASSERT_TRUE(DeleteCover(bare));
  EXPECT_EQ(test::ReadWholeFile(bare), Mp4File(TextItem("\xA9nam", "t")));
}

// A refused write leaves the file byte for byte and says why.
TEST_F(Mp4SongTest, FailedWritesSayWhyAndLeaveFilesAlone) {
  // An item cut off inside the item list: the items after it would be lost.
  std::string damaged = Mp4File(TextItem("\xA9nam", "t") + TextItem("\xA9" "ART", "a"));
  const size_t artist = damaged.find("\xA9" "ART") - 4;
  damaged.replace(artist, 4, U32(0xFFFF));
  struct Case {
    const char* what;
    std::string content;
    TSong song;
    std::string reason;
  };
  TSong titled;
  titled.Title = "t";
  const Case cases[] = {
      {"damaged item list", damaged, titled, SystemErrorMessage(kDamagedFile)},
      {"not an MP4 file", test::MpegFrames(4), titled, SystemErrorMessage(ENOTSUP)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.WriteFile("refused.m4a", c.content);
    EXPECT_FALSE(WriteSong(path, c.song));
    EXPECT_EQ(LastWriteError(), c.reason);
    EXPECT_EQ(test::ReadWholeFile(path), c.content);
  }

  const std::string path = File();
  {
    test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    EXPECT_FALSE(WriteSong(path, titled));
    EXPECT_EQ(LastWriteError(), SystemErrorMessage(EBUSY));
    ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(8, 8)));
    EXPECT_FALSE(SetCover(path));
    EXPECT_EQ(LastWriteError(), SystemErrorMessage(EBUSY));
  }
  EXPECT_EQ(test::ReadWholeFile(path), Mp4File(""));
  EXPECT_FALSE(WriteSong(dir / "missing.m4a", titled));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(ENOENT));
}

// A meta or udta whose size ends inside its child: the item list is partly out of
// readers' sight, so each save, of the fields and of a cover, fails with a reason and
// leaves the file, and repeated saves neither report success nor grow it. (An item list
// running past its meta is among the safety suite's false successes.)
TEST_F(Mp4SongTest, AParentEndingInsideTheItemListRefusesEverySave) {
  const std::string good = Mp4File(TextItem("\xA9nam", "Old"));
  const auto shortened = [&](std::string_view type) {
    std::string bytes = good;
    const size_t at = good.find(type) - 4;
    bytes.replace(at, 4, U32(bytes::U32BE(good.data() + at) - 8));
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a meta ending inside its item list", shortened("meta")},
      {"a udta ending inside its meta", shortened("udta")},
  };
  TSong song;
  song.Title = "New";
  ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(8, 8)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.WriteFile("damaged.m4a", c.bytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const TWriteResult fields = WriteSong(path, song);
      EXPECT_FALSE(fields);
      EXPECT_FALSE(fields.Reason().empty());
      EXPECT_FALSE(SetCover(path));
      EXPECT_TRUE(test::ReadWholeFile(path) == c.bytes);
    }
  }
}

}  // namespace
}  // namespace bd

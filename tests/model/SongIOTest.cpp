// Reading and writing MP3 and WAV songs and their covers.

#include "base/SafeFile.h"
#include "formats/ID3v1.h"
#include "formats/ID3v2Library.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongListView.h"
#include "model/SongFixtures.h"
#include "TestSupport.h"

#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace bd {
namespace {

// Frame ID of attached pictures. PictureBytes compares each frame's ID against it to pick the
// pictures out of a tag.
const TFrameID kAPIC = MakeFrameID("APIC");

// LoadFromFile's result is not looked at, so the caller gets the tag in whatever state loading
// left it and checks the frames it needs afterwards.
TID3v2Tag LoadTag(const std::string& file) {
  TID3v2Tag tag;
  tag.LoadFromFile(file);
  return tag;
}

// Changes the file's ID3v2 tag through the tag engine.
void EditTag(const std::string& file, const std::function<void(TID3v2Tag&)>& edit) {
  // The steps run in the order load, edit, save, so the edit starts from the frames already in the
  // file and those frames are written back with it. SaveToFile must return 0. The ASSERT ends only
  // this helper, and the calling test goes on.
  TID3v2Tag tag = LoadTag(file);
  edit(tag);
  ASSERT_EQ(tag.SaveToFile(file), 0);
}

// AddFrame appends a new APIC frame and returns its index, which SetUnicodeCoverPictureFromStream
// then fills. Each call therefore adds a picture and replaces none. The description is left empty.
// Type 3 is the ID3v2 front cover and 4 the back cover.
void AddPicture(TID3v2Tag& tag, const std::string& bytes, std::string_view mime, uint8_t type) {
  TMemoryStream picture(bytes);
  ASSERT_TRUE(tag.SetUnicodeCoverPictureFromStream(tag.AddFrame("APIC"), "", picture, mime, type));
}

// Collects the data of every APIC frame in the order the frames stand in the tag. Tests can then
// check both which pictures remain and which one comes first. Frames are walked by index, so
// several pictures in one tag are all found.
std::vector<std::string> PictureBytes(const std::string& file) {
  const TID3v2Tag tag = LoadTag(file);
  std::vector<std::string> pictures;
  for (int i = 0; i < tag.FrameCount(); ++i) {
    if (tag.Frames[static_cast<size_t>(i)].ID != kAPIC) continue;
    TMemoryStream picture;
    TID3v2PictureInfo info;
    tag.GetUnicodeCoverPictureStream(i, picture, info);
    pictures.push_back(picture.TakeBytes());
  }
  return pictures;
}

// Uses EXPECT rather than ASSERT. A failed read is reported with the file's path, and the
// default-constructed song is still returned, so the test's remaining checks run against it.
TSong ReadBack(const std::string& file) {
  TSong song;
  EXPECT_TRUE(ReadSong(file, song)) << file;
  return song;
}

// Every field an MP3 or WAV stores, Cyrillic where a person would write it.
TSong FullSong() {
  // Lyrics hold "\r\n" because reading turns line breaks into that pair, so this song compares
  // equal after a round trip. Publisher is not set, and ExpectSameTagFields does not compare it.
  TSong song;
  song.Title = "Звезда по имени Солнце";
  song.Artist = "Кино";
  song.Album = "Звезда по имени Солнце";
  song.Year = "1989";
  song.Track = "3/12";
  song.Genre = "Rock";
  song.Comment = "Запись «Мелодии»";
  song.Composer = "Виктор Цой";
  song.Copyright = "℗ 1989";
  song.URL = "https://example.org/kino?a=1&b=2";
  song.Encoder = "LAME 3.100";
  song.Lyrics = "Белый снег, серый лёд,\r\nНа растрескавшейся земле.";
  return song;
}

// Compares the twelve fields WriteSong stores. Publisher and Performance are not compared here,
// and the tests that need them check them separately.
void ExpectSameTagFields(const TSong& read, const TSong& written) {
  EXPECT_EQ(read.Title, written.Title);
  EXPECT_EQ(read.Artist, written.Artist);
  EXPECT_EQ(read.Album, written.Album);
  EXPECT_EQ(read.Year, written.Year);
  EXPECT_EQ(read.Track, written.Track);
  EXPECT_EQ(read.Genre, written.Genre);
  EXPECT_EQ(read.Comment, written.Comment);
  EXPECT_EQ(read.Composer, written.Composer);
  EXPECT_EQ(read.Copyright, written.Copyright);
  EXPECT_EQ(read.URL, written.URL);
  EXPECT_EQ(read.Encoder, written.Encoder);
  EXPECT_EQ(read.Lyrics, written.Lyrics);
}

// gtest builds a new fixture for each test, so dir and samples are fresh in every test.
class SongIOTest : public ::testing::Test {
 protected:
  // Forty bare MPEG frames, 40 × 417 = 16680 bytes, with no ID3 tag of either version.
  std::string Mp3(const std::string& name = "song.mp3") { return dir.WriteFile(name, test::MpegFrames(40)); }
  std::string Wav(const std::string& name = "song.wav") {
    // The LIST chunk stands between "fmt " and "data". It is an INFO list with one ISFT sub-chunk
    // of 4 bytes, "Lavf". Writing must keep the data chunk whole past it.
    return dir.WriteFile(name, test::Wav(2, 44100, samples, test::Chunk("LIST", "INFOISFT\x04\0\0\0Lavf")));
  }

  test::TTempDir dir;
  // 44100 samples × 2 channels × 2 bytes = 176400 bytes, which is why the WAV tests expect a
  // duration of exactly 1 s.
  const std::string samples = std::string(176400, '\x11');  // one second of 16-bit stereo
};

// Frames the song has no field for (TPUB, TXXX, APIC) are put in first, and WriteSong must leave
// them alone. Publisher is set on the song but is not written. Reading it back therefore yields
// the TPUB text already in the file, "Мелодия".
TEST_F(SongIOTest, Mp3SongWrittenReadsBackAndOtherFramesStay) {
  const std::string mp3 = Mp3();
  EditTag(mp3, [](TID3v2Tag& tag) {
    tag.SetUnicodeText("TPUB", "Мелодия");
    tag.SetUnicodeTXXX("TXXX", "MusicBrainz Album Id", "abc");
    AddPicture(tag, test::Jpeg(8, 8), "image/jpeg", 3);
  });
  TSong song = FullSong();
  song.Publisher = "not stored";
  ASSERT_TRUE(WriteSong(mp3, song)) << LastWriteError();

  const TSong read = ReadBack(mp3);
  ExpectSameTagFields(read, song);
  EXPECT_EQ(read.Publisher, "Мелодия");
  const TID3v2Tag tag = LoadTag(mp3);
  EXPECT_EQ(tag.GetUnicodeUserDefinedTextInformation("TXXX").Text, "abc");
  EXPECT_EQ(PictureBytes(mp3), std::vector<std::string>{test::Jpeg(8, 8)});
  const std::string file = test::ReadWholeFile(mp3);
  // The 40 frames must still stand unbroken somewhere in the file, however large the tag before
  // them has grown.
  EXPECT_NE(file.find(test::MpegFrames(40)), std::string::npos) << "the audio must stay as it was";
  // An ID3v1 tag is the last 128 bytes of a file and starts with "TAG", so WriteSong also leaves
  // one at the end.
  EXPECT_EQ(file.substr(file.size() - 128, 3), "TAG");
}

// Writing an empty song still creates all twelve frames. FrameExists gives an index of zero or
// more for a present frame and a negative value for an absent one.
TEST_F(SongIOTest, EveryMp3FieldIsWrittenEvenWhenEmpty) {
  const std::string mp3 = Mp3();
  ASSERT_TRUE(WriteSong(mp3, TSong{})) << LastWriteError();
  const TID3v2Tag tag = LoadTag(mp3);
  for (const char* id :
       {"TIT2", "TPE1", "TALB", "TYER", "TRCK", "TCON", "COMM", "TCOM", "TCOP", "TENC", "WXXX", "USLT"})
    EXPECT_GE(tag.FrameExists(id), 0) << id;
  const TID3v2Content comment = tag.GetUnicodeComment("COMM");
  // COMM carries a three-byte language. An empty comment still gets "eng", with empty text and
  // description.
  EXPECT_EQ(std::string(comment.LanguageID.begin(), comment.LanguageID.end()), "eng");
  EXPECT_EQ(comment.Text, "");
  EXPECT_EQ(comment.Description, "");
  // TPUB is not among the frames WriteSong creates.
  EXPECT_LT(tag.FrameExists("TPUB"), 0);
}

// The ID3v2 tag holds only TIT2, so every other field must come from the ID3v1 tag at the end of
// the file. Where both tags have a field, as for the title, version 2 wins. Genre 17 reads back as
// "Rock" through ID3v1's genre list, and track 5 as the text "5".
TEST_F(SongIOTest, Id3v1StandsInForTheFieldsId3v2Lacks) {
  const std::string mp3 = Mp3();
  TID3v1 v1;
  v1.SetTitle("v1 title");
  v1.SetArtist("Аквариум");
  v1.SetAlbum("Radio Silence");
  v1.SetYear("1989");
  v1.SetTrack(5);
  v1.SetGenreID(17);
  ASSERT_TRUE(v1.SaveToFile(mp3));
  EditTag(mp3, [](TID3v2Tag& tag) { tag.SetUnicodeText("TIT2", "v2 title"); });

  const TSong song = ReadBack(mp3);
  EXPECT_EQ(song.Title, "v2 title");
  EXPECT_EQ(song.Artist, "Аквариум");
  EXPECT_EQ(song.Album, "Radio Silence");
  EXPECT_EQ(song.Year, "1989");
  EXPECT_EQ(song.Track, "5");
  EXPECT_EQ(song.Genre, "Rock");
}

// A file with no tag reads a track of "0", ID3v1's value for none. AddSongItem turns it into an
// empty track, both in the stored song and in the row's first sub-item. SetRowTexts comes before
// Add, so the view takes the row's texts from songs.
TEST_F(SongIOTest, Mp3WithoutTrackNumberListsAnEmptyTrack) {
  const std::string mp3 = Mp3();
  EXPECT_EQ(ReadBack(mp3).Track, "0");  // what ID3v1 stores for none
  TSongs songs;
  TListItem row;
  AddSongItem(row, mp3, songs);
  TListView view(FileSongColumns());
  const TFileSongTexts texts(songs);
  view.SetRowTexts(&texts);
  view.Add(std::move(row));
  EXPECT_EQ(songs.back().Track, "");
  EXPECT_EQ(view.SubItems(0).at(0), "");
}

// A long list keeps one copy of what an album's songs repeat; the rows show the
// songs' own texts without copies of their own.
TEST_F(SongIOTest, ListedSongsOfOneAlbumShareTheTextsTheyRepeat) {
  const struct {
    const char* title;
    const char* artist;
  } tracks[] = {{"Первая песня альбома", "Агата Кристи и гости"},
                {"Вторая песня альбома", "Агата Кристи и гости"},
                {"Третья песня альбома", "Кино и другие артисты"}};
  TSongs songs;
  TListView view(FileSongColumns());
  // The view reads its cells through texts, which refers to songs, so rows added later show what
  // AddSongItem appended to the vector.
  const TFileSongTexts texts(songs);
  view.SetRowTexts(&texts);
  for (size_t i = 0; i < std::size(tracks); ++i) {
    const std::string mp3 = Mp3("track" + std::to_string(i) + ".mp3");
    TSong song;
    song.Title = tracks[i].title;
    song.Artist = tracks[i].artist;
    song.Album = "Опиум для никого";
    song.Copyright = "(P) 1995 Агата Кристи";
    ASSERT_TRUE(WriteSong(mp3, song)) << LastWriteError();
    TListItem row;
    AddSongItem(row, mp3, songs);
    view.Add(std::move(row));
  }
  ASSERT_EQ(songs.size(), 3u);
  for (size_t i = 0; i < songs.size(); ++i) {
    EXPECT_EQ(songs[i].Title, tracks[i].title);
    EXPECT_EQ(songs[i].Artist, tracks[i].artist);
    EXPECT_EQ(songs[i].Album, "Опиум для никого");
    // Column 3 is compared by address, not by value: the cell must point into the song's own
    // Artist storage, not at a copy.
    EXPECT_EQ(view.Cell(static_cast<int>(i), 3).data(), songs[i].Artist.data()) << "the row shows the song's own text";
  }
  EXPECT_EQ(songs[1].Artist.data(), songs[0].Artist.data());
  EXPECT_EQ(songs[2].Album.data(), songs[1].Album.data());
  EXPECT_EQ(songs[2].Copyright.data(), songs[0].Copyright.data());
  EXPECT_NE(songs[2].Artist.data(), songs[1].Artist.data());
  EXPECT_NE(songs[1].Title.data(), songs[0].Title.data());
}

// Only a plain decimal number from 0 to 255 reaches the ID3v1 track byte. "007" gives 7 and "255"
// gives 255, but "3/12", "256" (past a byte), "", "-1" and "A1" all give 0. TRCK in ID3v2 keeps
// the text exactly as given in every case.
TEST_F(SongIOTest, Id3v1TakesOnlyAPlainTrackNumberThatFitsItsByte) {
  const struct {
    const char* track;
    uint8_t id3v1;
  } cases[] = {{"3/12", 0}, {"7", 7}, {"007", 7}, {"255", 255}, {"256", 0}, {"", 0}, {"-1", 0}, {"A1", 0}};
  for (const auto& c : cases) {
    const std::string mp3 = Mp3();
    TSong song;
    song.Track = c.track;
    ASSERT_TRUE(WriteSong(mp3, song)) << LastWriteError();
    TID3v1 v1;
    ASSERT_TRUE(v1.ReadFromFile(mp3));
    EXPECT_EQ(v1.Track(), c.id3v1) << c.track;
    EXPECT_EQ(LoadTag(mp3).GetUnicodeText("TRCK"), c.track);
  }
}

// 100 frames of 417 bytes at 128 kbit/s give 41700 × 8 / 128000 = 2.60625 s, and the file size is
// 41700 bytes.
TEST_F(SongIOTest, Mp3StreamProperties) {
  const std::string cbr = dir.WriteFile("cbr.mp3", test::MpegFrames(100));
  TSong song = ReadBack(cbr);
  EXPECT_NEAR(song.Performance.Duration, 100 * 417 * 8 / 128000.0, 1e-9);
  EXPECT_EQ(song.Performance.BitRateInt, 128);
  EXPECT_EQ(song.Performance.BitRate, "128");
  EXPECT_EQ(song.Performance.SampleRate, "44100");
  EXPECT_EQ(song.Performance.Channel, "Joint Stereo");
  EXPECT_EQ(song.Performance.FileSize, 100 * 417);

  // The Xing frame claims 1000 frames, so the duration comes from that count, not from the 101
  // frames present: 1000 × 1152 samples / 44100 Hz ≈ 26.122 s. Its 417000 bytes over that time
  // give about 127.7 kbit/s, shown as "VBR 128".
  const std::string vbr = dir.WriteFile("vbr.mp3", test::XingMpegFrames(100, 1000, 1000 * 417));
  song = ReadBack(vbr);
  EXPECT_NEAR(song.Performance.Duration, 1000 * 1152 / 44100.0, 1e-9);
  EXPECT_EQ(song.Performance.BitRate, "VBR 128");

  // An empty file still reads successfully (ReadBack expects true), with zero duration and zero
  // bit rate.
  const std::string empty = dir.WriteFile("empty.mp3", "");
  song = ReadBack(empty);
  EXPECT_EQ(song.Performance.Duration, 0);
  EXPECT_EQ(song.Performance.BitRateInt, 0);
}

// A lone CR becomes CRLF, a CRLF stays, and a lone LF stays. So "a\r\r\nb\r" turns its first CR
// into CRLF, keeps the CRLF, and turns the trailing CR into CRLF. Each case edits the same file
// again, setting its USLT frame anew.
TEST_F(SongIOTest, LyricsReadWithCarriageReturnLineFeedInMp3AndWav) {
  const struct {
    const char* stored;
    const char* read;
  } cases[] = {{"a\rb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"a\nb", "a\nb"}, {"a\r\r\nb\r", "a\r\n\r\nb\r\n"}};
  for (const std::string& file : {Mp3(), Wav()}) {
    for (const auto& c : cases) {
      EditTag(file, [&](TID3v2Tag& tag) { tag.SetUnicodeLyrics("USLT", c.stored, "", "eng"); });
      EXPECT_EQ(ReadBack(file).Lyrics, c.read) << file << " " << testing::PrintToString(c.stored);
    }
  }
}

// Two TPE1 frames, and one TCOM frame of two values, both read as their texts joined by CRLF.
TEST_F(SongIOTest, RepeatedAndMultiValueTextFramesSurviveAWrite) {
  const std::string mp3 = Mp3();
  EditTag(mp3, [](TID3v2Tag& tag) {
    tag.SetUnicodeText(tag.AddFrame("TPE1"), "piman");
    tag.SetUnicodeText(tag.AddFrame("TPE1"), "jzig");
    tag.SetUnicodeTextMultiple("TCOM", {"Lennon", "McCartney"});
  });
  TSong song = ReadBack(mp3);
  EXPECT_EQ(song.Artist, "piman\r\njzig");
  EXPECT_EQ(song.Composer, "Lennon\r\nMcCartney");

  // This write changes only the title. Afterwards the two TPE1 frames become one frame holding
  // both values. TCOM keeps its two values rather than becoming one text with a CRLF in it.
  song.Title = "new";
  ASSERT_TRUE(WriteSong(mp3, song)) << LastWriteError();
  const TID3v2Tag tag = LoadTag(mp3);
  EXPECT_EQ(tag.FrameTypeCount("TPE1"), 1);
  std::vector<std::string> values;
  ASSERT_TRUE(tag.GetUnicodeTextMultiple("TPE1", values));
  EXPECT_EQ(values, (std::vector<std::string>{"piman", "jzig"}));
  ASSERT_TRUE(tag.GetUnicodeTextMultiple("TCOM", values));
  EXPECT_EQ(values, (std::vector<std::string>{"Lennon", "McCartney"}));
}

// In a version 2.4 tag the year is read from TDRC in full, date and all. Writing keeps the
// version, puts the new year in TDRC and adds no TYER.
TEST_F(SongIOTest, YearOfAVersion24TagLivesInTdrcOnly) {
  const std::string mp3 = Mp3();
  EditTag(mp3, [](TID3v2Tag& tag) {
    tag.MajorVersion = 4;
    tag.SetUnicodeText("TDRC", "2004-05-01");
  });
  TSong song = ReadBack(mp3);
  EXPECT_EQ(song.Year, "2004-05-01");
  song.Year = "2010";
  ASSERT_TRUE(WriteSong(mp3, song)) << LastWriteError();
  const TID3v2Tag tag = LoadTag(mp3);
  EXPECT_EQ(tag.MajorVersion, 4);
  EXPECT_LT(tag.FrameExists("TYER"), 0) << "version 2.4 has no TYER";
  EXPECT_EQ(tag.GetUnicodeText("TDRC"), "2010");
}

TEST_F(SongIOTest, FailedWritesSayWhyAndLeaveFilesAlone) {
  // The directory exists but the file does not. The write fails with ENOENT and must not create
  // the file.
  const std::string missing = dir / "missing.mp3";
  EXPECT_FALSE(WriteSong(missing, FullSong()));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(missing));

  std::filesystem::create_directory(dir / "folder.wav");
  EXPECT_FALSE(WriteSong(dir / "folder.wav", FullSong()));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(EISDIR));

  // A tag of a version that does not exist cannot be read, so it is not replaced.
  const std::string unreadable =
      dir.WriteFile("v5.mp3", std::string("ID3\x05\0\0\0\0\0\x0A", 10) + std::string(10, 'x') + test::MpegFrames(5));
  const std::string before = test::ReadWholeFile(unreadable);
  EXPECT_FALSE(WriteSong(unreadable, FullSong()));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(ENOTSUP));
  ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(4, 4)));
  EXPECT_FALSE(SetCover(unreadable));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(ENOTSUP));
  EXPECT_EQ(test::ReadWholeFile(unreadable), before);

  // A tag that claims more than the file holds leaves no telling where the audio starts.
  const std::string overlong = dir.WriteFile("overlong.mp3", std::string("ID3\x03\0\0\0\0\x7F\x7F", 10) + "TIT2");
  EXPECT_FALSE(WriteSong(overlong, FullSong()));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(kDamagedFile));
  EXPECT_EQ(test::ReadWholeFile(overlong), std::string("ID3\x03\0\0\0\0\x7F\x7F", 10) + "TIT2");

  // Adding a tag rewrites the file, which must wait while another program writes it.
  const std::string busy = Wav();
  // A separate process holds the file for writing. The WAV has no ID3 tag yet, so adding one
  // rewrites the file. The write fails with EBUSY and the bytes stay as they were.
  test::TWriterProcess writer(busy);
  ASSERT_TRUE(writer.Holding());
  const std::string wavBefore = test::ReadWholeFile(busy);
  EXPECT_FALSE(WriteSong(busy, FullSong()));
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(EBUSY));
  EXPECT_EQ(test::ReadWholeFile(busy), wavBefore);
}

// Duration is 176400 bytes / (44100 × 2 × 2 bytes a second) = 1 s. Bit rate is 44100 × 2 channels
// × 16 bits = 1411200 bit/s, shown as 1411. The data chunk must come through byte for byte.
TEST_F(SongIOTest, WavSongWithChunksBeforeTheData) {
  const std::string wav = Wav();
  ASSERT_TRUE(WriteSong(wav, FullSong())) << LastWriteError();
  const TSong song = ReadBack(wav);
  ExpectSameTagFields(song, FullSong());
  EXPECT_DOUBLE_EQ(song.Performance.Duration, 1.0);
  EXPECT_EQ(song.Performance.BitRateInt, 1411);
  EXPECT_EQ(song.Performance.BitRate, "1411");
  EXPECT_EQ(song.Performance.SampleRate, "44100");
  EXPECT_EQ(song.Performance.Channel, "Stereo");
  EXPECT_EQ(song.Performance.Encoder, "Windows PCM");
  EXPECT_EQ(song.Performance.FileSize, static_cast<int64_t>(std::filesystem::file_size(wav)));
  EXPECT_NE(test::ReadWholeFile(wav).find(test::Chunk("data", samples)), std::string::npos);
}

// A 40 × 30 JPEG loads with its size and keeps its bytes unchanged.
TEST(CoverImage, KeepsOnlyPicturesThatDecodeAsJpeg) {
  TCoverImage image;
  const std::string jpeg = test::Jpeg(40, 30);
  ASSERT_TRUE(image.LoadFromBytes(jpeg));
  EXPECT_EQ(image.Width(), 40);
  EXPECT_EQ(image.Height(), 30);
  EXPECT_EQ(image.Bytes(), jpeg);
  // A few bytes that claim 60000 x 60000 pixels are refused before any decoding.
  std::string huge = test::Jpeg(8, 8);
  // After the SOF0 marker FF C0 come a 2-byte length and a 1-byte precision. The height therefore
  // sits at +5 and the width at +7, each as two big-endian bytes, and 0xEA60 is 60000.
  const size_t frame = huge.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  huge.replace(frame + 5, 4, "\xEA\x60\xEA\x60");
  // Each refused input leaves the image empty with width 0, even though the same object held the
  // 40 × 30 picture before.
  for (const std::string& bad : {test::PngSignature(), jpeg.substr(0, 20), std::string(), huge}) {
    EXPECT_FALSE(image.LoadFromBytes(bad));
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
  }
}

// The first picture is a PNG, so the cover reads as absent even though a JPEG comes second.
// LoadCover also empties the shared image loaded just before it.
TEST_F(SongIOTest, CoverIsTheFirstPictureOnly) {
  const std::string mp3 = Mp3();
  const std::string second = test::Jpeg(16, 9);
  EditTag(mp3, [&](TID3v2Tag& tag) {
    AddPicture(tag, test::PngSignature(), "image/png", 3);
    AddPicture(tag, second, "image/jpeg", 4);
  });
  CoverImage().LoadFromBytes(test::Jpeg(2, 2));
  EXPECT_FALSE(LoadCover(mp3)) << "a cover that is not a JPEG reads as absent";
  EXPECT_TRUE(CoverImage().Empty());
  EXPECT_FALSE(SetCover(mp3)) << "nothing to write";

  // SetCover replaces only the first picture, using MIME "image/jpg", type 0 and a description of
  // one space. The second picture keeps its place.
  const std::string cover = test::Jpeg(40, 30);
  ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
  ASSERT_TRUE(SetCover(mp3)) << LastWriteError();
  EXPECT_EQ(PictureBytes(mp3), (std::vector<std::string>{cover, second}));
  TID3v2PictureInfo info;
  ASSERT_TRUE(LoadTag(mp3).GetUnicodeCoverPictureInfo("APIC", info));
  EXPECT_EQ(info.MIMEType, "image/jpg");
  EXPECT_EQ(info.CoverType, 0);
  EXPECT_EQ(info.Description, " ");
  CoverImage().Clear();
  ASSERT_TRUE(LoadCover(mp3));
  EXPECT_EQ(CoverImage().Bytes(), cover);
  EXPECT_EQ(CoverImage().Width(), 40);

  // Deleting the cover removes only the first picture. The 16 × 9 JPEG that was second then loads
  // as the cover.
  ASSERT_TRUE(DeleteCover(mp3)) << LastWriteError();
  EXPECT_EQ(PictureBytes(mp3), std::vector<std::string>{second});
  ASSERT_TRUE(LoadCover(mp3));
  EXPECT_EQ(CoverImage().Width(), 16);
}

// Covers handed over as values, as off the interface thread: the shared picture and
// LastWriteError stay as they were, and a failure comes back with its reason.
TEST_F(SongIOTest, CoversPassedExplicitlyLeaveTheSharedPictureAlone) {
  const std::string mp3 = Mp3();
  const std::string shared = test::Jpeg(8, 8);
  ASSERT_TRUE(CoverImage().LoadFromBytes(shared));
  // This failed shared-form call sets LastWriteError to the ENOENT text. The explicit forms below
  // must leave both that error and the shared 8 × 8 picture untouched.
  ASSERT_FALSE(DeleteCover(dir / "gone.mp3"));
  ASSERT_EQ(LastWriteError(), SystemErrorMessage(ENOENT));

  TCoverImage cover;
  ASSERT_TRUE(cover.LoadFromBytes(test::Jpeg(24, 12)));
  // The explicit forms return a TWriteResult, which converts to bool and carries its own reason.
  const TWriteResult set = SetCover(mp3, cover);
  ASSERT_TRUE(set) << set.Reason();
  TCoverImage read;
  ASSERT_TRUE(LoadCover(mp3, read));
  EXPECT_EQ(read.Bytes(), cover.Bytes());
  // After RemoveCover, LoadCover fails and also empties the image passed to it.
  ASSERT_TRUE(RemoveCover(mp3));
  EXPECT_FALSE(LoadCover(mp3, read));
  EXPECT_TRUE(read.Empty());

  const std::string folder = dir / "folder.mp3";
  std::filesystem::create_directory(folder);
  // The three calls run in order as the array is built. An empty image gives ENODATA, a folder
  // gives EISDIR and a text file gives EINVAL.
  const struct {
    const char* what;
    TWriteResult result;
    int error;
  } failures[] = {
      {"no picture", SetCover(mp3, TCoverImage()), ENODATA},
      {"a folder", SetCover(folder, cover), EISDIR},
      {"not a song file", RemoveCover(dir / "notes.txt"), EINVAL},
  };
  for (const auto& failure : failures) {
    EXPECT_FALSE(failure.result) << failure.what;
    EXPECT_EQ(failure.result.Reason(), SystemErrorMessage(failure.error)) << failure.what;
  }
  // None of those failures touched the shared picture or the error left by the DeleteCover call at
  // the start.
  EXPECT_EQ(CoverImage().Bytes(), shared);
  EXPECT_EQ(LastWriteError(), SystemErrorMessage(ENOENT));

  // The design's forms leave nothing behind after a success.
  ASSERT_TRUE(SetCover(mp3));
  // The shared form clears LastWriteError on success, and the file's cover becomes the shared 8 ×
  // 8 picture.
  EXPECT_EQ(LastWriteError(), "");
  ASSERT_TRUE(LoadCover(mp3, read));
  EXPECT_EQ(read.Bytes(), shared);
}

// In a WAV file without a cover, loading one fails, but deleting the missing cover succeeds
// without changing a byte. Setting a cover must keep the data chunk intact.
TEST_F(SongIOTest, CoverOfAWavFileAndOfFilesWithoutOne) {
  const std::string wav = Wav();
  EXPECT_FALSE(LoadCover(wav));
  const std::string before = test::ReadWholeFile(wav);
  EXPECT_TRUE(DeleteCover(wav)) << "no cover to remove is no failure";
  EXPECT_EQ(test::ReadWholeFile(wav), before);

  const std::string cover = test::Jpeg(64, 64);
  ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
  ASSERT_TRUE(SetCover(wav)) << LastWriteError();
  ASSERT_TRUE(LoadCover(wav));
  EXPECT_EQ(CoverImage().Bytes(), cover);
  EXPECT_NE(test::ReadWholeFile(wav).find(test::Chunk("data", samples)), std::string::npos);

  // A file starting with "fLaC" is neither written nor read for a cover.
  const std::string flac = dir.WriteFile("song.flac", "fLaC");
  EXPECT_FALSE(SetCover(flac));
  EXPECT_FALSE(LoadCover(flac));
}

}  // namespace
}  // namespace bd

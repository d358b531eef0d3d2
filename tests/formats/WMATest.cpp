// WMA files: the header reader, the attribute editor and what a save leaves in the
// file, on files built object by object.

#include "base/Text.h"
#include "formats/ASFAttributeEditor.h"
#include "formats/WMAFile2.h"

#include "ASFFixtures.h"
#include "ScriptedUI.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::AsfContentDescription;
using test::AsfDWord;
using test::AsfExtendedContentDescription;
using test::AsfMetadataLibrary;
using test::AsfPicture;
using test::AsfText;
using test::ReadWholeFile;
using test::TAsfFixture;
using test::TTempDir;

// A file as a tagging program leaves it: texts in both description objects, a track
// number stored as a number, a picture and lyrics in the Metadata Library.
TAsfFixture TaggedFixture() {
  TAsfFixture fixture;
  // The title is padded with spaces so the reader's trimming shows: it reads as "Title".
  fixture.Objects.push_back(AsfContentDescription("  Title ", "Артист", "(c) 2001", "A comment"));
  // The album's name is in lower case, so reading and saving have to match names without regard to
  // case.
  fixture.Objects.push_back(AsfExtendedContentDescription({
      {"wm/albumtitle", asf::dtText, AsfText("Альбом")},
      {"WM/TrackNumber", asf::dtDWord, AsfDWord(7)},
      {"WM/Year", asf::dtText, AsfText("1999")},
      {"WM/Genre", asf::dtText, AsfText("Rock")},
      {"WM/Composer", asf::dtText, AsfText("Composer")},
      {"WM/EncodedBy", asf::dtText, AsfText("Encoder")},
      {"WM/AuthorURL", asf::dtText, AsfText("http://example.org")},
      {"WM/Lyrics", asf::dtText, AsfText("Line\rLine")},
      {"IsVBR", asf::dtBool, AsfDWord(0)},
      {"WMFSDKVersion", asf::dtText, AsfText("12.0")},
      {"WM/Picture", asf::dtBytes, AsfPicture(3, "image/jpeg", "", "JPEGDATA")},
  }));
  // The Metadata Library sits in the Header Extension. Its lyric record carries only four bytes of
  // lyric data: it is counted by NumSyncLyrics, but it is too short for a lyric lookup to find.
  fixture.ExtensionObjects.push_back(AsfMetadataLibrary({
      {"WM/Picture", asf::dtBytes, AsfPicture(4, "image/png", "back", "PNGDATA")},
      {"WM/Lyrics_Synchronised", asf::dtBytes, std::string("\x02\x01\0\0\x04\0\0\0abcd", 12)},
  }));
  return fixture;
}

using TKind = TWMAResult::TKind;

// The engine tells its problems in its results; whatever it meets, it shows nothing.
class WMAFileTest : public ::testing::Test {
 protected:
  // Every test ends by checking that the scripted interface got no message. The engine must report
  // only through its results.
  void TearDown() override { EXPECT_TRUE(ui_.Messages.empty()); }
  // Builds the fixture's bytes and writes them under name in the temporary directory, returning
  // the full path. Writing the same name again overwrites the file.
  std::string Write(const TAsfFixture& fixture, const std::string& name = "song.wma") {
    return dir_.WriteFile(name, fixture.Bytes());
  }
  TTempDir dir_;
  test::TScriptedInterface ui_;
};

// --- Reading the header ---

TEST_F(WMAFileTest, ReadsStreamPropertiesAndTheTwelveTexts) {
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(Write(TaggedFixture())));
  EXPECT_TRUE(wma.Valid());
  EXPECT_EQ(wma.Channels(), 2);
  EXPECT_EQ(wma.SampleRate(), 44100u);
  EXPECT_EQ(wma.BitsPerSample(), 16);
  EXPECT_EQ(wma.BitRate(), 128016u);  // the Stream Bitrate Properties Object
  EXPECT_EQ(wma.Duration(), 65123);   // play duration less the preroll
  EXPECT_FALSE(wma.VBR());
  EXPECT_EQ(wma.Version(), "12.0");
  EXPECT_EQ(wma.Title(), "Title");
  EXPECT_EQ(wma.Artist(), "Артист");
  EXPECT_EQ(wma.CopyRight(), "(c) 2001");
  EXPECT_EQ(wma.Comment(), "A comment");
  EXPECT_EQ(wma.Album(), "Альбом");
  EXPECT_EQ(wma.Track(), "7");
  EXPECT_EQ(wma.Year(), "1999");
  EXPECT_EQ(wma.Genre(), "Rock");
  EXPECT_EQ(wma.Composer(), "Composer");
  EXPECT_EQ(wma.Encoder(), "Encoder");
  EXPECT_EQ(wma.Url(), "http://example.org");
  EXPECT_EQ(wma.Lyrics(), "Line\rLine");
  EXPECT_EQ(wma.NumPictures(), 2u);
  EXPECT_EQ(wma.NumSyncLyrics(), 1u);
  // TaggedFixture is built a second time here; the test relies on it giving the same bytes each
  // time.
  EXPECT_EQ(wma.FileSize(), static_cast<int64_t>(TaggedFixture().Bytes().size()));
}

TEST_F(WMAFileTest, BitRateWithoutTheBitrateObject) {
  struct TCase {
    bool VBR;
    uint32_t Expected;
  } cases[] = {{true, 16000 * 8}, {false, 130000}};
  for (const TCase& c : cases) {
    TAsfFixture fixture;
    fixture.BitrateObject = false;
    fixture.Objects.push_back(AsfExtendedContentDescription({{"IsVBR", asf::dtBool, AsfDWord(c.VBR)}}));
    TWMAFile2 wma;
    ASSERT_TRUE(wma.ReadFromFile(Write(fixture)));
    EXPECT_EQ(wma.VBR(), c.VBR);
    EXPECT_EQ(wma.BitRate(), c.Expected) << c.VBR;
  }
}

TEST_F(WMAFileTest, AFileWithoutARequiredPartReadsAsNothing) {
  struct TCase {
    const char* Name;
    // A pointer to a bool member of TAsfFixture lets one loop switch off each required part in
    // turn. Each broken file must read as Silent with no message, leave no title and refuse a
    // save.
    bool TAsfFixture::*Part;
  } cases[] = {{"file properties", &TAsfFixture::FileProperties},
               {"audio stream", &TAsfFixture::AudioStream},
               {"header extension", &TAsfFixture::HeaderExtension},
               {"data object", &TAsfFixture::DataObject}};
  for (const TCase& c : cases) {
    TAsfFixture fixture = TaggedFixture();
    fixture.*c.Part = false;
    TWMAFile2 wma;
    const TWMAResult read = wma.ReadFromFile(Write(fixture));
    EXPECT_EQ(read.Kind(), TKind::Silent) << c.Name;
    EXPECT_EQ(read.Message(), "") << c.Name;
    EXPECT_EQ(wma.Title(), "") << c.Name;
    EXPECT_FALSE(wma.SaveTag()) << c.Name;
  }
}

// A text is read from every place it is stored: the Content Description first, then the
// Extended Content Description and the Metadata Library, whatever their order in the file.
// Several values read as a line each; a value kept in two places reads once.
TEST_F(WMAFileTest, ATextReadsEveryValueWhereverItIsStored) {
  struct TCase {
    const char* What;
    std::string Description;  // of the Content Description, with its title "Title"
    std::vector<test::TAsfRecord> Descriptors;
    std::vector<test::TAsfRecord> Library;
    // Field is a pointer to one of TWMAFile2's const text getters, called through .* below, so one
    // loop can check a different text in each case. A library record with a fourth value, 1 here,
    // belongs to one stream; the last case shows such a record is not read into the file's field.
    const std::string& (TWMAFile2::*Field)() const;
    std::string Expected;
  } cases[] = {
      {"a comment in the descriptors alone", "", {{"Description", asf::dtText, AsfText("Comment")}}, {},
       &TWMAFile2::Comment, "Comment"},
      {"the description object first", "First", {{"Description", asf::dtText, AsfText("Second")}}, {},
       &TWMAFile2::Comment, "First\r\nSecond"},
      {"a copy of the title in lower case", "", {{"title", asf::dtText, AsfText(" Title ")}}, {},
       &TWMAFile2::Title, "Title"},
      {"several genres", "",
       {{"WM/Genre", asf::dtText, AsfText("Jazz")}},
       {{"WM/Genre", asf::dtText, AsfText("Blues")}, {"WM/Genre", asf::dtText, AsfText(" ")}},
       &TWMAFile2::Genre, "Jazz\r\nBlues"},
      {"a year too in the library", "", {{"WM/Year", asf::dtText, AsfText("2001")}},
       {{"WM/Year", asf::dtText, AsfText("2002")}}, &TWMAFile2::Year, "2001\r\n2002"},
      {"lyrics in the library alone", "", {}, {{"WM/Lyrics", asf::dtText, AsfText("Long lyrics")}},
       &TWMAFile2::Lyrics, "Long lyrics"},
      {"a track as a number and as text", "", {{"WM/TrackNumber", asf::dtDWord, AsfDWord(7)}},
       {{"WM/TrackNumber", asf::dtText, AsfText("7")}}, &TWMAFile2::Track, "7"},
      {"a composer of one stream", "", {}, {{"WM/Composer", asf::dtText, AsfText("Per stream"), 1}},
       &TWMAFile2::Composer, ""},
  };
  for (const TCase& c : cases) {
    TAsfFixture fixture;  // the header extension with the library comes before the descriptions
    fixture.Objects.push_back(AsfContentDescription("Title", "", "", c.Description));
    fixture.Objects.push_back(AsfExtendedContentDescription(c.Descriptors));
    fixture.ExtensionObjects.push_back(AsfMetadataLibrary(c.Library));
    TWMAFile2 wma;
    ASSERT_TRUE(wma.ReadFromFile(Write(fixture))) << c.What;
    EXPECT_EQ((wma.*c.Field)(), c.Expected) << c.What;
  }
}

TEST_F(WMAFileTest, MissingFileIsReportedAndLeavesAnEmptyObject) {
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(Write(TaggedFixture())));
  // The earlier successful read must be wiped by this failing one. Text, stream values, lyrics and
  // pictures all read as empty afterwards.
  const TWMAResult read = wma.ReadFromFile(dir_ / "missing.wma");
  EXPECT_FALSE(read);
  // The message is the notice text, two CRLFs, then the path.
  EXPECT_EQ(read.Message(), "The specified file does not exist.\r\n\r\n" + dir_ / "missing.wma");
  EXPECT_EQ(read.Kind(), TKind::Notice);
  EXPECT_EQ(wma.Title(), "");
  EXPECT_EQ(wma.Channels(), 0);
  // Even the "*" descriptor finds nothing, and the result is Silent because no file is loaded.
  std::string descriptor = "*";
  std::string lyrics;
  EXPECT_EQ(wma.GetSyncLyrics(descriptor, lyrics).Kind(), TKind::Silent);
  EXPECT_EQ(wma.SetPicture(3, "image/jpeg", "data", "").Kind(), TKind::Silent);
  // The engine's functions on the missing file itself.
  const TWMAResult saved = WMAUpdateTags(dir_ / "missing.wma", TTagsData());
  EXPECT_EQ(saved.Kind(), TKind::Notice);
  EXPECT_EQ(saved.Message(), read.Message());
}

// Every shortened file and every object size made wrong: nothing may crash, read out of
// bounds or allocate what the file does not hold (the sanitizers watch).
TEST_F(WMAFileTest, CutAndDamagedFilesAreReadSafely) {
  const std::string whole = TaggedFixture().Bytes();
  const std::string path = dir_ / "damaged.wma";
  const auto tryAll = [&](const std::string& bytes) {
    dir_.WriteFile("damaged.wma", bytes);
    TWMAFile2 wma;
    const bool read = wma.ReadFromFile(path).Ok();
    TASFAttributeEditor editor;
    if (editor.Open(path) == asfresult::Ok) {
      TASFAttribute attribute;
      for (int i = 0; i < editor.AttributeCount(); ++i) editor.GetAttributeByIndex(i, attribute);
    }
    return read;
  };
  // A cut file must read only when it keeps the Data Object's whole 16-byte identifier, that is,
  // when the length is at least dataStart + 16. The loop steps through every third length from 0.
  const size_t dataStart = whole.find(asf::kDataObject.View());
  for (size_t length = 0; length < whole.size(); length += 3)
    EXPECT_EQ(tryAll(whole.substr(0, length)), length >= dataStart + 16) << length;
  // The size of every object, and the counts and lengths that follow it.
  for (const asf::TGuid& id : {asf::kHeaderObject, asf::kFilePropertiesObject, asf::kStreamPropertiesObject,
                               asf::kContentDescriptionObject, asf::kExtendedContentDescriptionObject,
                               asf::kStreamBitratePropertiesObject, asf::kHeaderExtensionObject,
                               asf::kMetadataLibraryObject}) {
    const size_t object = whole.find(id.View());
    ASSERT_NE(object, std::string::npos);
    // For each object, the eight bytes at every even offset from 16 to 38 are overwritten. Offset
    // 16 is the object's own size field; later offsets hit counts and lengths. All-ones overflows
    // any offset it is added to.
    for (size_t at = object + 16; at < object + 40; at += 2) {
      for (uint64_t size : {uint64_t{0}, uint64_t{23}, uint64_t{26}, ~uint64_t{0}}) {
        std::string damaged = whole;
        // Stored little-endian: byte i takes bits 8i to 8i+7 of the size.
        for (int i = 0; i < 8; ++i) damaged[at + i] = static_cast<char>(size >> (8 * i));
        tryAll(damaged);
      }
    }
  }
}

// --- Saving the texts ---

TEST_F(WMAFileTest, SavedTextsReadBackAndTheTrackNumberBecomesText) {
  const std::string path = Write(TaggedFixture());
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  wma.SetTitle("Новое название");
  // Saved trimmed; the reread artist is "Artist".
  wma.SetArtist(" Artist ");
  // An empty composer removes the attribute rather than storing an empty text, as the editor check
  // below shows.
  wma.SetComposer("");
  wma.SetUrl("http://example.com");
  ASSERT_TRUE(wma.SaveTag());
  TWMAFile2 reread;
  ASSERT_TRUE(reread.ReadFromFile(path));
  EXPECT_EQ(reread.Title(), "Новое название");
  EXPECT_EQ(reread.Artist(), "Artist");
  EXPECT_EQ(reread.Composer(), "");
  EXPECT_EQ(reread.Url(), "http://example.com");
  EXPECT_EQ(reread.Album(), "Альбом");
  // A text save leaves both pictures in place.
  EXPECT_EQ(reread.NumPictures(), 2u);

  TASFAttributeEditor editor;
  ASSERT_EQ(editor.Open(path), asfresult::Ok);
  TASFAttribute track;
  // The fixture's DWORD track number was rewritten as one text attribute, not kept alongside a new
  // copy.
  ASSERT_EQ(editor.GetAttributeIndices("WM/TrackNumber").size(), 1u);
  ASSERT_EQ(editor.GetAttributeByIndex(editor.GetAttributeIndices("WM/TrackNumber")[0], track), asfresult::Ok);
  EXPECT_EQ(track.Type, asf::dtText);
  EXPECT_EQ(track.Text(), "7");
  EXPECT_TRUE(editor.GetAttributeIndices("WM/Composer").empty());
  // The lower-case album descriptor was changed where it was, not doubled.
  EXPECT_EQ(editor.GetAttributeIndices("WM/AlbumTitle").size(), 1u);
}

TEST_F(WMAFileTest, EmptyGenreRemovesAndBlankGenreKeepsAnEmptyText) {
  struct TCase {
    bool Existing;
    std::string Genre;
    size_t Attributes;
  } cases[] = {{true, "", 0}, {false, "", 0}, {true, "   ", 1}, {false, "   ", 0}};
  for (const TCase& c : cases) {
    TAsfFixture fixture;
    fixture.Objects.push_back(AsfExtendedContentDescription(
        c.Existing ? std::vector<test::TAsfRecord>{{"WM/Genre", asf::dtText, AsfText("Rock")}}
                   : std::vector<test::TAsfRecord>{}));
    const std::string path = Write(fixture);
    TWMAFile2 wma;
    ASSERT_TRUE(wma.ReadFromFile(path));
    wma.SetGenre(c.Genre);
    ASSERT_TRUE(wma.SaveTag());
    TASFAttributeEditor editor;
    ASSERT_EQ(editor.Open(path), asfresult::Ok);
    const std::vector<int> genres = editor.GetAttributeIndices("WM/Genre");
    ASSERT_EQ(genres.size(), c.Attributes) << c.Existing << "'" << c.Genre << "'";
    TASFAttribute genre;
    if (genres.empty()) continue;
    ASSERT_EQ(editor.GetAttributeByIndex(genres[0], genre), asfresult::Ok);
    EXPECT_EQ(genre.Text(), "");
  }
}

// The texts of the Content Description as stored, by name; a text of length 0 is none.
std::map<std::string, std::string> ContentDescriptionTexts(const std::string& bytes) {
  std::map<std::string, std::string> texts;
  size_t at = bytes.find(asf::kContentDescriptionObject.View());
  if (at == std::string::npos) return texts;
  // The object's 24-byte header is followed by one 16-bit byte length per text, ten bytes in all.
  // The texts follow in the same order, so the first starts at at + 34. With lengths 8 and 0, the
  // title spans at+34 to at+42, and the next non-empty text starts at at+42. A zero length adds
  // nothing to the map.
  size_t text = at + 24 + 10;
  for (size_t i = 0; i < std::size(asf::kContentDescriptionNames); ++i) {
    const uint16_t length = bytes::U16LE(bytes.data() + at + 24 + 2 * i);
    if (length > 0) texts[std::string(asf::kContentDescriptionNames[i])] = asf::DecodeText(bytes.substr(text, length));
    text += length;
  }
  return texts;
}

// Programs that show every value, or the last, show only the saved one: the other values
// and the copies other writers keep go. The comment a writer left in the descriptors moves
// into the Content Description, where every reader looks. Several values of a text saved
// unchanged stay.
TEST_F(WMAFileTest, ASavedTextReplacesEveryValueOfItsField) {
  TAsfFixture fixture;
  fixture.Objects.push_back(AsfContentDescription("Old", "A1"));
  // The title is also kept as a lower-case copy in the descriptors. The artist, comment and year
  // have values in both the descriptors and the library, and the composer has two values that are
  // never saved.
  fixture.Objects.push_back(AsfExtendedContentDescription({{"title", asf::dtText, AsfText("Old")},
                                                          {"Author", asf::dtText, AsfText("A1")},
                                                          {"Description", asf::dtText, AsfText("Comment")},
                                                          {"WM/Year", asf::dtText, AsfText("2001")},
                                                          {"WM/Composer", asf::dtText, AsfText("C1")}}));
  fixture.ExtensionObjects.push_back(AsfMetadataLibrary({{"Author", asf::dtText, AsfText("A2")},
                                                         {"Description", asf::dtText, AsfText("More")},
                                                         {"WM/Year", asf::dtText, AsfText("2002")},
                                                         {"WM/Composer", asf::dtText, AsfText("C2")}}));
  const std::string path = Write(fixture);
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(wma.Artist(), "A1\r\nA2");
  EXPECT_EQ(wma.Comment(), "Comment\r\nMore");
  wma.SetTitle("New");
  wma.SetArtist("Artist");
  wma.SetComment("New comment");
  wma.SetYear("2024");
  ASSERT_TRUE(wma.SaveTag());

  TASFAttributeEditor editor;
  ASSERT_EQ(editor.Open(path), asfresult::Ok);
  const std::pair<const char*, std::string> saved[] = {
      {"Title", "New"}, {"Author", "Artist"}, {"Description", "New comment"}, {"WM/Year", "2024"}};
  for (const auto& [name, value] : saved) {
    const std::vector<int> indices = editor.GetAttributeIndices(name);
    // Each saved field now has exactly one attribute, holding the new value.
    ASSERT_EQ(indices.size(), 1u) << name;
    TASFAttribute attribute;
    ASSERT_EQ(editor.GetAttributeByIndex(indices[0], attribute), asfresult::Ok);
    EXPECT_EQ(attribute.Text(), value) << name;
  }
  // The composer was not changed, so both of its values survive the save.
  EXPECT_EQ(editor.GetAttributeIndices("WM/Composer").size(), 2u);
  const std::map<std::string, std::string> described = {
      {"Title", "New"}, {"Author", "Artist"}, {"Description", "New comment"}};
  // The comment, which was only in the descriptors before, is now stored in the Content
  // Description next to the title and the author.
  EXPECT_EQ(ContentDescriptionTexts(ReadWholeFile(path)), described);
  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(wma.Composer(), "C1\r\nC2");
  EXPECT_EQ(wma.Year(), "2024");
}

// A text tied to one stream is no field of the file's: a save leaves it alone and stores
// the field where it reads back.
TEST_F(WMAFileTest, ATextOfOneStreamIsNeitherReadNorReplaced) {
  TAsfFixture fixture;
  // A Title tied to stream 26 in the Metadata Library; the file's title reads as empty despite it.
  fixture.ExtensionObjects.push_back(AsfMetadataLibrary({{"Title", asf::dtText, AsfText("Stream title"), 26}}));
  const std::string path = Write(fixture);
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(wma.Title(), "");
  wma.SetTitle("Звезда");
  ASSERT_TRUE(wma.SaveTag());

  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(wma.Title(), "Звезда");
  TASFAttributeEditor editor;
  ASSERT_EQ(editor.Open(path), asfresult::Ok);
  std::vector<std::pair<int, std::string>> titles;
  for (const int index : editor.GetAttributeIndices("Title")) {
    TASFAttribute attribute;
    ASSERT_EQ(editor.GetAttributeByIndex(index, attribute), asfresult::Ok);
    titles.emplace_back(attribute.Stream, attribute.Text());
  }
  // The saved title is a stream-0 attribute, listed before the untouched stream-26 one.
  const std::vector<std::pair<int, std::string>> expected = {{0, "Звезда"}, {26, "Stream title"}};
  EXPECT_EQ(titles, expected);
}

// A hostile header's worth of values, each of them read and all of them replaced, with
// the other attributes between them kept.
TEST_F(WMAFileTest, TensOfThousandsOfValuesAreReadAndReplaced) {
  constexpr int kValues = 20'000;
  std::vector<test::TAsfRecord> descriptors;
  for (int i = 0; i < kValues; ++i) {
    // 20,000 genres alternate with 20,000 other attributes: 40,000 in all.
    descriptors.push_back({"WM/Genre", asf::dtText, AsfText("Genre " + std::to_string(i))});
    descriptors.push_back({"Other " + std::to_string(i), asf::dtText, AsfText("x")});
  }
  TAsfFixture fixture;
  fixture.Objects.push_back(AsfExtendedContentDescription(descriptors));
  const std::string path = Write(fixture);
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(text::SplitLines(wma.Genre()).size(), static_cast<size_t>(kValues));
  EXPECT_TRUE(wma.Genre().ends_with("\r\nGenre 19999"));
  wma.SetGenre("Rock");
  ASSERT_TRUE(wma.SaveTag());
  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(wma.Genre(), "Rock");
  TASFAttributeEditor editor;
  ASSERT_EQ(editor.Open(path), asfresult::Ok);
  // After the save the 20,000 other attributes plus one genre remain: 20,001.
  EXPECT_EQ(editor.AttributeCount(), kValues + 1);
}

// A text of the Content Description kept elsewhere moves there under the object's own
// spelling, unless the object holds a text of that name already.
TEST_F(WMAFileTest, EditorMovesADescriptionTextIntoItsObjectWhenThatHasNone) {
  TAsfFixture fixture;
  fixture.Objects.push_back(AsfContentDescription("Title", ""));
  fixture.Objects.push_back(AsfExtendedContentDescription(
      {{"title", asf::dtText, AsfText("Title")}, {"description", asf::dtText, AsfText("Comment")}}));
  const std::string path = Write(fixture);
  TASFAttributeEditor editor;
  ASSERT_EQ(editor.Open(path), asfresult::Ok);
  // Lookups ignore case, so both the Content Description's "Title" and the descriptors' "title"
  // are found, the Content Description's first.
  const std::vector<int> titles = editor.GetAttributeIndices("Title");
  ASSERT_EQ(titles.size(), 2u);
  // The Content Description already holds a title, so the modified copy stays in the descriptors
  // under its own lower-case name.
  ASSERT_EQ(editor.ModifyAttribute(titles[1], asf::dtText, AsfText("Copy")), asfresult::Ok);
  // The Content Description's description has length 0, which counts as none, so the modified
  // lower-case "description" moves into the object as "Description".
  ASSERT_EQ(editor.ModifyAttribute(editor.GetAttributeIndices("Description")[0], asf::dtText, AsfText("Moved")),
            asfresult::Ok);
  ASSERT_EQ(editor.Flush(), asfresult::Ok);

  const std::map<std::string, std::string> described = {{"Title", "Title"}, {"Description", "Moved"}};
  EXPECT_EQ(ContentDescriptionTexts(ReadWholeFile(path)), described);
  const std::vector<int> descriptions = editor.GetAttributeIndices("Description");
  ASSERT_EQ(descriptions.size(), 1u);
  TASFAttribute attribute;
  ASSERT_EQ(editor.GetAttributeByIndex(descriptions[0], attribute), asfresult::Ok);
  EXPECT_EQ(attribute.Name, "Description");
  ASSERT_EQ(editor.GetAttributeByIndex(editor.GetAttributeIndices("Title")[1], attribute), asfresult::Ok);
  EXPECT_EQ(attribute.Name, "title");
  EXPECT_EQ(attribute.Text(), "Copy");
}

// --- What a save leaves in the file ---

struct TFileLayout {
  // Header Object size, read at offset 16.
  uint64_t HeaderSize = 0;
  // The child-object count stored at offset 24 of the header.
  uint32_t ObjectCount = 0;
  // The number of children actually reached by stepping from size to size; it must equal
  // ObjectCount.
  uint32_t ObjectsWalked = 0;
  // The File Properties Object's file-size field, read at offset 40 of that object.
  uint64_t FilePropertiesFileSize = 0;
};

TFileLayout Layout(const std::string& bytes) {
  TFileLayout layout;
  layout.HeaderSize = bytes::U64LE(bytes.data() + 16);
  layout.ObjectCount = bytes::U32LE(bytes.data() + 24);
  // Children start at offset 30, after the 24-byte object header, the 4-byte count and two more
  // bytes. Each step adds the size read at the child's offset 16. The walk assumes well-formed
  // sizes, so it is used only on headers a save produced.
  for (size_t at = 30; at < layout.HeaderSize; at += bytes::U64LE(bytes.data() + at + 16)) {
    ++layout.ObjectsWalked;
    if (bytes.compare(at, 16, asf::kFilePropertiesObject.View()) == 0)
      layout.FilePropertiesFileSize = bytes::U64LE(bytes.data() + at + 40);
  }
  return layout;
}

TEST_F(WMAFileTest, SaveRewritesOnlyTheHeaderAndKeepsItsSizesRight) {
  const std::string path = Write(TaggedFixture());
  const std::string before = ReadWholeFile(path);
  const std::string bigPicture(200'000, '\x7F');
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  wma.SetTitle(std::string(3000, 'T'));
  ASSERT_TRUE(wma.SaveTag());
  ASSERT_TRUE(wma.SetPicture(3, "image/jpeg", bigPicture, "big"));
  // The new picture's description "big" differs from the fixture's type-3 JPEG, whose description
  // is empty. So it is added rather than replacing, giving three.
  EXPECT_EQ(wma.NumPictures(), 3u);

  const std::string after = ReadWholeFile(path);
  const TFileLayout old = Layout(before);
  const TFileLayout now = Layout(after);
  // Everything after the header, the audio data and any later objects, is byte-for-byte the same.
  // The header count and the file size must also match the new file.
  EXPECT_EQ(after.substr(now.HeaderSize), before.substr(old.HeaderSize));
  EXPECT_EQ(now.ObjectCount, now.ObjectsWalked);
  EXPECT_EQ(now.FilePropertiesFileSize, after.size());

  // Too large for the Extended Content Description: it went to the Metadata Library.
  std::string data;
  std::string description = "big";
  EXPECT_TRUE(WMAGetPicture(path, 3, "image/jpeg", data, description));
  EXPECT_EQ(data, bigPicture);
  const std::string library(asf::kMetadataLibraryObject.View());
  // The picture's first 1000 bytes are found only after the Metadata Library's identifier, so the
  // picture is stored inside or after that object.
  EXPECT_LT(after.find(library), after.find(bigPicture.substr(0, 1000)));
}

TEST_F(WMAFileTest, ASaveThatChangesNothingDoesNotTouchTheFile) {
  TAsfFixture fixture;
  fixture.Objects.push_back(AsfContentDescription("Title", "Artist"));
  fixture.Objects.push_back(AsfExtendedContentDescription({{"WM/Year", asf::dtText, AsfText("1999")}}));
  const std::string path = Write(fixture);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  // Trimmed, the new title equals the stored one, so the save has nothing to write.
  wma.SetTitle(" Title ");  // stored trimmed, as it already is
  ASSERT_TRUE(wma.SaveTag());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The same inode number means the path still names the original file, not a new one put in its
  // place.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(WMAFileTest, FailedSavesLeaveTheFileAsItWas) {
  const std::string path = Write(TaggedFixture());
  const std::string before = ReadWholeFile(path);
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  wma.SetTitle("Changed");
  {
    // While the writer process holds the file, the save fails as an Editor result with a read-only
    // message.
    test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    const TWMAResult saved = wma.SaveTag();
    EXPECT_EQ(saved.Message(), "Error writing to a file (Read-only file).($C00D0018).");
    EXPECT_EQ(saved.Kind(), TKind::Editor);
  }

  // Changed by another program between opening and flushing: not overwritten.
  TASFAttributeEditor editor;
  ASSERT_EQ(editor.Open(path), asfresult::Ok);
  ASSERT_EQ(editor.AddAttribute("WM/Mood", asf::dtText, AsfText("calm")), asfresult::Ok);
  std::string changed = before;
  // One bit of the header is flipped after Open and before Flush. The flush must notice the change
  // and write nothing, leaving the other program's bytes in place.
  changed[40] ^= 1;
  dir_.WriteFile("song.wma", changed);
  EXPECT_EQ(editor.Flush(), asfresult::WriteFailed);
  EXPECT_EQ(ReadWholeFile(path), changed);
  dir_.WriteFile("song.wma", before);

  // A descriptor list that runs past its object: the editor refuses the file.
  std::string damaged = before;
  const size_t descriptors = damaged.find(asf::kExtendedContentDescriptionObject.View());
  // The first byte after the Extended Content Description's 24-byte header is raised to 0x40, so
  // the descriptor count runs past the object. The reader still accepts the file, but the save's
  // editor refuses to open it. The file is left unchanged.
  damaged[descriptors + 24] = '\x40';
  const std::string damagedPath = dir_.WriteFile("damaged.wma", damaged);
  ASSERT_TRUE(wma.ReadFromFile(damagedPath));
  const TWMAResult saved = wma.SaveTag();
  EXPECT_EQ(saved.Message(), "Failed to open the specified file,\r\n\r\n" + damagedPath);
  EXPECT_EQ(saved.Kind(), TKind::Open);
  EXPECT_EQ(ReadWholeFile(damagedPath), damaged);
  EXPECT_EQ(ReadWholeFile(path), before);
}

// --- The editor's attribute list ---

TEST_F(WMAFileTest, EditorFindsAttributesOverAllStreamsAndKeepsIndicesStraight) {
  TAsfFixture fixture = TaggedFixture();
  fixture.ExtensionObjects = {AsfMetadataLibrary({{"WM/Genre", asf::dtText, AsfText("Per stream"), 1}})};
  const std::string path = Write(fixture);
  TASFAttributeEditor editor;
  // Flush with no file open is refused, not ignored.
  EXPECT_EQ(editor.Flush(), asfresult::NoFileOpened);
  ASSERT_EQ(editor.Open(path), asfresult::Ok);
  // A lower-case name still finds both genres: the descriptors' one first, then the library's
  // stream-1 one.
  const std::vector<int> genres = editor.GetAttributeIndices("wm/genre");
  ASSERT_EQ(genres.size(), 2u);
  TASFAttribute attribute;
  ASSERT_EQ(editor.GetAttributeByIndex(genres[1], attribute), asfresult::Ok);
  EXPECT_EQ(attribute.Stream, 1);
  EXPECT_EQ(attribute.Text(), "Per stream");
  // AttributeCount is one past the last index, and it is refused like -1. Valid indices run from 0
  // to AttributeCount() - 1.
  EXPECT_EQ(editor.GetAttributeByIndex(editor.AttributeCount(), attribute), asfresult::NoAttributeAtIndex);
  EXPECT_EQ(editor.ModifyAttribute(-1, asf::dtText, AsfText("x")), asfresult::NoAttributeAtIndex);
  EXPECT_EQ(editor.DeleteAttribute(editor.AttributeCount()), asfresult::NoAttributeAtIndex);

  // After the delete only the stream-1 genre remains. AddAttribute reports the new attribute's
  // index through its last argument.
  ASSERT_EQ(editor.DeleteAttribute(genres[0]), asfresult::Ok);
  ASSERT_EQ(editor.GetAttributeIndices("WM/Genre").size(), 1u);
  int added = -1;
  ASSERT_EQ(editor.AddAttribute("WM/Mood", asf::dtText, AsfText("Calm"), &added), asfresult::Ok);
  ASSERT_EQ(editor.GetAttributeByIndex(added, attribute), asfresult::Ok);
  EXPECT_EQ(attribute.Name, "WM/Mood");
  ASSERT_EQ(editor.Flush(), asfresult::Ok);

  TASFAttributeEditor reopened;
  ASSERT_EQ(reopened.Open(path), asfresult::Ok);
  ASSERT_EQ(reopened.GetAttributeIndices("WM/Genre").size(), 1u);
  ASSERT_EQ(reopened.GetAttributeByIndex(reopened.GetAttributeIndices("WM/Genre")[0], attribute), asfresult::Ok);
  EXPECT_EQ(attribute.Stream, 1);
  EXPECT_EQ(reopened.GetAttributeIndices("WM/Mood").size(), 1u);
  // Reopened, the flushed file holds the same attributes: the stream-1 genre keeps its stream, and
  // the added mood is there.
  EXPECT_EQ(reopened.AttributeCount(), editor.AttributeCount());
}

TEST_F(WMAFileTest, TheFiveDescriptionTextsStayInTheContentDescription) {
  TAsfFixture fixture;  // no description objects at all
  const std::string path = Write(fixture);
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  wma.SetTitle("T");
  wma.SetComment("C");
  wma.SetAlbum("A");
  // Title and comment go to a newly created Content Description; the album needs an Extended
  // Content Description, which the save also creates.
  ASSERT_TRUE(wma.SaveTag());
  const std::string bytes = ReadWholeFile(path);
  EXPECT_NE(bytes.find(asf::kContentDescriptionObject.View()), std::string::npos);
  EXPECT_NE(bytes.find(asf::kExtendedContentDescriptionObject.View()), std::string::npos);
  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(wma.Title(), "T");
  EXPECT_EQ(wma.Comment(), "C");
  EXPECT_EQ(wma.Album(), "A");

  // A title beyond what the Content Description holds is refused, not moved away.
  wma.SetTitle(std::string(40'000, 'x'));
  const TWMAResult saved = wma.SaveTag();
  EXPECT_EQ(saved.Kind(), TKind::Editor);
  EXPECT_EQ(saved.Message(), "An illegal parameter combination, data type, or attribute name was used($80070057).");
  ASSERT_TRUE(wma.ReadFromFile(path));
  // The refused save left the earlier title in the file.
  EXPECT_EQ(wma.Title(), "T");
}

// --- Synchronised lyrics ---

TEST(WMASyncLyrics, TextFormRoundTrips) {
  const std::string text = "[00:01:000]Line one\r\n[00:05:500]Line two";
  std::string bytes;
  ASSERT_TRUE(SyncLyricsFromText(text, bytes));
  // The lyric text and timing bytes are compared exactly. Converting back must give the original
  // text, including its CRLF between lines.
  const std::string expected = AsfText("Line one") + std::string("\0\0\x03\xE8\n\0", 6) + AsfText("Line two") +
                               std::string("\0\0\x15\x7C\0\0", 6);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(SyncLyricsToText(bytes), text);
}

TEST(WMASyncLyrics, MarkersAndRefusals) {
  std::string bytes;
  // Text before the first well-formed marker is dropped, as is a marker with letters in it, and so
  // is the trailing newline. Only the entry after a valid marker survives.
  ASSERT_TRUE(SyncLyricsFromText("intro ignored [ab:cd:efg] [01:05:007]Entry text\n", bytes));
  EXPECT_EQ(SyncLyricsToText(bytes), "[01:05:007]Entry text");
  EXPECT_EQ(SyncLyricsToText(AsfText("x") + std::string("\0\x01\x86\xA0", 4)), "[01:40:000]x");  // 100,000 ms
  // Minutes are not limited to two digits: this time shows as 100 minutes.
  EXPECT_EQ(SyncLyricsToText(AsfText("x") + std::string("\x00\x5B\x8D\x80", 4)), "[100:00:000]x");
  EXPECT_FALSE(SyncLyricsFromText("[00:01:000]a", bytes));  // shorter than 20 bytes
  EXPECT_FALSE(SyncLyricsFromText("no markers at all", bytes));
  EXPECT_EQ(SyncLyricsToText(std::string("\n\0a\0b\0", 6)), "\r\n[00:00:000]ab");  // cut short
}

TEST_F(WMAFileTest, SyncLyricsAreStoredFoundAndRemovedByDescriptor) {
  const std::string path = Write(TaggedFixture());
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  const std::string lyrics = "[00:01:000]Line one\r\n[00:05:500]Line two";
  ASSERT_TRUE(wma.SetSyncLyrics("Verse", lyrics));
  ASSERT_TRUE(wma.SetSyncLyrics("Chorus", "[00:02:000]Chorus line"));
  // The fixture's record plus the two added ones make three.
  EXPECT_EQ(wma.NumSyncLyrics(), 3u);  // the fixture's own counts, though too short to be found
  std::string descriptor = "Verse";
  std::string read;
  ASSERT_TRUE(wma.GetSyncLyrics(descriptor, read));
  EXPECT_EQ(read, lyrics);
  // "*" matches the first lyric that can be read and writes its descriptor back, here "Verse",
  // because the fixture's record is too short to count.
  descriptor = "*";
  ASSERT_TRUE(wma.GetSyncLyrics(descriptor, read));
  EXPECT_EQ(descriptor, "Verse");
  ASSERT_TRUE(wma.GetSyncLyricsByIndex(1, descriptor, read));
  EXPECT_EQ(descriptor, "Chorus");

  // Setting lyrics under an existing descriptor replaces that record in place.
  ASSERT_TRUE(wma.SetSyncLyrics("Verse", "[00:09:000]Replaced text"));
  descriptor = "Verse";
  ASSERT_TRUE(wma.GetSyncLyrics(descriptor, read));
  EXPECT_EQ(read, "[00:09:000]Replaced text");
  // Blank lyrics remove the descriptor's record, bringing the count from three to two.
  ASSERT_TRUE(wma.SetSyncLyrics("Verse", "  "));
  EXPECT_EQ(wma.NumSyncLyrics(), 2u);
  EXPECT_FALSE(wma.GetSyncLyrics(descriptor, read));

  // A single short entry gives less than the 20 bytes SyncLyricsFromText demands, so it is refused
  // with a Notice.
  const TWMAResult tooShort = wma.SetSyncLyrics("Verse", "[00:01:000]a");
  EXPECT_EQ(tooShort.Message(), "Supplied data is not valid for synchronised lyrics.");
  EXPECT_EQ(tooShort.Kind(), TKind::Notice);
  const TWMAResult pastTheLast = wma.GetSyncLyricsByIndex(5, descriptor, read);
  EXPECT_EQ(pastTheLast.Message(), "Invalid sync lyrics index (5).");
  EXPECT_EQ(pastTheLast.Kind(), TKind::Notice);

  ASSERT_TRUE(wma.ReadFromFile(Write(TAsfFixture(), "plain.wma")));
  // A file with no lyric records at all gets its own message, separate from an index past the end.
  EXPECT_EQ(wma.GetSyncLyricsByIndex(0, descriptor, read).Message(), "No sync lyrics data present in the file.");
}

// --- Pictures ---

TEST_F(WMAFileTest, PicturesAreFoundByTypeMimeAndDescription) {
  const std::string path = Write(TaggedFixture());
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  std::string data;
  // "*" accepts any description and returns the stored one, "back". An empty description then has
  // to match exactly, so the same lookup fails.
  std::string description = "*";
  ASSERT_TRUE(wma.GetPicture(4, "image/png", data, description));
  EXPECT_EQ(data, "PNGDATA");
  EXPECT_EQ(description, "back");
  description = "";
  EXPECT_FALSE(wma.GetPicture(4, "image/png", data, description));
  // MIME types are compared with case, so "image/JPEG" does not find the JPEG.
  EXPECT_FALSE(wma.GetPicture(3, "image/JPEG", data, description));
  ASSERT_TRUE(wma.GetPicture(3, "image/jpeg", data, description));
  EXPECT_EQ(data, "JPEGDATA");

  uint8_t type = 0;
  std::string mime;
  // Index 1 is the library's PNG, after the descriptors' JPEG.
  ASSERT_TRUE(wma.GetPictureByIndex(1, type, mime, description, data));
  EXPECT_EQ(type, 4);
  EXPECT_EQ(mime, "image/png");

  // Type, MIME type and description all match the existing picture, so it is replaced and the
  // count stays 2. A different MIME type adds a third picture.
  ASSERT_TRUE(wma.SetPicture(3, "image/jpeg", "NEWJPEG", ""));
  EXPECT_EQ(wma.NumPictures(), 2u);
  description = "";
  ASSERT_TRUE(wma.GetPicture(3, "image/jpeg", data, description));
  EXPECT_EQ(data, "NEWJPEG");
  ASSERT_TRUE(wma.SetPicture(3, "image/png", "PNG2", ""));
  EXPECT_EQ(wma.NumPictures(), 3u);
  // Empty data removes the matching picture. Removing a picture that is no longer there still
  // succeeds.
  ASSERT_TRUE(wma.SetPicture(3, "image/jpeg", "", ""));
  EXPECT_EQ(wma.NumPictures(), 2u);
  EXPECT_FALSE(wma.GetPicture(3, "image/jpeg", data, description));
  ASSERT_TRUE(wma.SetPicture(3, "image/jpeg", "", ""));  // nothing left to remove
}

TEST_F(WMAFileTest, PictureArgumentsAreChecked) {
  const std::string path = Write(TaggedFixture());
  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  const std::string before = ReadWholeFile(path);
  struct TCase {
    uint8_t Type;
    std::string Mime;
    std::string Message;
  } cases[] = {{21, "image/jpeg", "Invalid picture type number (21)."},
               {3, "  ", "MIME is not specified."},
               {3, "image/x", "Invalid MIME (image/x)."},
               {3, "text/plain", "Invalid MIME (text/plain)."}};
  // Each refused picture is a Notice with its own message: type 21 is out of range, a blank MIME
  // type is missing, and "image/x" and "text/plain" are not accepted. None of them touches the
  // file.
  for (const TCase& c : cases) {
    const TWMAResult refused = wma.SetPicture(c.Type, c.Mime, "DATA", "");
    EXPECT_EQ(refused.Message(), c.Message);
    EXPECT_EQ(refused.Kind(), TKind::Notice) << c.Message;
  }
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_TRUE(wma.SetPicture(3, "image/png", "DATA", ""));

  uint8_t type = 0;
  std::string mime, description, data;
  // Index 7 is past the pictures present. A file with no pictures gets a different message for
  // index 0.
  EXPECT_EQ(wma.GetPictureByIndex(7, type, mime, description, data).Message(), "Invalid picture index (7).");
  ASSERT_TRUE(wma.ReadFromFile(Write(TAsfFixture(), "plain.wma")));
  EXPECT_EQ(wma.GetPictureByIndex(0, type, mime, description, data).Message(),
            "No picture data present in the file.");
}

}  // namespace
}  // namespace bd

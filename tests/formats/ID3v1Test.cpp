/*
 * Tests TID3v1 on the 128-byte tag at the end of a file and on the Lyrics3 block that may come
 * before it. RawTag and Lyrics3Block build the bytes by hand. ReadBytes parses them from memory,
 * while the save and remove tests compare whole temporary files. Corpus tests, skipped when the
 * corpus is absent, check real files against a manifest and EXPECTED.json, truncate them at many
 * points and save them again. TCodePageScope switches the global 8-bit code page for one test and
 * restores it afterwards.
 */
#include "formats/ID3v1.h"

#include "base/Text.h"
#include "TestSupport.h"


#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Lowercase letters only, so the audio can never contain the uppercase "TAG" or "LYRICS…" marks
// that the reader looks for.
std::string Audio() {
  std::string audio(1000, '\0');
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>('a' + i % 26);
  return audio;
}

// The 128 tag bytes, built by hand: fields at their offsets over zeros.
std::string RawTag(std::string_view title, std::string_view artist, std::string_view album, std::string_view year,
                   std::string_view comment, uint8_t genre) {
  // Layout: mark at 0, title at 3, artist at 33, album at 63, year at 93, comment at 97 to 126,
  // genre at 127. Unused bytes stay zero.
  std::string tag(128, '\0');
  tag.replace(0, 3, "TAG");
  // string_view::copy copies at most the width and adds no terminator. A 40-character title
  // therefore fills exactly the 30 title bytes, and a short one leaves zero padding.
  title.copy(tag.data() + 3, 30);
  artist.copy(tag.data() + 33, 30);
  album.copy(tag.data() + 63, 30);
  year.copy(tag.data() + 93, 4);
  comment.copy(tag.data() + 97, 30);
  tag[127] = static_cast<char>(genre);
  return tag;
}

std::string Padded(size_t value, int width) {
  char buffer[16];
  // Zero-padded decimal, for example Padded(5, 5) gives "00005". The widths used here (5 and 6)
  // fit easily in 16 bytes.
  std::snprintf(buffer, sizeof buffer, "%0*zu", width, value);
  return buffer;
}

std::string Lyrics3Block(const Fields& fields) {
  std::string block = "LYRICSBEGIN";
  for (const auto& [id, value] : fields) block += id + Padded(value.size(), 5) + value;
  // The 6-digit size counts from LYRICSBEGIN through the last field, not itself or LYRICS200. For
  // {{"ETT", "Hello"}}: 11 + 3 + 5 + 5 = 24, giving "LYRICSBEGINETT00005Hello000024LYRICS200", 39
  // bytes in all.
  return block + Padded(block.size(), 6) + "LYRICS200";
}

TID3v1 ReadBytes(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TID3v1 tag;
  // EXPECT rather than ASSERT, so a failed read is reported and the caller still checks the
  // fields.
  EXPECT_TRUE(tag.ReadFromStream(stream));
  return tag;
}

// The program's 8-bit code page for the scope of a test.
class TCodePageScope {
 public:
  // The destructor restores the saved page even when an ASSERT leaves the test early.
  explicit TCodePageScope(std::string_view name) : saved_(text::CodePage()) { EXPECT_TRUE(text::SetCodePage(name)); }
  ~TCodePageScope() { text::SetCodePage(saved_); }

 private:
  std::string saved_;
};

TEST(ID3v1, VersionTrackAndCommentFollowBytes125And126) {
  const std::string comment30 = "abcdefghijklmnopqrstuvwxyzABCD";
  struct Case {
    const char* name;
    std::string comment;
    char byte125, byte126;
    int version, track;
    std::string expectedComment;
  };
  // A zero in byte 125 or a space there (the second case), followed by a track byte, reads as
  // version 2 with that track, and the comment keeps only 28 bytes. Any other pair reads as
  // version 1, track 0.
  const Case cases[] = {
      {"zero then track", "Comment", '\0', 12, 2, 12, "Comment"},
      {"blank then track", comment30, ' ', 5, 2, 5, comment30.substr(0, 28)},
      {"two blanks", "Comment", ' ', ' ', 1, 0, "Comment"},
      {"zero then zero", "Comment", '\0', '\0', 1, 0, "Comment"},
      {"full comment", comment30, 'C', 'D', 1, 0, comment30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes 125 and 126 are overwritten after the comment is copied. In "full comment", 'C' and
    // 'D' equal comment30's own last two characters, so the whole 30 bytes come back.
    std::string tag = RawTag("", "", "", "", c.comment, 3);
    tag[125] = c.byte125;
    tag[126] = c.byte126;
    const TID3v1 id3 = ReadBytes(Audio() + tag);
    EXPECT_TRUE(id3.Exists());
    EXPECT_EQ(id3.VersionID(), c.version);
    EXPECT_EQ(id3.Track(), c.track);
    EXPECT_EQ(id3.Comment(), c.expectedComment);
    EXPECT_EQ(id3.GenreID(), 3);
    EXPECT_EQ(id3.TagSize(), 128);
  }
}

// The expectations show the rules: only the right end is trimmed (spaces and tab), the leading
// spaces of artist and year stay, and the album stops at its zero. Genre 255 has no name. Zero
// bytes 125 and 126 give track 0, shown as an empty TrackString.
TEST(ID3v1, TextFieldsAreCodePageTextCutAtZeroAndRightTrimmed) {
  // "Привет мир" and "Кино" in Windows-1251.
  const TID3v1 id3 = ReadBytes(Audio() + RawTag("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0   ", "  Kino \t",
                                                std::string_view("12345\0junk", 10), "   3", "\xCA\xE8\xED\xEE", 255));
  EXPECT_EQ(id3.Title(), "Привет мир");
  EXPECT_EQ(id3.Artist(), "  Kino");
  EXPECT_EQ(id3.Album(), "12345");
  EXPECT_EQ(id3.Year(), "   3");
  EXPECT_EQ(id3.Comment(), "Кино");
  EXPECT_EQ(id3.GenreID(), 255);
  EXPECT_EQ(id3.Genre(), "");
  EXPECT_EQ(id3.TrackString(), "");
}

TEST(ID3v1, FilesWithoutATagReadAsEmpty) {
  std::string lowerCase = RawTag("Title", "", "", "2003", "", 1);
  lowerCase.replace(0, 3, "tag");
  // An empty stream, a stream shorter than a tag, audio alone, and a lowercase "tag" mark (the
  // match is case-sensitive) all read successfully as "no tag", with the defaults VersionID 1 and
  // GenreID 255.
  for (const std::string& bytes : {std::string(), std::string("TAG"), Audio(), Audio() + lowerCase}) {
    const TID3v1 id3 = ReadBytes(bytes);
    EXPECT_FALSE(id3.Exists());
    EXPECT_FALSE(id3.ExistsLyrics2());
    EXPECT_EQ(id3.TagSize(), 0);
    EXPECT_EQ(id3.Title(), "");
    EXPECT_EQ(id3.VersionID(), 1);
    EXPECT_EQ(id3.GenreID(), 255);
  }
  TID3v1 id3;
  test::TTempDir dir;
  // Unlike a stream without a tag, a missing file makes the read fail.
  EXPECT_FALSE(id3.ReadFromFile(dir / "missing.mp3"));
}

TEST(ID3v1, Lyrics3FieldsOverrideTheTagWithOrWithoutIt) {
  const std::string longTitle = "A title that is forty characters long!!!";
  // A title longer than the tag's 30 bytes proves that Title() comes from ETT and not from the
  // tag.
  ASSERT_EQ(longTitle.size(), 40u);
  // ETT, EAR, EAL and INF override the tag's title, artist, album and comment. EAR is trimmed at
  // both ends. The year has no field here, so it comes only from the tag and is empty without it.
  const std::string block = Lyrics3Block({{"IND", "10"},
                                          {"ETT", longTitle},
                                          {"EAR", " Lyrics artist "},
                                          {"EAL", "\xC0\xEB\xFC\xE1\xEE\xEC"},  // "Альбом"
                                          {"INF", "Long comment of the Lyrics3 block, 45 chars"},
                                          {"AUT", "Writer"},
                                          {"LYR", "one\rtwo\r\nthree"},
                                          {"IMG", "cover.jpg||"}});
  const std::string tag = RawTag(longTitle.substr(0, 30), "Tag artist", "Tag album", "2003", "Tag comment", 17);
  for (const bool withTag : {true, false}) {
    SCOPED_TRACE(withTag ? "with tag" : "without tag");
    const TID3v1 id3 = ReadBytes(Audio() + block + (withTag ? tag : ""));
    EXPECT_EQ(id3.Exists(), withTag);
    EXPECT_TRUE(id3.ExistsLyrics2());
    // Lyrics2Size covers the whole block, including its size digits and LYRICS200. TagSize adds
    // 128 when the tag follows.
    EXPECT_EQ(id3.Lyrics2Size(), static_cast<int32_t>(block.size()));
    EXPECT_EQ(id3.TagSize(), static_cast<int64_t>(block.size()) + (withTag ? 128 : 0));
    EXPECT_EQ(id3.Title(), longTitle);
    EXPECT_EQ(id3.Artist(), "Lyrics artist");
    EXPECT_EQ(id3.Album(), "Альбом");
    EXPECT_EQ(id3.Comment(), "Long comment of the Lyrics3 block, 45 chars");
    EXPECT_EQ(id3.Writer, "Writer");
    // The lone CR in the LYR value becomes CRLF, and the existing CRLF is not doubled.
    EXPECT_EQ(id3.Lyrics, "one\r\ntwo\r\nthree");
    EXPECT_TRUE(id3.HasLyrics());
    EXPECT_EQ(id3.Year(), withTag ? "2003" : "");
  }
}

TEST(ID3v1, MalformedLyrics3BlocksNeverReadPastThemselves) {
  const std::string tag = RawTag("Tag title", "Tag artist", "", "", "", 0);
  const std::string good = Lyrics3Block({{"ETT", "Hello"}});
  std::string wrongBegin = good;
  // Index 10 is the final 'N' of LYRICSBEGIN.
  wrongBegin[10] = 'X';
  struct Case {
    const char* name;
    std::string block;
    bool exists;
    const char* title;
    const char* artist;
  };
  // The first four cases break the block frame and get it rejected, with the tag still read. The
  // rest break a field: the block is kept, fields before the fault apply, and none after it do.
  // Offset 27 is EAR's length field: 11 + 3 + 5 + 5 bytes before "EAR", plus 3.
  const Case cases[] = {
      {"size beyond the file", "LYRICSBEGINETT00005Hello999999LYRICS200", false, "Tag title", "Tag artist"},
      {"size not a number", "LYRICSBEGINETT00005Hello0000a9LYRICS200", false, "Tag title", "Tag artist"},
      {"size too small for the begin mark", "000005LYRICS200", false, "Tag title", "Tag artist"},
      {"begin mark missing", wrongBegin, false, "Tag title", "Tag artist"},
      {"length not a number", Lyrics3Block({{"ETT", "Hello"}, {"EAR", "Other"}}).replace(27, 5, "00x05"), true,
       "Hello", "Tag artist"},
      {"length past the block", Lyrics3Block({{"ETT", "Hello"}, {"EAR", "Other"}}).replace(27, 5, "00099"), true,
       "Hello", "Tag artist"},
      {"unknown identifier", Lyrics3Block({{"ETT", "Hello"}, {"XYZ", "ab"}, {"EAR", "Other"}}), true, "Hello",
       "Tag artist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TID3v1 id3 = ReadBytes(Audio() + c.block + tag);
    EXPECT_TRUE(id3.Exists());
    EXPECT_EQ(id3.ExistsLyrics2(), c.exists);
    // TagSize counts the block only when it is accepted.
    EXPECT_EQ(id3.TagSize(), c.exists ? static_cast<int64_t>(c.block.size()) + 128 : 128);
    EXPECT_EQ(id3.Title(), c.title);
    EXPECT_EQ(id3.Artist(), c.artist);
  }
}

// Checks a save: the artist is right-trimmed, the year is cut to 4 characters, and the genre name
// matches case-insensitively ("hip-hop" gives 7 and reads back as "Hip-Hop"). Track 7 sits in byte
// 126 behind a zero, giving version 2.
TEST(ID3v1, SaveAppendsTheTagLayoutOnceAndKeepsTheAudio) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", Audio());
  TID3v1 id3;
  id3.SetTitle("Привет");
  id3.SetArtist("Artist  ");
  id3.SetAlbum("Album");
  id3.SetYear("2003 and more");
  id3.SetComment("Comment");
  id3.SetTrack(7);
  id3.SetGenre("hip-hop");
  EXPECT_EQ(id3.GenreID(), 7);
  std::string expectedTag = RawTag("\xCF\xF0\xE8\xE2\xE5\xF2", "Artist", "Album", "2003", "Comment", 7);
  expectedTag[126] = 7;

  // The second save finds the tag it wrote and overwrites it, so the file stays audio plus 128
  // bytes rather than growing.
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(id3.SaveToFile(path));
    EXPECT_TRUE(id3.Exists());
    EXPECT_EQ(test::ReadWholeFile(path), Audio() + expectedTag);
  }
  TID3v1 read;
  ASSERT_TRUE(read.ReadFromFile(path));
  EXPECT_EQ(read.VersionID(), 2);
  EXPECT_EQ(read.Title(), "Привет");
  EXPECT_EQ(read.Artist(), "Artist");
  EXPECT_EQ(read.Year(), "2003");
  EXPECT_EQ(read.TrackString(), "7");
  EXPECT_EQ(read.Genre(), "Hip-Hop");
}

// With no lyrics or writer, no Lyrics3 block is written. The title is cut to 30 bytes, and the
// comment to 28 because the track takes bytes 125 and 126.
TEST(ID3v1, LongTextsSurviveOnlyInALyrics3Block) {
  const std::string title40 = "0123456789012345678901234567890123456789";
  const std::string comment30 = "abcdefghijklmnopqrstuvwxyzABCD";
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", Audio());
  TID3v1 id3;
  id3.SetTitle(title40);
  id3.SetComment(comment30);
  id3.SetTrack(3);
  ASSERT_TRUE(id3.SaveToFile(path));
  EXPECT_EQ(id3.Title(), title40);  // the object still holds the full text

  // No genre was set, so byte 127 holds 255.
  std::string expectedTag = RawTag(title40.substr(0, 30), "", "", "", comment30.substr(0, 28), 255);
  expectedTag[126] = 3;
  EXPECT_EQ(test::ReadWholeFile(path), Audio() + expectedTag);
  TID3v1 read;
  ASSERT_TRUE(read.ReadFromFile(path));
  EXPECT_FALSE(read.ExistsLyrics2());
  EXPECT_EQ(read.Title(), title40.substr(0, 30));
  EXPECT_EQ(read.Comment(), comment30.substr(0, 28));

  // Lyrics bring a Lyrics3 block, which carries the full title along.
  read.SetTitle(title40);
  read.Lyrics = "Строка один\r\nline two";
  read.Writer = "Автор";
  ASSERT_TRUE(read.SaveToFile(path));
  TID3v1 again;
  ASSERT_TRUE(again.ReadFromFile(path));
  EXPECT_TRUE(again.ExistsLyrics2());
  EXPECT_EQ(again.Title(), title40);
  EXPECT_EQ(again.Lyrics, "Строка один\r\nline two");
  EXPECT_EQ(again.Writer, "Автор");
  EXPECT_EQ(again.Track(), 3);
  // The file ends exactly at audio plus TagSize, so TagSize covers the new block and the tag.
  EXPECT_EQ(std::filesystem::file_size(path), Audio().size() + static_cast<size_t>(again.TagSize()));
  // The written block opens with an IND field whose length is 2 and whose value is "10".
  EXPECT_TRUE(test::ReadWholeFile(path).starts_with(Audio() + "LYRICSBEGININD0000210"));
}

// A field length has 5 digits, so at most 99999 characters fit and 120000 are cut to that.
TEST(ID3v1, OverlongLyricsAreCutToWhatTheBlockCanState) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", Audio());
  TID3v1 id3;
  id3.Lyrics = std::string(120000, 'x');
  ASSERT_TRUE(id3.SaveToFile(path));
  TID3v1 read;
  ASSERT_TRUE(read.ReadFromFile(path));
  EXPECT_TRUE(read.ExistsLyrics2());
  EXPECT_EQ(read.Lyrics, std::string(99999, 'x'));
}

// Lookup by name ignores case. An unknown name gives 255, and ID 148, which lies past the table,
// gives no name either.
TEST(ID3v1, GenreNamesOutsideTheTableGiveNoGenre) {
  TID3v1 id3;
  id3.SetGenre("ROCK");
  EXPECT_EQ(id3.GenreID(), 17);
  EXPECT_EQ(id3.Genre(), "Rock");
  id3.SetGenre("Not a genre");
  EXPECT_EQ(id3.GenreID(), 255);
  EXPECT_EQ(id3.Genre(), "");
  id3.SetGenreID(148);
  EXPECT_EQ(id3.Genre(), "");
  EXPECT_EQ(ID3v1Genres.back(), "Synthpop");
}

TEST(ID3v1, RemoveCutsTheTrailerOrKeepsTheTagAlone) {
  const std::string tag = RawTag("Title", "Artist", "Album", "2003", "Comment", 7);
  const std::string block = Lyrics3Block({{"IND", "10"}, {"LYR", "Lyrics"}, {"AUT", "Writer"}});
  struct Case {
    const char* name;
    std::string trailer;
    bool lyricsOnly;
    std::string expectedTrailer;
  };
  // RemoveFromFile with lyricsOnly true takes out only the Lyrics3 block and leaves the tag.
  // Otherwise it removes the whole trailer. Afterwards the object reports only what stayed in the
  // file.
  const Case cases[] = {
      {"block and tag", block + tag, false, ""},
      {"block only of block and tag", block + tag, true, tag},
      {"block without tag", block, false, ""},
      {"tag only", tag, false, ""},
      {"nothing", "", false, ""},
      {"nothing, block only", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    const std::string path = dir.WriteFile("song.mp3", Audio() + c.trailer);
    TID3v1 id3;
    ASSERT_TRUE(id3.ReadFromFile(path));
    EXPECT_TRUE(id3.RemoveFromFile(path, c.lyricsOnly));
    EXPECT_EQ(test::ReadWholeFile(path), Audio() + c.expectedTrailer);
    EXPECT_FALSE(id3.ExistsLyrics2());
    EXPECT_EQ(id3.Exists(), !c.expectedTrailer.empty());
  }
}

// This object never read the file, so it holds no lyrics. Saving drops the old block and writes a
// plain tag.
TEST(ID3v1, SaveReplacesALyrics3BlockThatHasNoTagAfterIt) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", Audio() + Lyrics3Block({{"LYR", "Old lyrics"}}));
  TID3v1 id3;
  id3.SetTitle("New");
  ASSERT_TRUE(id3.SaveToFile(path));
  EXPECT_EQ(test::ReadWholeFile(path), Audio() + RawTag("New", "", "", "", "", 255));
}

// TFileSizeLimit stops the file from growing past its size, so inserting a Lyrics3 block fails.
// The file must stay unchanged, and the object keeps the state it read.
TEST(ID3v1, AFailedWriteLeavesTheFileByteIdentical) {
  test::TTempDir dir;
  const std::string original = Audio() + RawTag("Title", "Artist", "", "", "", 1);
  const std::string path = dir.WriteFile("song.mp3", original);
  TID3v1 id3;
  ASSERT_TRUE(id3.ReadFromFile(path));
  id3.Lyrics = "These lyrics make the file grow past the limit";
  {
    test::TFileSizeLimit limit(original.size());
    EXPECT_FALSE(id3.SaveToFile(path));
  }
  EXPECT_EQ(test::ReadWholeFile(path), original);
  EXPECT_TRUE(id3.Exists());
  EXPECT_FALSE(id3.ExistsLyrics2());

  // Saving to or removing from a missing path fails without creating the file.
  EXPECT_FALSE(id3.SaveToFile(dir / "missing.mp3"));
  EXPECT_FALSE(id3.RemoveFromFile(dir / "missing.mp3"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.mp3"));
}

// --- The corpus of real files ---

nlohmann::json LoadExpected() {
  // Called only after the corpus check has passed, so the file is present.
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  return nlohmann::json::parse(in);
}

// Looks in sniff.trailers for a name starting with the prefix, such as "ID3v1" or "Lyrics3".
bool HasTrailer(const nlohmann::json& entry, std::string_view prefix) {
  const auto& sniff = entry["sniff"];
  if (!sniff.contains("trailers")) return false;
  for (const auto& trailer : sniff["trailers"])
    if (trailer.get<std::string>().starts_with(prefix)) return true;
  return false;
}

// The suite writes a zero byte as "\0"; readers show a field up to its first zero.
std::string Visible(const std::string& quoted) { return quoted.substr(0, quoted.find("\\0")); }

TEST(ID3v1Corpus, TheID3v1SuiteReadsAsItsAuthorExpects) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  TCodePageScope latin("windows-1252");  // the suite's 8-bit texts are ISO-8859-1
  const nlohmann::json expected = LoadExpected();
  // The genre names of our table that mutagen spells otherwise.
  const std::set<int> spelledOtherwise = {67, 81, 85, 133};
  // Captures: 1 file, 2 the minor version digit, 3 the head bytes, 4–8 title, artist, album, year
  // and comment, 9 the optional track, 10 the genre.
  const std::regex row(
      R"re(^\| `(lofty/tags/id3v1/assets/[^`]+)` .*Expected: version 1\.(\d), head "([^"]*)", title "([^"]*)", )re"
      R"re(artist "([^"]*)", album "([^"]*)", year "([^"]*)", comment "([^"]*)", (?:track (\d+), )?genre (\d+))re");
  std::ifstream manifest(test::CorpusDir() / "MANIFEST.md");
  int rows = 0;
  for (std::string line; std::getline(manifest, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    ++rows;
    const std::string file = m[1];
    SCOPED_TRACE(file);
    TID3v1 id3;
    ASSERT_TRUE(id3.ReadFromFile((test::CorpusDir() / file).string()));
    // A head other than "TAG" means the manifest expects no tag in this file.
    if (m[3] != "TAG") {
      EXPECT_FALSE(id3.Exists());
      continue;
    }
    ASSERT_TRUE(id3.Exists());
    // A tag holding UTF-8 is read through the code page, as every 8-bit tag is (mutagen too).
    const auto shown = [&](int group) {
      const std::string value = Visible(m[group]);
      // Only this file's texts are passed through FromCodePage, so that they match what the
      // code-page reader produces.
      return file.ends_with("272_extra.mp3") ? text::FromCodePage(value) : value;
    };
    // Manifest version 1.1 corresponds to VersionID 2, and 1.0 to 1.
    EXPECT_EQ(id3.VersionID(), m[2] == "1" ? 2 : 1);
    EXPECT_EQ(id3.Title(), shown(4));
    EXPECT_EQ(id3.Artist(), shown(5));
    EXPECT_EQ(id3.Album(), shown(6));
    EXPECT_EQ(id3.Year(), Visible(m[7]));
    EXPECT_EQ(id3.Comment(), shown(8));
    EXPECT_EQ(id3.Track(), m[9].matched ? std::stoi(m[9]) : 0);
    const int genre = std::stoi(m[10]);
    EXPECT_EQ(id3.GenreID(), genre);
    if (genre >= static_cast<int>(kID3v1GenreCount)) {
      EXPECT_EQ(id3.Genre(), "");
    } else if (!spelledOtherwise.contains(genre)) {
      EXPECT_EQ(id3.Genre(), expected[file]["mutagen"]["tags"]["genre"][0].get<std::string>());
    }
  }
  // A fixed row count catches a regex that silently stops matching lines.
  EXPECT_EQ(rows, 274);
}

// Collects every regular file, including EXPECTED.json and MANIFEST.md, which must also load
// without error.
std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir()))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

TEST(ID3v1Corpus, EveryFileAndTruncatedCopiesOfItsEndLoad) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const nlohmann::json expected = LoadExpected();
  int withTag = 0;
  for (const auto& path : CorpusFiles()) {
    const std::string name = std::filesystem::relative(path, test::CorpusDir()).string();
    SCOPED_TRACE(name);
    TID3v1 id3;
    ASSERT_TRUE(id3.ReadFromFile(path.string()));
    if (expected.contains(name)) {
      EXPECT_EQ(id3.Exists(), HasTrailer(expected[name], "ID3v1"));
      EXPECT_EQ(id3.ExistsLyrics2(), HasTrailer(expected[name], "Lyrics3"));
    }
    withTag += id3.Exists();

    // Cuts inside the tag and the Lyrics3 block make other bytes look like them.
    const std::string bytes = test::ReadWholeFile(path);
    // Each cut is the number of bytes removed from the end. Cuts of 127 to 129 cross the tag's
    // edges. 143 removes the tag plus a block's 6 size digits and LYRICS200 (128 + 15), and 140
    // and 144 land just inside and just outside that.
    std::vector<int64_t> cuts = {1, 2, 3, 15, 64, 125, 127, 128, 129, 140, 143, 144, 200, 1000};
    // Extra cuts step through the Lyrics3 block. For example, TagSize 1728 gives a step of 108:
    // 128, 236, and so on below 1728.
    for (int64_t k = 128; k < id3.TagSize(); k += std::max<int64_t>(1, id3.TagSize() / 16)) cuts.push_back(k);
    for (const int64_t cut : cuts) {
      if (cut > static_cast<int64_t>(bytes.size())) continue;
      TMemoryStream truncated(bytes.substr(0, bytes.size() - static_cast<size_t>(cut)));
      TID3v1 part;
      ASSERT_TRUE(part.ReadFromStream(truncated));
      // Whatever remains, a read succeeds and never claims more bytes than the stream holds.
      EXPECT_LE(part.TagSize(), truncated.Size());
    }
  }
  EXPECT_GT(withTag, 300);
}

TEST(ID3v1Corpus, SavingKeepsEveryByteBeforeTheTagAndTheOtherFields) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const nlohmann::json expected = LoadExpected();
  test::TTempDir dir;
  int saved = 0;
  for (const auto& [name, entry] : expected.items()) {
    if (!HasTrailer(entry, "ID3v1") && !HasTrailer(entry, "Lyrics3")) continue;
    SCOPED_TRACE(name);
    const std::string original = test::ReadWholeFile(test::CorpusDir() / name);
    const std::string path = dir.WriteFile("copy.mp3", original);
    TID3v1 before;
    ASSERT_TRUE(before.ReadFromFile(path));
    // A copy, so `before` keeps the fields read from the file for the comparisons below.
    TID3v1 id3 = before;
    id3.SetTitle("Новое название");
    ASSERT_TRUE(id3.SaveToFile(path));
    ++saved;

    const std::string after = test::ReadWholeFile(path);
    // The bytes before the old trailer, which the save must leave untouched.
    const size_t audio = original.size() - static_cast<size_t>(before.TagSize());
    ASSERT_GE(after.size(), audio + 128);
    EXPECT_EQ(after.compare(0, audio, original, 0, audio), 0);
    TID3v1 reread;
    ASSERT_TRUE(reread.ReadFromFile(path));
    // The reread trailer must span exactly the bytes after the audio, so nothing stale remains.
    EXPECT_EQ(reread.TagSize(), static_cast<int64_t>(after.size() - audio));
    EXPECT_EQ(reread.Title(), "Новое название");
    EXPECT_EQ(reread.Artist(), before.Artist());
    EXPECT_EQ(reread.Album(), before.Album());
    EXPECT_EQ(reread.Year(), before.Year());
    EXPECT_EQ(reread.Comment(), before.Comment());
    EXPECT_EQ(reread.Track(), before.Track());
    EXPECT_EQ(reread.GenreID(), before.GenreID());
    EXPECT_EQ(reread.Lyrics, before.Lyrics);
    EXPECT_EQ(reread.Writer, before.Writer);
  }
  EXPECT_GT(saved, 300);
}

}  // namespace
}  // namespace bd

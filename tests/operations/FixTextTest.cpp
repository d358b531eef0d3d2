// Text repair over real tag bytes: labelled titles, artists and albums in six languages
// are stored every wrong way in MP3 (ID3v1, ID3v2), APE, FLAC and CUE files, read back
// as the program reads them, and repaired.

#include "TestSupport.h"
#include "base/Bytes.h"
#include "base/Text.h"
#include "formats/APEv2Library.h"
#include "formats/FlacTagLibrary.h"
#include "model/SongFixtures.h"
#include "operations/FixText.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace bd {
namespace {

using test::TTempDir;

// One album of the labelled data: the language it is tallied under, the artist and album name
// shared by all its songs, and one title per song in order.
struct TAlbum {
  std::string Language;
  std::string Artist;
  std::string Name;
  std::vector<std::string> Titles;
};

std::string Trimmed(std::string s) { return std::string(text::Trim(s)); }

// Reads the labelled albums from the source tree, found through BD_SOURCE_DIR or else the current
// folder. A missing file gives no albums, which the test's size check then fails.
std::vector<TAlbum> LabelledAlbums() {
  std::ifstream in(std::string(std::getenv("BD_SOURCE_DIR") ? std::getenv("BD_SOURCE_DIR") : ".") +
                   "/tests/operations/data/text-repair-albums.txt");
  std::vector<TAlbum> albums;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are skipped.
    if (line.empty() || line[0] == '#') continue;
    // A line "@language|artist|album" starts an album. at() throws when it has fewer than three
    // parts.
    if (line[0] == '@') {
      const auto parts = text::Split(line.substr(1), '|');
      albums.push_back({Trimmed(parts.at(0)), Trimmed(parts.at(1)), Trimmed(parts.at(2)), {}});
    } else if (!albums.empty()) {
      albums.back().Titles.push_back(line);
    }
  }
  return albums;
}

// Bytes of the text in an ICU code page; nullopt when a character is missing there.
std::optional<std::string> IcuEncode(const char* codePage, const std::string& utf8) {
  // UTF-8 needs no conversion, so the text itself is its stored form.
  if (std::string_view(codePage) == "UTF-8") return utf8;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(codePage, &status);
  // The STOP callback turns a character the code page lacks into a failing status instead of a
  // substitute byte, and that status gives nullopt below.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const std::u16string units = text::ToUtf16(utf8);
  // Four bytes per UTF-16 unit, plus four, is more room than the single-byte code pages given here
  // need.
  std::string out(units.size() * 4 + 4, '\0');
  const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                         reinterpret_cast<const UChar*>(units.data()),
                                         static_cast<int32_t>(units.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::nullopt;
  // length is the number of bytes written, without any terminator.
  out.resize(static_cast<size_t>(length));
  return out;
}

// Reads bytes as text of a code page and returns it as UTF-8. Used to copy a program that read the
// bytes in the wrong code page.
std::string IcuDecode(const char* codePage, const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(codePage, &status);
  // One unit per byte, plus one, is enough for the single-byte code pages this is given.
  std::u16string units(bytes.size() + 1, u'\0');
  const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(units.data()),
                                       static_cast<int32_t>(units.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(converter);
  units.resize(static_cast<size_t>(length));
  return text::FromUtf16(units);
}

// How the text came to be stored: 8-bit bytes of a code page, or Unicode text that a
// wrong reading produced and a program saved.
struct TDamage {
  std::string Name;
  bool EightBit;
  const char* Stored;          // code page of the bytes (8-bit) or of the first encoding
  const char* WronglyReadAs;   // Unicode damages: the code page it was read in
};

// Seven 8-bit damages, whose bytes go into the files as they are, and four Unicode ones stored as
// UTF-8 text. In three of the latter the text was encoded in Stored and then decoded in
// WronglyReadAs.
const TDamage kDamages[] = {
    {"Windows-1251", true, "windows-1251", nullptr},
    {"KOI8-R", true, "KOI8-R", nullptr},
    {"CP866", true, "ibm-866", nullptr},
    {"ISO-8859-5", true, "ISO-8859-5", nullptr},
    {"MacCyrillic", true, "x-mac-cyrillic", nullptr},
    {"Windows-1252", true, "windows-1252", nullptr},
    {"UTF-8 (8 бит)", true, "UTF-8", nullptr},
    {"Юникод", false, "UTF-8", nullptr},
    {"UTF-8 как 1251", false, "UTF-8", "windows-1251"},
    {"UTF-8 как Latin-1", false, "UTF-8", "ISO-8859-1"},
    {"1251 как Latin-1", false, "windows-1251", "ISO-8859-1"},
};

// The stored form of a field: bytes for an 8-bit container, UTF-8 text otherwise.
std::optional<std::string> Stored(const TDamage& damage, const std::string& original) {
  // Encoding fails when a character is missing from Stored, and the field is then left out.
  auto bytes = IcuEncode(damage.Stored, original);
  // 8-bit damages keep the encoded bytes, and plain Unicode, with UTF-8 as Stored, keeps the
  // original text.
  if (!bytes || damage.EightBit || !damage.WronglyReadAs) return bytes;
  // With Stored UTF-8 and WronglyReadAs ISO-8859-1, each byte of a two-byte Cyrillic letter
  // becomes its own Latin-1 character, so the field holds four bytes of UTF-8 where the original
  // held two.
  return IcuDecode(damage.WronglyReadAs, *bytes);
}

enum class TContainer { ID3v1, ID3v2, Ape, Flac, Cue };
const char* ContainerName(TContainer c) {
  // The names follow the order of TContainer, which indexes them.
  static const char* kNames[] = {"ID3v1", "ID3v2", "APE", "FLAC", "CUE"};
  return kNames[static_cast<int>(c)];
}

// An ID3v2.3 frame: the four-character id, the body size as a plain big-endian 32-bit number, two
// zero flag bytes, then the body.
std::string Id3v2Frame(const std::string& id, const std::string& body) {
  std::string frame = id;
  bytes::AppendU32BE(frame, static_cast<uint32_t>(body.size()));
  frame += std::string(2, '\0');
  return frame + body;
}

// Builds a whole ID3v2.3 tag of text frames, with eightBit choosing each frame's text encoding
// byte.
std::string Id3v2Tag(const std::vector<std::pair<std::string, std::string>>& fields, bool eightBit) {
  std::string frames;
  // Encoding byte 0 takes the stored bytes as they are. Encoding byte 1 is UTF-16, whose FF FE
  // mark declares little-endian units.
  for (const auto& [id, value] : fields)
    frames += Id3v2Frame(id, eightBit ? std::string(1, '\0') + value
                                      : std::string("\x01\xFF\xFE", 3) + text::ToUtf16Bytes(value, false));
  // The header is "ID3", major version 3, then the revision and flag bytes, both zero.
  std::string tag = "ID3\x03";
  tag += std::string(2, '\0');
  const auto size = static_cast<uint32_t>(frames.size());
  // The tag size is written syncsafe, seven bits in each of four bytes: 200 bytes of frames give
  // 00 00 01 48.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + frames;
}

// A 128-byte ID3v1 tag: "TAG", then the title, artist and album, each cut or zero-padded to 30
// bytes, and zeros after them.
std::string Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album) {
  std::string tag = "TAG";
  for (const std::string* field : {&title, &artist, &album}) tag += (*field + std::string(30, '\0')).substr(0, 30);
  tag += std::string(128 - tag.size(), '\0');
  // The last byte, the genre, is 0xFF, while year and comment stay zero.
  tag[127] = '\xFF';
  return tag;
}

// The three fields of one song in their stored form, bytes or UTF-8 text as Stored made them.
struct TStoredSong {
  std::string Title, Artist, Album;
};

// Writes the songs of one album into one folder in one container. eightBit chooses the ID3v2 text
// encoding and whether the CUE sheet gets a UTF-8 mark. Call Add for every song in title order,
// then Finish.
class TFixtureWriter {
 public:
  TFixtureWriter(const std::filesystem::path& folder, TContainer container, bool eightBit)
      : folder_(folder), container_(container), eightBit_(eightBit) {
    std::filesystem::create_directories(folder);
  }

  // Writes one song of the album; returns the path to give the repair (a sheet is one).
  void Add(const TStoredSong& song, int number) {
    char file[24];
    // Zero padding to three digits keeps name order equal to number order, so song010 comes after
    // song009.
    std::snprintf(file, sizeof file, "song%03d", number);  // listed in the order of the titles
    const std::string name = (folder_ / file).string();
    switch (container_) {
      case TContainer::ID3v1:
        // The ID3v1 tag goes after the audio frames and the ID3v2 tag before them.
        Write(name + ".mp3", test::MpegFrames(3) + Id3v1Tag(song.Title, song.Artist, song.Album));
        break;
      case TContainer::ID3v2:
        Write(name + ".mp3", Id3v2Tag({{"TIT2", song.Title}, {"TPE1", song.Artist}, {"TALB", song.Album}}, eightBit_) +
                                 test::MpegFrames(3));
        break;
      case TContainer::Ape: WriteApe(name + ".ape", song); break;
      case TContainer::Flac: WriteFlac(name + ".flac", song); break;
      // CUE songs are only collected here, and Finish writes the sheet.
      case TContainer::Cue: cue_.push_back(song); break;
    }
  }

  // The CUE sheet of the album, written once all songs are added.
  void Finish() {
    // The other containers have written their files already, and an album with no songs writes no
    // sheet.
    if (container_ != TContainer::Cue || cue_.empty()) return;
    // Unicode damages get a UTF-8 mark in front, while 8-bit ones leave the bytes unmarked.
    std::string sheet = eightBit_ ? "" : std::string(text::kUtf8Bom);
    // The album-level PERFORMER and TITLE come from the first song.
    sheet += "PERFORMER \"" + cue_[0].Artist + "\"\r\nTITLE \"" + cue_[0].Album + "\"\r\nFILE \"album.wav\" WAVE\r\n";
    for (size_t i = 0; i < cue_.size(); ++i) {
      char number[24];
      // Track numbers are two digits, starting at 01.
      std::snprintf(number, sizeof number, "%02zu", i + 1);
      // The start time is a 0 followed by i % 10, then ":00:00": the first track starts at
      // 00:00:00 and the twelfth at 01:00:00.
      sheet += std::string("  TRACK ") + number + " AUDIO\r\n    TITLE \"" + cue_[i].Title + "\"\r\n    PERFORMER \"" +
               cue_[i].Artist + "\"\r\n    INDEX 01 0" + std::to_string(i % 10) + ":00:00\r\n";
    }
    Write((folder_ / "album.cue").string(), sheet);
  }

 private:
  static void Write(const std::string& path, const std::string& bytes) {
    // The stream is flushed and closed when the temporary is destroyed at the end of the
    // statement.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  void WriteApe(const std::string& path, const TStoredSong& song) {
    // The tag is saved into a copy of a corpus APE file. Owner write is added so saving works
    // whatever permissions the copy got.
    std::filesystem::copy_file(test::CorpusDir() / "mutagen/mac-399.ape", path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    TAPEv2Tag tag;
    for (const auto& [key, value] : {std::pair{"Title", &song.Title}, {"Artist", &song.Artist}, {"Album", &song.Album}}) {
      TAPEv2Frame& frame = tag.AddFrame(key);
      frame.Format = ffText;
      frame.Stream = *value;
    }
    const int saved = tag.SaveToFile(path);
    // Both apeOK and apeNothingToSave count as success.
    ASSERT_TRUE(saved == apeOK || saved == apeNothingToSave) << saved;
  }

  void WriteFlac(const std::string& path, const TStoredSong& song) {
    std::filesystem::copy_file(test::CorpusDir() / "mutagen/no-tags.flac", path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    TFlacTag tag;
    // The copied FLAC is loaded first, so the comments are added to its existing metadata.
    ASSERT_EQ(tag.LoadFromFile(path), flacOK);
    for (const auto& [key, value] : {std::pair{"TITLE", &song.Title}, {"ARTIST", &song.Artist}, {"ALBUM", &song.Album}}) {
      TVorbisComment& comment = tag.AddTag(key);
      comment.Format = vcfText;
      comment.Stream = *value;
    }
    ASSERT_EQ(tag.SaveToFile(path), flacOK);
  }

  std::filesystem::path folder_;
  TContainer container_;
  bool eightBit_;
  std::vector<TStoredSong> cue_;
};

// Field counts: damaged fields and how many came back equal to the original, and undamaged fields
// and how many the repair changed anyway.
struct TTally {
  int Damaged = 0;
  int Repaired = 0;
  int Undamaged = 0;
  int Changed = 0;  // undamaged fields that were changed
  void Add(const TTally& o) {
    Damaged += o.Damaged, Repaired += o.Repaired, Undamaged += o.Undamaged, Changed += o.Changed;
  }
};

// Formats a tally as repaired/damaged, the rate, and the undamaged fields left as they were. 1980
// of 2000 repaired and 3 of 1200 sound fields changed print as 1980/2000, 99.00%, unchanged-ok
// 1197/1200, and a tally with nothing damaged shows 100%.
std::string Percent(const TTally& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%4d/%-4d %6.2f%%  unchanged-ok %d/%d", t.Repaired, t.Damaged,
                t.Damaged ? 100.0 * t.Repaired / t.Damaged : 100.0, t.Undamaged - t.Changed, t.Undamaged);
  return buffer;
}

// Fields longer than an ID3v1 field holds are left out of ID3v1 files.
bool Fits(TContainer container, const std::string& stored) { return container != TContainer::ID3v1 || stored.size() <= 30; }

class FixTextLabelled : public ::testing::Test {
 protected:
  // The text code page is set to windows-1251 before each test, so every run reads the 8-bit
  // fixtures the same way.
  void SetUp() override { text::SetCodePage("windows-1251"); }
};

TEST_F(FixTextLabelled, RepairsDamagedFieldsOfEveryContainerAndLeavesSoundOnes) {
  // The APE and FLAC fixtures are copies of corpus files, so the test is skipped without the
  // corpus.
  BD_REQUIRE_CORPUS_OR_SKIP();
  const std::vector<TAlbum> albums = LabelledAlbums();
  // Requiring at least 18 albums makes a missing or cut data file fail here rather than pass on
  // too little data.
  ASSERT_GE(albums.size(), 18u);
  TTempDir dir;
  std::map<std::string, TTally> byDamage, byLanguage, byContainer;
  TTally all;
  std::vector<std::string> misses;
  // variant numbers the album folders across all combinations, so no folder is written twice.
  int variant = 0;
  for (const TDamage& damage : kDamages) {
    for (TContainer container : {TContainer::ID3v1, TContainer::ID3v2, TContainer::Ape, TContainer::Flac, TContainer::Cue}) {
      // ID3v1 is tried only with the 8-bit damages: 7 × 5 + 4 × 4 = 51 combinations in all.
      if (container == TContainer::ID3v1 && !damage.EightBit) continue;
      // Every album of this variant, with the original of every stored field.
      std::map<std::string, std::string> originalOf;  // "path|field" -> original
      std::map<std::string, std::string> languageOf;
      // One batch per combination holds the songs of every album.
      TFixTextBatch batch;
      for (size_t a = 0; a < albums.size(); ++a) {
        const TAlbum& album = albums[a];
        const auto folder = dir.Path() / std::to_string(++variant);
        TFixtureWriter writer(folder, container, damage.EightBit);
        int number = 0;
        for (const std::string& title : album.Titles) {
          TStoredSong song;
          const auto storedTitle = Stored(damage, title);
          const auto storedArtist = Stored(damage, album.Artist);
          const auto storedAlbum = Stored(damage, album.Name);
          // A field that cannot be encoded, or is over 30 bytes in ID3v1, is written empty and
          // skipped when tallying.
          song.Title = storedTitle && Fits(container, *storedTitle) ? *storedTitle : "";
          song.Artist = storedArtist && Fits(container, *storedArtist) ? *storedArtist : "";
          song.Album = storedAlbum && Fits(container, *storedAlbum) ? *storedAlbum : "";
          writer.Add(song, ++number);
        }
        writer.Finish();
        // This folder's songs are those AddFolder appends after index before, and their index in
        // the batch keys their originals.
        const size_t before = batch.Songs().size();
        batch.AddFolder(folder.string());
        for (size_t i = before; i < batch.Songs().size(); ++i) {
          const TAlbum* source = &album;
          const std::string key = std::to_string(i);
          // i - before is the song's place in the folder, taken as the title's place in the album
          // because file names and sheet tracks follow title order.
          originalOf[key + "|title"] = source->Titles.at(i - before);
          originalOf[key + "|artist"] = source->Artist;
          originalOf[key + "|album"] = source->Name;
          languageOf[key] = source->Language;
        }
      }
      // Every file must have been read before any repairs are looked for.
      ASSERT_TRUE(batch.Failures().Empty()) << batch.Failures().Text("\n");
      const std::vector<TTextFix> fixes = batch.Find();
      std::map<std::string, std::string> fixed;
      // Fixes are keyed as song index and field key. These keys must match the title, artist and
      // album ones written above, or the at() lookup below throws.
      for (const TTextFix& fix : fixes) fixed[std::to_string(fix.Song) + "|" + std::string(SongFieldKey(fix.Field))] = fix.After;
      for (size_t i = 0; i < batch.Songs().size(); ++i) {
        for (TSongField field : {TSongField::Title, TSongField::Artist, TSongField::Album}) {
          const std::string key = std::to_string(i) + "|" + std::string(SongFieldKey(field));
          // The field as the program read it from the file, before any fix.
          const std::string& asRead = FieldOf(batch.Songs()[i], field);
          if (asRead.empty()) continue;  // not representable in this damage, or too long
          const std::string& original = originalOf.at(key);
          const auto it = fixed.find(key);
          // A field with no fix keeps its read text.
          const std::string after = it == fixed.end() ? asRead : it->second;
          TTally t;
          // Read text that differs from the original is damaged, and counts as repaired only if
          // the fix restores it exactly. Sound text counts as changed if a fix altered it.
          if (asRead != original) {
            t.Damaged = 1;
            t.Repaired = after == original;
            if (!t.Repaired) misses.push_back(damage.Name + "/" + ContainerName(container) + ": " + asRead + " -> " + after + " (" + original + ")");
          } else {
            t.Undamaged = 1;
            t.Changed = after != original;
            if (t.Changed) misses.push_back("CHANGED " + damage.Name + "/" + ContainerName(container) + ": " + original + " -> " + after);
          }
          byDamage[damage.Name].Add(t);
          byLanguage[languageOf.at(std::to_string(i))].Add(t);
          byContainer[ContainerName(container)].Add(t);
          all.Add(t);
        }
      }
    }
  }
  std::ostringstream report;
  report << "By damage:\n";
  for (const auto& [name, t] : byDamage) report << "  " << name << ": " << Percent(t) << "\n";
  report << "By language:\n";
  for (const auto& [name, t] : byLanguage) report << "  " << name << ": " << Percent(t) << "\n";
  report << "By container:\n";
  for (const auto& [name, t] : byContainer) report << "  " << name << ": " << Percent(t) << "\n";
  report << "All: " << Percent(all) << "\n";
  for (const std::string& miss : misses) report << "  " << miss << "\n";
  // The report is printed whether or not the checks pass.
  std::printf("%s", report.str().c_str());
  EXPECT_GT(all.Damaged, 2000);
  EXPECT_GT(all.Undamaged, 1000);
  // At least 99% must be repaired: with 2000 damaged fields, 1980 must come back exactly.
  EXPECT_GE(all.Repaired * 100, all.Damaged * 99) << report.str();
  // No sound field may be changed by the repair.
  EXPECT_EQ(all.Changed, 0) << report.str();
}

}  // namespace
}  // namespace bd

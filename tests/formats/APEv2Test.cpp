// The APEv2 tag engine: items of every kind, where a tag is found and written among
// ID3v1 and Lyrics3 trailers, damaged tags, pictures, and the real files of the corpus.

#include "formats/APEv2Library.h"

#include "TestSupport.h"
#include "base/Bytes.h"


#include <fstream>
#include <optional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using test::ReadWholeFile;
using test::TTempDir;

// Flag bits of a header or footer. kHasHeader says the tag has a header block, and kIsHeader marks
// the block itself as the header. TagBytes always puts both on the header it writes and puts only
// the spec's flags on the footer.
constexpr uint32_t kHasHeader = 0x80000000u;
constexpr uint32_t kIsHeader = 0x20000000u;

// One item as stored on disk. In the tests below, flag bits 1–2 pick the content type: 2 reads as
// binary, 4 as a link, and 6 is skipped on load.
struct TItem {
  std::string Key;
  std::string Value;
  uint32_t Flags = 0;
};

// Value length and flags come first as little-endian 32-bit words, then the key, a zero byte and
// the value with no terminator. For example, {"Title", "x"} gives 4+4+5+1+1 = 15 bytes, and byte 0
// is the low byte of the value length.
std::string ItemBytes(const TItem& item) {
  std::string bytes;
  bytes::AppendU32LE(bytes, static_cast<uint32_t>(item.Value.size()));
  bytes::AppendU32LE(bytes, item.Flags);
  return bytes + item.Key + '\0' + item.Value;
}

// A 32-byte block: the 8-byte preamble, then version, size, count and flags as little-endian
// 32-bit words, then 8 reserved bytes. Header and footer share this layout and differ only in
// their flags.
std::string BlockBytes(uint32_t version, uint32_t size, uint32_t count, uint32_t flags, uint64_t reserved = 0) {
  std::string block = "APETAGEX";
  bytes::AppendU32LE(block, version);
  bytes::AppendU32LE(block, size);
  bytes::AppendU32LE(block, count);
  bytes::AppendU32LE(block, flags);
  bytes::AppendU64LE(block, reserved);
  return block;
}

// A tag as other programs write it; the footer's fields can be set apart from the items.
struct TTagSpec {
  std::vector<TItem> Items;
  uint32_t Version = 2000;
  bool Header = true;
  // Applies to the footer only; the header's flags are fixed by TagBytes.
  uint32_t FooterFlags = kHasHeader;
  // Left empty, Count and Size are computed from the items; setting them makes the footer disagree
  // with what it describes.
  std::optional<uint32_t> Count{};
  std::optional<uint32_t> Size{};
  // Only the footer's reserved field gets this; a nonzero value makes SaveToFile refuse the file
  // with apeBadFooter.
  uint64_t Reserved = 0;
};

// The size field counts the items plus the 32-byte footer but not the header. Items of 40 bytes
// give size 72, and with the header the tag takes 104 bytes. Header and footer carry the same size
// and count.
std::string TagBytes(const TTagSpec& spec) {
  std::string items;
  for (const TItem& item : spec.Items) items += ItemBytes(item);
  const uint32_t size = spec.Size.value_or(static_cast<uint32_t>(items.size() + 32));
  const uint32_t count = spec.Count.value_or(static_cast<uint32_t>(spec.Items.size()));
  const std::string header = spec.Header ? BlockBytes(spec.Version, size, count, kHasHeader | kIsHeader) : "";
  return header + items + BlockBytes(spec.Version, size, count, spec.FooterFlags, spec.Reserved);
}

// A 128-byte ID3v1 block made of the TAG marker, a title, zero padding and a set last byte. It
// only has to be recognisable as a fixed-size trailer.
std::string ID3v1Bytes() {
  std::string tag = "TAG" + std::string("ID3v1 title");
  tag.resize(128, '\0');
  tag[127] = static_cast<char>(17);
  return tag;
}

// A Lyrics3 v2 block: the begin marker and one field, then the six-digit decimal length of
// everything before it, then the end marker. A reader can step back from the end marker by that
// length to find the block start. The buffer holds six digits plus snprintf's terminating zero.
std::string Lyrics3Bytes() {
  const std::string block = "LYRICSBEGININD00002" "10LYR00005hello";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06zu", block.size());
  return block + digits + "LYRICS200";
}

// Bytes in front of the tag in most cases, so a tag must be found at an offset and these bytes
// must come through a save unchanged.
const std::string kAudio = std::string("MAC \x96\x0f", 6) + std::string(500, '\x5a');

TTagSpec BasicTag() { return {.Items = {{"Title", "Песня"}, {"Artist", "Группа"}}}; }

// The stream starts at offset 3, and the check afterwards requires LoadFromStream to put the
// caller's position back whether or not it finds a tag.
int LoadBytes(TAPEv2Tag& tag, const std::string& bytes) {
  TMemoryStream stream(bytes);
  stream.Seek(3);
  const int result = tag.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), 3);
  return result;
}

// Frame names in tag order, for checking which items were kept and in what order.
std::vector<std::string> Names(const TAPEv2Tag& tag) {
  std::vector<std::string> names;
  for (const TAPEv2Frame& frame : tag.Frames) names.push_back(frame.Name);
  return names;
}

// --- Reading ---

TEST(APEv2Tag, LoadsTextBinaryAndLinkItemsAndPassesOverReservedOnes) {
  // Seven items go in and six are expected back: Odd, with both content-type bits set, is passed
  // over and reading continues after it. The footer's extra bit 0 is expected back unchanged in
  // tag.Flags.
  TTagSpec spec{.Items = {{"Title", "Песня"},
                          {"Cover Art (Front)", std::string("a\0\xFF\xD8\xFF", 5), 2},
                          {"Related", "http://example.org/", 4},
                          {"Odd", "reserved", 6},
                          {"Empty", ""},
                          {"Multi", std::string("one\0two", 7), 1},
                          {"Old", "\xCF\xE5\xF1\xED\xFF"}},
                .FooterFlags = kHasHeader | 1};
  TAPEv2Tag tag;
  ASSERT_EQ(LoadBytes(tag, kAudio + TagBytes(spec)), apeOK);
  EXPECT_TRUE(tag.Loaded);
  EXPECT_EQ(tag.Version, 2000u);
  EXPECT_EQ(tag.Flags, kHasHeader | 1);
  // As with the size field TagBytes writes, the 32-byte header is not counted.
  EXPECT_EQ(tag.Size, TagBytes(spec).size() - 32);
  ASSERT_EQ(Names(tag), (std::vector<std::string>{"Title", "Cover Art (Front)", "Related", "Empty", "Multi", "Old"}));
  EXPECT_EQ(tag.Frames[0].Format, ffText);
  EXPECT_EQ(GetAsText(tag.Frames[0]), "Песня");
  EXPECT_EQ(tag.Frames[1].Format, ffBinary);
  // A binary item reads as empty text even though its bytes are kept.
  EXPECT_EQ(GetAsText(tag.Frames[1]), "");
  EXPECT_EQ(tag.Frames[2].Format, ffLink);
  EXPECT_EQ(tag.Frames[2].Stream, "http://example.org/");
  // Frames[3] is Empty rather than Odd, because the reserved item left no frame and later indexes
  // shift down by one.
  EXPECT_EQ(tag.Frames[3].Stream, "");
  // Flag bit 0 (read-only) does not change the content type.
  EXPECT_EQ(GetAsText(tag.Frames[4]), std::string("one\0two", 7));
  // Not UTF-8: 8-bit text of the code page (Windows-1251 by default).
  EXPECT_EQ(GetAsText(tag.Frames[5]), "Песня");
}

// The tag is looked up from the end of the file, stepping over an ID3v1 block and a Lyrics3 block
// in either order, and a header is not needed.
TEST(APEv2Tag, FindsTheTagAtTheEndInFrontOfID3v1AndInFrontOfLyrics3) {
  const std::string tag = TagBytes(BasicTag());
  // Version 1000, no header and footer flags 0: a tag that can be found only from its footer.
  const std::string footerOnly = TagBytes({.Items = BasicTag().Items, .Version = 1000, .Header = false, .FooterFlags = 0});
  // In the look-alike case the value is \0 \xFF \xD8 TAG and then 93 bytes, so TAG + 93 + the
  // 32-byte footer = 128 bytes at the end of the file begin with TAG. The footer at the very end
  // must still win over an apparent ID3v1 block.
  const struct {
    const char* name;
    std::string bytes;
    uint32_t version;
  } cases[] = {
      {"at the end", kAudio + tag, 2000},
      {"before ID3v1", kAudio + tag + ID3v1Bytes(), 2000},
      {"before Lyrics3 and ID3v1", kAudio + tag + Lyrics3Bytes() + ID3v1Bytes(), 2000},
      {"between Lyrics3 and ID3v1", kAudio + Lyrics3Bytes() + tag + ID3v1Bytes(), 2000},
      {"APEv1 without header", kAudio + footerOnly + ID3v1Bytes(), 1000},
      {"the whole file", tag, 2000},
      {"last item ending in what looks like an ID3v1 tag",
       kAudio + TagBytes({.Items = {{"Artist", "Группа"}, {"Cover Art (Front)", std::string("\0\xFF\xD8TAG", 6) + std::string(93, 'x'), 2}}}), 2000},
      {"footer that says it has none", kAudio + TagBytes({.Items = BasicTag().Items, .FooterFlags = 0xC0000000u}), 2000},
  };
  // Lookups ignore case, so ARTIST finds the Artist item in every placement.
  for (const auto& c : cases) {
    TAPEv2Tag apeTag;
    EXPECT_EQ(LoadBytes(apeTag, c.bytes), apeOK) << c.name;
    EXPECT_EQ(apeTag.Version, c.version) << c.name;
    EXPECT_EQ(apeTag.ReadFrameByNameAsText("ARTIST"), "Группа") << c.name;
  }
  TAPEv2Tag apeTag;
  // One byte that is no known trailer, placed after the footer, hides the tag.
  EXPECT_EQ(LoadBytes(apeTag, kAudio + tag + "x"), apeNoTag);
  EXPECT_EQ(LoadBytes(apeTag, ""), apeNoTag);
  // After loads that find no tag, the tag holds no frames.
  EXPECT_EQ(apeTag.FrameCount(), 0);
}

// Each footer is found but rejected. The result tells a bad version apart from a bad structure,
// and no frames are kept.
TEST(APEv2Tag, RefusesFootersThatDescribeNoReadableTag) {
  // tagSize is the basic tag's size field. Adding 1000 makes it reach back past byte 0 of a file
  // that holds nothing but the tag; 31 is below the footer's own 32 bytes.
  const uint32_t tagSize = static_cast<uint32_t>(TagBytes(BasicTag()).size() - 32);
  const struct {
    const char* name;
    TTagSpec spec;
    int result;
  } cases[] = {
      {"version 3000", {.Items = BasicTag().Items, .Version = 3000}, apeBadVersion},
      {"unknown flag", {.Items = BasicTag().Items, .FooterFlags = kHasHeader | 0x10000000u}, apeBadStructure},
      {"header flag on the footer", {.Items = BasicTag().Items, .FooterFlags = kHasHeader | kIsHeader}, apeBadStructure},
      {"size below the footer's", {.Items = BasicTag().Items, .Size = 31}, apeBadStructure},
      {"size past the file start", {.Items = BasicTag().Items, .Size = tagSize + 1000}, apeBadStructure},
  };
  for (const auto& c : cases) {
    TAPEv2Tag tag;
    EXPECT_EQ(LoadBytes(tag, TagBytes(c.spec)), c.result) << c.name;
    EXPECT_EQ(tag.FrameCount(), 0) << c.name;
  }
}

// Items that break partway stop reading with apeBadStructure, while the Artist item read before
// the break stays in the tag.
TEST(APEv2Tag, DamagedItemsStopReadingAndKeepTheItemsBefore) {
  std::string longValue = ItemBytes({"Title", "x"});
  // Byte 0 is the low byte of the value length, so the item now claims 100 value bytes where only
  // one follows.
  longValue[0] = 100;  // runs into the footer
  // 13 bytes are the 8 length and flag bytes plus the five key letters, which cuts off the key's
  // zero byte.
  const std::string noZero = ItemBytes({"Title", ""}).substr(0, 13);  // key not ended
  const struct {
    const char* name;
    std::string items;
    uint32_t count;
  } cases[] = {
      {"value past the items", ItemBytes({"Artist", "a"}) + longValue, 2},
      {"key without its zero byte", ItemBytes({"Artist", "a"}) + noZero, 2},
      {"count larger than the items", ItemBytes({"Artist", "a"}), 3},
      {"count of four billion", ItemBytes({"Artist", "a"}), 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    // The size matches the real items, so only the items themselves or the count disagree with the
    // footer.
    const uint32_t size = static_cast<uint32_t>(c.items.size() + 32);
    const std::string bytes = kAudio + c.items + BlockBytes(2000, size, c.count, 0);
    TAPEv2Tag tag;
    EXPECT_EQ(LoadBytes(tag, bytes), apeBadStructure) << c.name;
    EXPECT_EQ(Names(tag), std::vector<std::string>{"Artist"}) << c.name;
  }
}

// Cuts the file at every length from 0 to its full size, whether it ends inside the audio, the
// tag, Lyrics3 or ID3v1. Each cut must give one of these three results.
TEST(APEv2Tag, EveryCutOfATaggedFileLoadsOrIsRefused) {
  const std::string file = kAudio + TagBytes(BasicTag()) + Lyrics3Bytes() + ID3v1Bytes();
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    TAPEv2Tag tag;
    TMemoryStream stream(file.substr(0, cut));
    const int result = tag.LoadFromStream(stream);
    EXPECT_TRUE(result == apeOK || result == apeNoTag || result == apeBadStructure) << cut;
  }
}

// --- Items ---

TEST(APEv2Tag, LookupsIgnoreCaseAndTakeTheFirstOfRepeatedItems) {
  TAPEv2Tag tag;
  ASSERT_EQ(LoadBytes(tag, TagBytes({.Items = {{"Cover Art (front)", std::string("\0BM", 3), 2},
                                               {"Title", "first"},
                                               {"TITLE", "second"}}})),
            apeOK);
  // FrameExists returns the index of the first match ignoring case, and -1 when nothing matches.
  EXPECT_EQ(tag.FrameExists("COVER ART (FRONT)"), 0);
  EXPECT_EQ(tag.FrameExists("title"), 1);
  EXPECT_EQ(tag.FrameTypeCount("Title"), 2);
  // Of the two title items, the first one is read.
  EXPECT_EQ(tag.ReadFrameByNameAsText("title"), "first");
  EXPECT_EQ(tag.ReadFrameByNameAsText("Cover Art (Front)"), "");
  EXPECT_EQ(tag.FrameExists("Missing"), -1);

  // SetTextFrameText changes the first match in place and keeps its stored spelling; with no match
  // it appends a frame under the given name. AddTextFrame appends even when the name is already
  // there.
  tag.SetTextFrameText("TITLE", "new");
  tag.SetTextFrameText("Album", "added");
  tag.AddTextFrame("album", "another");
  EXPECT_EQ(Names(tag), (std::vector<std::string>{"Cover Art (front)", "Title", "TITLE", "Album", "album"}));
  EXPECT_EQ(GetAsText(tag.Frames[1]), "new");
  // Only the first Album match is deleted, so the lowercase album item remains and is found next.
  EXPECT_TRUE(tag.DeleteFrameByName("ALBUM"));
  EXPECT_EQ(tag.ReadFrameByNameAsText("Album"), "another");
  // An index past the end returns false.
  EXPECT_FALSE(tag.DeleteFrame(9));
}

// Each name=value entry is stored as the name and the value, each followed by CRLF, and an entry
// without = is dropped. Reading splits the pairs back out and joins each with =; a binary frame is
// refused.
TEST(APEv2Tag, ListFormRoundTripsThroughCRLFPairs) {
  TAPEv2Tag tag;
  tag.SetListFrameText("Involved", {"Гитара=Иван", "Drums=Ann", "no separator"});
  EXPECT_EQ(tag.Frames[0].Stream, "Гитара\r\nИван\r\nDrums\r\nAnn\r\n");
  std::vector<std::string> list;
  EXPECT_TRUE(tag.ReadFrameByNameAsList("involved", list));
  EXPECT_EQ(list, (std::vector<std::string>{"Гитара=Иван", "Drums=Ann"}));
  tag.Frames[0].Format = ffBinary;
  EXPECT_FALSE(tag.ReadFrameByNameAsList("involved", list));
}

TEST(APEv2Tag, PictureItemsHoldDescriptionZeroByteAndImage) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0jpeg";
  TAPEv2Tag tag;
  TMemoryStream source(jpeg);
  // Although the source sits at offset 3, the whole source is copied, and the source is left at
  // position 0.
  source.Seek(3);
  ASSERT_TRUE(tag.AddPictureFrame("Cover Art (front)", source, ""));
  EXPECT_EQ(source.Position(), 0);
  // Description, zero byte, image: an empty description still leaves the leading zero byte.
  EXPECT_EQ(tag.Frames[0].Stream, std::string(1, '\0') + jpeg);
  EXPECT_EQ(tag.Frames[0].Format, ffBinary);
  EXPECT_TRUE(IsCoverArt(tag.Frames[0]));

  TMemoryStream picture;
  TAPEv2PictureFormat format = pfUnknown;
  // Starts non-empty to show that GetPictureFromFrame replaces it.
  std::string description = "stale";
  ASSERT_TRUE(tag.GetPictureFromFrame(0, picture, format, description));
  EXPECT_EQ(picture.Bytes(), jpeg);
  // The output stream comes back rewound, ready to be read.
  EXPECT_EQ(picture.Position(), 0);
  EXPECT_EQ(format, pfJPEG);
  EXPECT_EQ(description, "");

  TMemoryStream png(std::string("\x89PNG\r\n\x1A\npng", 11));
  // SetPictureFrame replaces the content of an existing frame but keeps its name; index 1 does not
  // exist, so that call fails.
  ASSERT_TRUE(tag.SetPictureFrame(0, png, "Обложка"));
  EXPECT_EQ(tag.Frames[0].Name, "Cover Art (front)");
  EXPECT_FALSE(tag.SetPictureFrame(1, png, ""));
}

// The value is split at its first zero byte, and what follows is searched for the first known
// image signature; bytes in front of it are dropped, as junk is in the GIF case. Without a zero
// byte nothing is found, even when the value starts with a signature. The format starts as pfJPEG
// to show that a failure resets it to pfUnknown. IsCoverArt needs both a signature and a binary
// frame. The Cyrillic description takes 16 bytes, so 16 + 1 + 2 = 19.
TEST(APEv2Tag, PictureScanFindsTheFirstSignatureAfterTheDescription) {
  const struct {
    const char* name;
    std::string value;
    TAPEv2PictureFormat format;
    std::string picture;
    std::string description;
  } cases[] = {
      {"PNG", std::string("front.png\0\x89PNG\r\n\x1A\nxx", 20), pfPNG, std::string("\x89PNG\r\n\x1A\nxx", 10),
       "front.png"},
      {"GIF after junk", std::string("d\0junkGIF89a", 12), pfGIF, "GIF89a", "d"},
      {"BMP", std::string("\0BMxx", 5), pfBMP, "BMxx", ""},
      {"JPEG after a Cyrillic description", std::string("Описание\0\xFF\xD8", 19), pfJPEG, "\xFF\xD8", "Описание"},
      {"signature only in the description", "BM\xFF\xD8 no zero byte", pfUnknown, "", ""},
      {"no signature", std::string("d\0plain", 7), pfUnknown, "", ""},
  };
  for (const auto& c : cases) {
    TAPEv2Tag tag;
    TAPEv2Frame& frame = tag.AddFrame("Cover Art (Front)");
    frame.Stream = c.value;
    frame.Format = ffBinary;
    TMemoryStream picture;
    TAPEv2PictureFormat format = pfJPEG;
    std::string description;
    EXPECT_EQ(tag.GetPictureFromFrame(0, picture, format, description), c.format != pfUnknown) << c.name;
    EXPECT_EQ(format, c.format) << c.name;
    EXPECT_EQ(picture.Bytes(), c.picture) << c.name;
    EXPECT_EQ(description, c.description) << c.name;
    EXPECT_EQ(IsCoverArt(frame), c.format != pfUnknown) << c.name;
    frame.Format = ffText;
    EXPECT_FALSE(IsCoverArt(frame)) << c.name;
  }
}

// --- Saving ---

struct TSavedFile {
  // A file named song.ape in a fresh temporary directory. dir is declared before path, so it is
  // built first and can create the file path is set from.
  TTempDir dir;
  std::string path;
  explicit TSavedFile(const std::string& bytes) : path(dir.WriteFile("song.ape", bytes)) {}
  std::string Bytes() const { return ReadWholeFile(path); }
};

// An unsaved tag of text frames in the given order; repeated names stay separate frames because
// AddTextFrame always appends.
TAPEv2Tag TagWith(std::initializer_list<std::pair<std::string, std::string>> items) {
  TAPEv2Tag tag;
  for (const auto& [name, value] : items) tag.AddTextFrame(name, value);
  return tag;
}

// A save drops empty items from the tag itself. It then writes a header (kHasHeader | kIsHeader),
// the items and a footer (kHasHeader), both carrying size = items + 32 and the item count.
TEST(APEv2Tag, SavedTagHasHeaderItemsAndFooterOfOneSizeAndCount) {
  TSavedFile file(kAudio);
  TAPEv2Tag tag = TagWith({{"Title", "Песня"}, {"Empty", ""}});
  TMemoryStream cover(std::string("\xFF\xD8pic", 5));
  tag.AddPictureFrame("Cover Art (front)", cover, "");
  ASSERT_EQ(tag.SaveToFile(file.path), apeOK);
  EXPECT_EQ(tag.FrameCount(), 2);  // the empty item is gone

  const std::string items = ItemBytes({"Title", "Песня"}) + ItemBytes({"Cover Art (front)", std::string("\0\xFF\xD8pic", 6), 2});
  const uint32_t size = static_cast<uint32_t>(items.size() + 32);
  EXPECT_EQ(file.Bytes(), kAudio + BlockBytes(2000, size, 2, 0xA0000000u) + items + BlockBytes(2000, size, 2, 0x80000000u));
  // The size field value, without the header.
  EXPECT_EQ(tag.CalculateTagSize(), size);
}

// Whatever tag is present, larger or smaller, header or none, the new tag takes its exact place
// and the bytes on either side stay as they were. With no old tag, the new one goes in front of
// any Lyrics3 and ID3v1 trailers.
TEST(APEv2Tag, SaveReplacesTheOldTagAndKeepsEverythingAroundIt) {
  const std::string oldTag = TagBytes({.Items = {{"Title", "old title"}, {"Comment", std::string(300, 'c')}}});
  const std::string footerOnlyTag = TagBytes({.Items = {{"Title", "old"}}, .Version = 1000, .Header = false, .FooterFlags = 0});
  const std::string lyrics = Lyrics3Bytes();
  const std::string id3v1 = ID3v1Bytes();
  const struct {
    const char* name;
    std::string before;  // bytes in front of the tag, which stay
    std::string tag;     // the old tag, replaced
    std::string after;   // bytes after the tag, which stay
  } cases[] = {
      {"no tag, no trailer", kAudio, "", ""},
      {"no tag, ID3v1", kAudio, "", id3v1},
      {"no tag, Lyrics3 and ID3v1", kAudio, "", lyrics + id3v1},
      {"larger tag at the end", kAudio, TagBytes({.Items = {{"T", "x"}}}), ""},
      {"smaller tag before ID3v1", kAudio, oldTag, id3v1},
      {"tag before Lyrics3", kAudio, oldTag, lyrics + id3v1},
      {"tag between Lyrics3 and ID3v1", kAudio + lyrics, oldTag, id3v1},
      {"APEv1 without header", kAudio, footerOnlyTag, id3v1},
      {"last item ending in what looks like an ID3v1 tag", kAudio,
       TagBytes({.Items = {{"Cover Art (Front)", std::string("\0\xFF\xD8TAG", 6) + std::string(93, 'x'), 2}}}), ""},
  };
  TAPEv2Tag newTag = TagWith({{"Title", "new title"}, {"Artist", "Кто-то"}});
  TSavedFile reference("");
  // The bytes written into an empty file are the new tag alone, and they serve as the expected tag
  // bytes in every case.
  ASSERT_EQ(newTag.SaveToFile(reference.path), apeOK);  // a missing file is created
  const std::string newTagBytes = reference.Bytes();
  for (const auto& c : cases) {
    TSavedFile file(c.before + c.tag + c.after);
    EXPECT_EQ(newTag.SaveToFile(file.path), apeOK) << c.name;
    EXPECT_EQ(file.Bytes(), c.before + newTagBytes + c.after) << c.name;
    TAPEv2Tag reloaded;
    EXPECT_EQ(reloaded.LoadFromFile(file.path), apeOK) << c.name;
    EXPECT_EQ(Names(reloaded), (std::vector<std::string>{"Title", "Artist"})) << c.name;
  }
}

// Each refused save returns its error and leaves the file byte for byte as it was; with only empty
// items even the old tag stays.
TEST(APEv2Tag, RefusedSavesLeaveTheFileAsItWas) {
  const struct {
    const char* name;
    std::string file;
    TAPEv2Tag tag;
    int result;
  } cases[] = {
      {"only empty items", kAudio + TagBytes(BasicTag()), TagWith({{"Title", ""}}), apeNothingToSave},
      {"unknown version", kAudio + TagBytes({.Items = BasicTag().Items, .Version = 3000}), TagWith({{"T", "x"}}),
       apeBadVersion},
      {"footer flags", kAudio + TagBytes({.Items = BasicTag().Items, .FooterFlags = 0x10000000u}),
       TagWith({{"T", "x"}}), apeBadStructure},
      {"reserved bytes", kAudio + TagBytes({.Items = BasicTag().Items, .Reserved = 1}), TagWith({{"T", "x"}}),
       apeBadFooter},
  };
  // Taken by value because SaveToFile changes the tag it is called on and the array is const.
  for (auto c : cases) {
    TSavedFile file(c.file);
    EXPECT_EQ(c.tag.SaveToFile(file.path), c.result) << c.name;
    EXPECT_EQ(file.Bytes(), c.file) << c.name;
  }
}

// Only the tag's bytes are cut out, and the Lyrics3 and ID3v1 blocks after it stay. A second call
// on the untagged file still gives apeOK and changes nothing. A missing file gives apeFailed and
// is not created.
TEST(APEv2Tag, RemoveTakesOutOnlyTheTag) {
  const std::string after = Lyrics3Bytes() + ID3v1Bytes();
  TSavedFile tagged(kAudio + TagBytes(BasicTag()) + after);
  TAPEv2Tag tag;
  EXPECT_EQ(tag.RemoveFromFile(tagged.path), apeOK);
  EXPECT_EQ(tagged.Bytes(), kAudio + after);
  EXPECT_EQ(tag.RemoveFromFile(tagged.path), apeOK);
  EXPECT_EQ(tagged.Bytes(), kAudio + after);

  TTempDir dir;
  EXPECT_EQ(tag.RemoveFromFile(dir / "missing.ape"), apeFailed);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ape"));
}

// The size cap sits 100 bytes above the original, so writing the 4000-byte comment fails partway
// with EFBIG. SaveToFile must then return apeFailed and restore the original bytes. errno is
// cleared first so the check sees this save's error, and the cap is scoped so it is lifted before
// the file is read back.
TEST(APEv2Tag, AWriteThatFailsHalfwayPutsTheOldEndBack) {
  const std::string original = kAudio + TagBytes(BasicTag()) + ID3v1Bytes();
  TSavedFile file(original);
  TAPEv2Tag tag = TagWith({{"Comment", std::string(4000, 'x')}});
  errno = 0;
  {
    test::TFileSizeLimit limit(original.size() + 100);
    EXPECT_EQ(tag.SaveToFile(file.path), apeFailed);
  }
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(file.Bytes(), original);
}

// While the writer process reports holding the file, SaveToFile gives apeFailed and the file keeps
// its bytes.
TEST(APEv2Tag, AFileAnotherProgramWritesIsNotTouched) {
  const std::string original = kAudio + TagBytes(BasicTag());
  TSavedFile file(original);
  test::TWriterProcess writer(file.path);
  ASSERT_TRUE(writer.Holding());
  TAPEv2Tag tag = TagWith({{"Title", "x"}});
  EXPECT_EQ(tag.SaveToFile(file.path), apeFailed);
  EXPECT_EQ(file.Bytes(), original);
}

// --- The corpus ---

using nlohmann::json;

// Parsed from the corpus directory on first use and then kept for the rest of the run.
const json& Expected() {
  static const json expected = json::parse(std::ifstream(test::CorpusDir() / "EXPECTED.json"));
  return expected;
}

// True when the sniff entry lists a trailer whose name starts with APE; an entry without a sniff
// object or a trailers list counts as false.
bool MentionsAPE(const json& entry) {
  const json& sniff = entry["sniff"];
  if (!sniff.is_object() || !sniff.contains("trailers")) return false;
  for (const json& trailer : sniff["trailers"])
    if (trailer.get<std::string>().starts_with("APE")) return true;
  return false;
}

// The set of item names must equal mutagen's keys wherever mutagen read an APEv2 tag, whatever
// result the load gave. Every file is then cut at many lengths and loaded from memory; those
// results are not checked, and the loads only have to return.
TEST(APEv2TagCorpus, TagsLoadAsMutagenReadsThemAndEveryCutLoads) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  int compared = 0;
  for (const auto& [name, entry] : Expected().items()) {
    if (!MentionsAPE(entry) && !name.ends_with(".ape")) continue;
    const std::string path = (test::CorpusDir() / name).string();
    TAPEv2Tag tag;
    const int result = tag.LoadFromFile(path);
    const json& mutagen = entry["mutagen"];
    if (mutagen.is_object() && mutagen["tag_type"] == "APEv2" && mutagen["tag_keys"].is_array()) {
      std::set<std::string> ours, theirs;
      for (const TAPEv2Frame& frame : tag.Frames) ours.insert(frame.Name);
      for (const json& key : mutagen["tag_keys"]) theirs.insert(key.get<std::string>());
      EXPECT_EQ(ours, theirs) << name << " result " << result;
      ++compared;
    }
    const std::string bytes = ReadWholeFile(path);
    // Every cut through the trailers, and some through the rest.
    for (size_t cut = 0; cut < bytes.size(); cut += bytes.size() - cut > 1024 ? 997 : 1) {
      TMemoryStream stream(bytes.substr(0, cut));
      tag.LoadFromStream(stream);
    }
  }
  // A corpus with too few comparable APE files fails here instead of passing with nothing checked.
  EXPECT_GE(compared, 15);
}

TEST(APEv2TagCorpus, SavingKeepsTheAudioAndTheTrailers) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  for (const char* name : {"music-metadata/mp3/APEv2+Lyrics3v2.mp3", "taglib/mac-399-tagged.ape",
                           "music-metadata/monkeysaudio.ape", "mutagen/apev2-lyricsv2.mp3",
                           "mutagen/silence-44-s.wv"}) {
    const std::string original = ReadWholeFile(test::CorpusDir() / name);
    TSavedFile file(original);
    TAPEv2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(file.path), apeOK) << name;
    const std::vector<std::string> names = Names(tag);
    // The old tag's full length: its size field, plus 32 when the flags say a header is present.
    const int64_t oldSize = static_cast<int64_t>(tag.Size) + ((tag.Flags & kHasHeader) ? 32 : 0);
    tag.SetTextFrameText("Title", "Новое название");
    ASSERT_EQ(tag.SaveToFile(file.path), apeOK) << name;

    TAPEv2Tag reloaded;
    ASSERT_EQ(reloaded.LoadFromFile(file.path), apeOK) << name;
    EXPECT_EQ(reloaded.ReadFrameByNameAsText("TITLE"), "Новое название") << name;
    std::vector<std::string> expectedNames = names;
    // SetTextFrameText appends only when no title item existed in any case. The new frame then
    // sits at index names.size(), and only then is it expected last.
    if (tag.FrameExists("Title") == static_cast<int>(names.size())) expectedNames.push_back("Title");
    EXPECT_EQ(Names(reloaded), expectedNames) << name;

    // The new tag starts where the old one did; the bytes around it are the original's.
    const std::string saved = file.Bytes();
    // The first preamble marks the new tag's start. The original must have its tag at the same
    // offset, so everything before it is unchanged, and what follows the new tag must equal what
    // followed the old one.
    const size_t tagStart = saved.find("APETAGEX");
    ASSERT_NE(tagStart, std::string::npos) << name;
    EXPECT_EQ(saved.substr(0, tagStart), original.substr(0, tagStart)) << name;
    EXPECT_EQ(original.substr(tagStart, 8), "APETAGEX") << name;
    EXPECT_EQ(saved.substr(tagStart + reloaded.Size + 32), original.substr(tagStart + static_cast<size_t>(oldSize)))
        << name;
  }
}

}  // namespace
}  // namespace bd

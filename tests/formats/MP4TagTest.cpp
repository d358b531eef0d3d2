// The MP4 item list: the item model, reading, and saving in place or by rewriting the
// file with every chunk offset following the media data. Files are built atom by atom
// here, so each layout shows exactly the case it is about.

#include "formats/MP4TagLibrary.h"

#include "base/Bytes.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using test::ReadWholeFile;
using test::TTempDir;

// --- Building files ---

std::string U32(uint32_t v) {
  // Big-endian 4-byte form of `v`. U64 below does the same in 8 bytes.
  std::string s;
  bytes::AppendU32BE(s, v);
  return s;
}

std::string U64(uint64_t v) {
  std::string s;
  bytes::AppendU64BE(s, v);
  return s;
}

// The size counts the 8-byte header, so Atom("free", "") is 8 bytes.
std::string Atom(std::string_view type, std::string_view payload) {
  return U32(static_cast<uint32_t>(payload.size() + 8)) + std::string(type) + std::string(payload);
}

// The 64-bit size form: size field 1, the type, then the size.
std::string LargeAtom(std::string_view type, std::string_view payload) {
  // Here the size counts the 16-byte header: an empty payload gives a size of 16.
  return U32(1) + std::string(type) + U64(payload.size() + 16) + std::string(payload);
}

// The type word, then a zero word, then the payload. A data atom is therefore 16 bytes plus its
// payload.
std::string Data(uint32_t type, std::string_view payload) { return Atom("data", U32(type) + U32(0) + std::string(payload)); }
std::string TextItem(std::string_view name, std::string_view text) { return Atom(name, Data(kMP4DataText, text)); }
std::string Free(size_t payload) { return Atom("free", std::string(payload, '\0')); }

// The major brand "M4A ", minor version 0, then the compatible brands.
const std::string kFtyp = Atom("ftyp", std::string("M4A ") + U32(0) + "M4A mp42isom");
// A full atom: a zero version/flags word, a zero word, the "mdir" and "appl" words, then nine zero
// bytes. This gives 33 bytes in all, the "hdlr:33" the save tests expect.
const std::string kHandler = Atom("hdlr", U32(0) + U32(0) + "mdirappl" + std::string(9, '\0'));
// "\xA9" and "ART" are separate literals because a hex escape takes every hex digit after it, and
// "\xA9A" would be one out-of-range escape. "\xA9nam" needs no split, because n is not a hex
// digit.
const std::string kItems = TextItem("\xA9nam", "Title") + TextItem("\xA9" "ART", "Artist");

// Chunks are 16-byte markers naming their track and number, so a chunk offset can be
// checked by reading what it points at.
constexpr int kChunkSize = 16;
// "track 1 chunk 2" is 15 characters and gets one '.' to reach 16. resize would cut a longer text,
// so track and chunk numbers stay below 10.
std::string ChunkMarker(int track, int chunk) {
  std::string marker = "track " + std::to_string(track) + " chunk " + std::to_string(chunk);
  marker.resize(kChunkSize, '.');
  return marker;
}

// The defaults build ftyp, then a moov with two tracks of three chunks each and a udta/meta/ilst
// holding a title and an artist, then the mdat.
struct TLayout {
  // false puts the mdat right after the ftyp and the moov at the end of the file.
  bool moovFirst = true;
  // Adds a top-level free atom with a 24-byte payload between the moov and the mdat.
  bool freeAfterMoov = false;
  int paddingAfterItems = -1;  // payload of a free atom after the ilst; -1: none
  bool wideOffsets = false;    // co64 in place of stco
  bool withUdta = true;
  bool largeSizes = false;     // moov, udta and meta in the 64-bit size form
  int tracks = 2;
  int chunks = 3;
  std::string items = kItems;
};

// Chunks are numbered track-major. Track t, chunk c sits at mdatPayload + (t * chunks + c) * 16;
// with three chunks, track 1 chunk 2 is at mdatPayload + 80.
std::string ChunkOffsetTable(const TLayout& layout, int track, int64_t mdatPayload) {
  std::string entries;
  for (int chunk = 0; chunk < layout.chunks; ++chunk) {
    const int64_t offset = mdatPayload + (track * layout.chunks + chunk) * kChunkSize;
    entries += layout.wideOffsets ? U64(offset) : U32(static_cast<uint32_t>(offset));
  }
  // Version and flags zero, the entry count, then the entries.
  return Atom(layout.wideOffsets ? "co64" : "stco", U32(0) + U32(layout.chunks) + entries);
}

std::string Moov(const TLayout& layout, int64_t mdatPayload) {
  // Only moov, udta and meta take the 64-bit form. The trak chain and the ilst always use 32-bit
  // sizes.
  const auto container = layout.largeSizes ? LargeAtom : Atom;
  std::string children = Atom("mvhd", std::string(100, '\0'));
  for (int track = 0; track < layout.tracks; ++track)
    children += Atom("trak", Atom("mdia", Atom("minf", Atom("stbl", ChunkOffsetTable(layout, track, mdatPayload)))));
  std::string ilst = Atom("ilst", layout.items);
  // The padding is a sibling of the ilst inside meta, after it, not a child of the ilst.
  if (layout.paddingAfterItems >= 0) ilst += Free(static_cast<size_t>(layout.paddingAfterItems));
  // meta gets its version/flags word before the handler. Without a udta, the file has no meta and
  // no item list at all.
  if (layout.withUdta) children += container("udta", container("meta", U32(0) + kHandler + ilst));
  return container("moov", children);
}

// Markers in the same track-major order ChunkOffsetTable assumes, so entry k of the tables points
// at marker k.
std::string Mdat(const TLayout& layout) {
  std::string payload;
  for (int track = 0; track < layout.tracks; ++track)
    for (int chunk = 0; chunk < layout.chunks; ++chunk) payload += ChunkMarker(track, chunk);
  return Atom("mdat", payload);
}

std::string BuildFile(const TLayout& layout) {
  const std::string freeAfterMoov = layout.freeAfterMoov ? Free(24) : "";
  // With the moov last, the media payload begins right after the ftyp and the mdat's 8-byte
  // header.
  if (!layout.moovFirst) return kFtyp + Mdat(layout) + Moov(layout, static_cast<int64_t>(kFtyp.size()) + 8);
  // The moov's size does not depend on the offsets it holds.
  const auto mdatPayload = static_cast<int64_t>(kFtyp.size() + Moov(layout, 0).size() + freeAfterMoov.size() + 8);
  return kFtyp + Moov(layout, mdatPayload) + freeAfterMoov + Mdat(layout);
}

// --- Looking at files ---

std::optional<TMP4AtomHeader> Find(TStream& s, const std::optional<TMP4AtomHeader>& atom,
                                   std::initializer_list<TAtomName> path) {
  // Passes a missing atom through as nullopt, so lookups can be chained on TopLevel's result
  // without checks.
  return atom ? FindAtomPath(s, *atom, path) : std::nullopt;
}

// Searches the top level of the whole file.
std::optional<TMP4AtomHeader> TopLevel(TStream& s, TAtomName type) { return FindChildAtom(s, 0, s.Size(), type); }

// Every chunk offset of every track must point at that chunk's marker.
void ExpectChunksFound(const std::string& path, const TLayout& layout) {
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  ASSERT_TRUE(file);
  const auto moov = TopLevel(*file, "moov");
  ASSERT_TRUE(moov);
  int track = 0;
  // Counts only trak children, in file order, so the n-th trak found is compared with track n's
  // markers.
  ForEachAtom(*file, moov->PayloadOffset(), moov->End(), [&](const TMP4AtomHeader& trak) {
    if (trak.Type != "trak") return true;
    const TAtomName tableType = layout.wideOffsets ? TAtomName("co64") : TAtomName("stco");
    const auto table = FindAtomPath(*file, trak, {"mdia", "minf", "stbl", tableType});
    EXPECT_TRUE(table);
    // A missing table has already failed the test. Returning false keeps the loop below from
    // reading garbage.
    if (!table) return false;
    // Skips the version/flags word and the entry count. Exactly `layout.chunks` entries are read,
    // however many the table declares.
    file->Seek(table->PayloadOffset() + 8);
    std::vector<uint64_t> offsets;
    for (int chunk = 0; chunk < layout.chunks; ++chunk) {
      uint64_t offset = 0;
      uint32_t narrow = 0;
      if (layout.wideOffsets) file->ReadU64BE(offset);
      else if (file->ReadU32BE(narrow)) offset = narrow;
      offsets.push_back(offset);
    }
    for (int chunk = 0; chunk < layout.chunks; ++chunk) {
      std::string marker;
      file->Seek(static_cast<int64_t>(offsets[chunk]));
      file->ReadBytes(marker, kChunkSize);
      EXPECT_EQ(marker, ChunkMarker(track, chunk)) << "offset " << offsets[chunk];
    }
    ++track;
    return true;
  });
  // Catches a trak lost or added by a save.
  EXPECT_EQ(track, layout.tracks);
}

// Expects the file to have a top-level mdat.
int64_t MdatOffset(const std::string& path) {
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  return TopLevel(*file, "mdat")->Offset;
}

// The atoms of meta after its version and flags, as "type:size" in order.
std::vector<std::string> MetaChildren(const std::string& path) {
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  const auto meta = Find(*file, TopLevel(*file, "moov"), {"udta", "meta"});
  std::vector<std::string> children;
  if (!meta) return children;
  ForEachAtom(*file, MetaChildrenOffset(*file, *meta), meta->End(), [&](const TMP4AtomHeader& child) {
    children.push_back(std::string(child.Type.Bytes()) + ":" + std::to_string(child.Size));
    return true;
  });
  return children;
}

// Lists the types of the top-level atoms after the moov, each followed by a space, for example
// "mdat ". The flag is set only after the check, so the moov itself is not listed.
std::string AtomsAfterMoov(const std::string& path) {
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  std::string types;
  bool afterMoov = false;
  ForEachAtom(*file, 0, file->Size(), [&](const TMP4AtomHeader& atom) {
    if (afterMoov) types += std::string(atom.Type.Bytes()) + " ";
    afterMoov = afterMoov || atom.Type == "moov";
    return true;
  });
  return types;
}

// --- Names and the item model ---

TEST(MP4AtomName, TextFormsUseLatin1) {
  // The text form is UTF-8, and Bytes() is the one Latin-1 byte per character stored in the file.
  const TAtomName title = "©nam";
  EXPECT_EQ(title.Bytes(), "\xA9nam");
  EXPECT_EQ(title.Text(), "©nam");
  EXPECT_EQ(TAtomName::FromText("©nam"), title);
  // Bytes that are not printable still make a round trip through Text() and FromText.
  EXPECT_EQ(TAtomName::FromText(TAtomName::FromBytes("\xFF\x01" "ab").Text()), TAtomName::FromBytes("\xFF\x01" "ab"));
  // Rejected: fewer or more than four characters, characters outside Latin-1, and the raw byte
  // 0xA9, which is not valid UTF-8.
  for (const char* invalid : {"", "nam", "trkn!", "имя1", "\xA9nam"}) EXPECT_FALSE(TAtomName::FromText(invalid)) << invalid;
}

TEST(MP4Tag, ItemsAndDataAtomsKeepTheirIndexes) {
  TMP4Tag tag;
  tag.AddAtom("©nam").SetAsText("one");
  tag.AddAtom("©ART").SetAsText("two");
  tag.AddAtom("©nam").SetAsText("three");
  // With duplicates, FindAtom gives the first.
  EXPECT_EQ(tag.FindAtom("©nam")->Index(), 0);
  // Deleting by name removes the first ©nam, "one". The remaining items are renumbered, so the
  // second ©nam, "three", becomes index 1.
  EXPECT_TRUE(tag.DeleteAtom("©nam"));
  ASSERT_EQ(tag.Count(), 2);
  EXPECT_EQ(tag.Atoms()[1]->Index(), 1);
  EXPECT_EQ(tag.GetText("©nam"), "three");
  // An index past the end deletes nothing and returns false.
  EXPECT_FALSE(tag.DeleteAtom(5));

  TMP4Atom& cover = tag.AddAtom("covr");
  for (const char* picture : {"a", "b", "c"}) cover.AddData().Data = picture;
  // A data atom deletes itself from its item, and the later data atoms move down one index.
  cover.Datas()[0]->Delete();
  ASSERT_EQ(cover.Count(), 2);
  EXPECT_EQ(cover.Datas()[0]->Data, "b");
  EXPECT_EQ(cover.Datas()[1]->Index(), 1);
  EXPECT_EQ(cover.Datas()[1]->Parent(), &cover);
  // An item can delete itself from its tag as well.
  cover.Delete();
  EXPECT_EQ(tag.FindAtom("covr"), nullptr);
}

TEST(MP4Tag, SetTextWithEmptyTextRemovesTheItemAndEmptyItemsAreNotCounted) {
  TMP4Tag tag;
  EXPECT_EQ(tag.GetText("©alb"), "");
  tag.SetText("©alb", "Альбом");
  EXPECT_EQ(tag.GetText("©alb"), "Альбом");
  // The ilst header (8), the item header (8), the data header with type and reserved word (16),
  // and the 12 UTF-8 bytes of "Альбом": 44 in all.
  EXPECT_EQ(tag.CalculateSize(), 8u + 8 + 16 + std::string("Альбом").size());
  tag.SetText("©alb", "");
  EXPECT_EQ(tag.FindAtom("©alb"), nullptr);
  tag.AddAtom("covr").AddData();  // all parts empty
  // An item whose only data is empty counts nothing. With nothing left, even the ilst's own 8-byte
  // header is not counted.
  EXPECT_EQ(tag.CalculateSize(), 0u);
}

TEST(MP4Tag, IntegerReadingFollowsTypeAndSize) {
  struct Case {
    std::string payload;
    uint32_t type;
    int64_t i8, i16, i32, i48, i64, any;
    std::string text;
  };
  // Each row lists the payload, its type, then GetInteger8, 16, 32, 48, 64, GetInteger and
  // GetText. A fixed width reads the first bytes big-endian when the payload is long enough:
  // "\x01\x02" gives 1 as 8-bit and 258 as 16-bit. Too short a payload gives 0 at 8, 16 and 32
  // bits and -1 at 48 and 64. The text and JPEG types give no number at any width.
  const Case cases[] = {
      {"\x05", 21, 5, 0, 0, -1, -1, 5, "5"},
      {std::string("\x01\x02", 2), 0, 1, 0x102, 0, -1, -1, 0x102, "258"},
      {std::string("\x00\x01\x00\x02", 4), 0, 0, 1, 0x10002, -1, -1, 0x10002, "65538"},
      // Wider payloads read their first bytes big-endian too.
      {std::string("\x00\x00\x00\x07\x00\x09", 6), 21, 0, 0, 7, 0x700'09, -1, 0x700'09, "458761"},
      {std::string("\x00\x00\x00\x00\x00\x00\x01\x00", 8), 0, 0, 0, 0, 0, 256, 256, "256"},
      {"abc", 0, 'a', 0x6162, 0, -1, -1, 0, "0"},
      {"text", kMP4DataText, 0, 0, 0, -1, -1, 0, "text"},
      {"\xFF\xD8\xFF\xE0pict", kMP4DataJPEG, 0, 0, 0, -1, -1, -1, ""},
  };
  for (const Case& c : cases) {
    TMP4Tag tag;
    TMP4AtomData& data = tag.AddAtom("test").AddData();
    data.Data = c.payload;
    data.DataType = c.type;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tag.GetInteger8("test"), c.i8);
    EXPECT_EQ(tag.GetInteger16("test"), c.i16);
    EXPECT_EQ(tag.GetInteger32("test"), c.i32);
    EXPECT_EQ(tag.GetInteger48("test"), c.i48);
    EXPECT_EQ(tag.GetInteger64("test"), c.i64);
    EXPECT_EQ(tag.GetInteger("test"), c.any);
    EXPECT_EQ(tag.GetText("test"), c.text);
  }
  TMP4Tag tag;
  // A missing item reads as -1 at 48 bits and 0 at 32 bits, the same as a payload that is too
  // short.
  EXPECT_EQ(tag.GetInteger48("none"), -1);
  EXPECT_EQ(tag.GetInteger32("none"), 0u);
}

TEST(MP4Tag, IntegerWritingSetsTypeZeroAndWidth) {
  TMP4Tag tag;
  tag.AddAtom("tmpo").AddData().SetAsText("old");
  // The text data is replaced, not joined: one data atom of type 0 with 120 as two bytes, 0x00
  // 0x78.
  tag.SetInteger16("tmpo", 120);
  tag.SetInteger48("ownr", 0x0102'0304'0506);
  tag.SetBool("cpil", true);
  const TMP4AtomData& tempo = *tag.FindAtom("tmpo")->Datas().front();
  EXPECT_EQ(tempo.Data, std::string("\x00\x78", 2));
  EXPECT_EQ(tempo.DataType, kMP4DataBinary);
  // The 48-bit value becomes six big-endian bytes.
  EXPECT_EQ(tag.FindAtom("ownr")->Datas().front()->Data, "\x01\x02\x03\x04\x05\x06");
  EXPECT_TRUE(tag.GetBool("cpil"));
  EXPECT_EQ(tag.FindAtom("cpil")->Datas().front()->Data, "\x01");
}

TEST(MP4Tag, TrackAndDiscLayouts) {
  TMP4Tag tag;
  EXPECT_EQ(tag.GetTrack(), 0);
  tag.SetTrack(3, 12);
  tag.SetDisc(1, 2);
  // trkn takes 8 bytes: a zero 16-bit word, the track, the total, then a zero word. disk takes 6,
  // with no trailing zero word.
  EXPECT_EQ(tag.FindAtom("trkn")->Datas().front()->Data, std::string("\0\0\0\x03\0\x0C\0\0", 8));
  EXPECT_EQ(tag.FindAtom("disk")->Datas().front()->Data, std::string("\0\0\0\x01\0\x02", 6));
  EXPECT_EQ(tag.GetTrack(), 3);
  EXPECT_EQ(tag.GetTotalTracks(), 12);
  EXPECT_EQ(tag.GetDisc(), 1);
  EXPECT_EQ(tag.GetTotalDiscs(), 2);
  // Zero for both the track and the total removes the item rather than writing zeros.
  tag.SetTrack(0, 0);
  EXPECT_EQ(tag.FindAtom("trkn"), nullptr);
}

TEST(MP4Tag, GenreGoesToTheIndexOrTheTextAndTheOtherItemGoes) {
  TMP4Tag tag;
  // Names match without regard to case. gnre holds the table position counted from 1, so "blues"
  // is stored as 1, and GetGenre returns the table's spelling.
  tag.SetGenre("blues");
  EXPECT_EQ(tag.GetInteger16("gnre"), 1);
  EXPECT_EQ(tag.GetGenre(), "Blues");
  // A name not in the table goes to ©gen as text, and the gnre item is removed.
  tag.SetGenre("Шансон по-русски");
  EXPECT_EQ(tag.FindAtom("gnre"), nullptr);
  EXPECT_EQ(tag.GetGenre(), "Шансон по-русски");
  tag.SetGenre("alternrock");  // iTunes spellings replace some ID3v1 names
  EXPECT_EQ(tag.GetInteger16("gnre"), 41);
  EXPECT_EQ(tag.FindAtom("©gen"), nullptr);
  // An empty genre removes both items.
  tag.SetGenre("");
  EXPECT_EQ(tag.Count(), 0);

  // A file may hold both; the index wins, and an index outside the table gives the text.
  tag.SetInteger16("gnre", 148);
  tag.SetText("©gen", "Other text");
  EXPECT_EQ(tag.GetGenre(), "SynthPop");
  tag.SetInteger16("gnre", 149);
  EXPECT_EQ(tag.GetGenre(), "Other text");
  EXPECT_EQ(MP4GenreName(0), "");
  EXPECT_EQ(MP4GenreName(18), "Rock");
}

// Other programs keep several values of a field as several data atoms of its item:
// they read as the lines of one text, and a value written is then the item's only one.
TEST(MP4Tag, SeveralDataAtomsReadAsLinesAndAWriteLeavesOne) {
  using TDatas = std::vector<std::pair<uint32_t, std::string>>;
  const struct {
    const char* name;
    TDatas datas;
    std::string text;
  } cases[] = {
      {"one value", {{kMP4DataText, "a"}}, "a"},
      {"two values", {{kMP4DataText, "a"}, {kMP4DataText, "Б"}}, "a\r\nБ"},
      {"an empty value is no line", {{kMP4DataText, "a"}, {kMP4DataText, ""}, {kMP4DataText, "b"}}, "a\r\nb"},
      {"a value that is not text is no line", {{kMP4DataText, "a"}, {kMP4DataBinary, "\x01"}, {kMP4DataText, "b"}}, "a\r\nb"},
      {"a number first is the number", {{kMP4DataBinary, "\x05"}, {kMP4DataText, "a"}}, "5"},
  };
  // Each case reads first, then writes through the tag while holding `item`. The writes reuse the
  // existing item, so the reference still sees the one data atom left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMP4Tag tag;
    TMP4Atom& item = tag.AddAtom("©ART");
    for (const auto& [type, payload] : c.datas) {
      TMP4AtomData& data = item.AddData();
      data.DataType = type;
      data.Data = payload;
    }
    EXPECT_EQ(tag.GetText("©ART"), c.text);
    tag.SetText("©ART", "new");
    ASSERT_EQ(item.Count(), 1);
    EXPECT_EQ(item.Datas()[0]->DataType, kMP4DataText);
    EXPECT_EQ(tag.GetText("©ART"), "new");
    item.AddData().SetAsText("again");
    tag.SetInteger16("©ART", 7);
    EXPECT_EQ(item.Count(), 1);
    // A number read as text comes back as its decimal digits.
    EXPECT_EQ(tag.GetText("©ART"), "7");
  }
}

// A field repeated as a second item is read from the first; a write leaves one item, where
// the first stood, and an empty text removes them all.
TEST(MP4Tag, RepeatedItemsGiveWayToOne) {
  TMP4Tag tag;
  tag.AddAtom("©ART").SetAsText("a");
  tag.AddAtom("©alb").SetAsText("album");
  tag.AddAtom("©ART").SetAsText("b");
  // The first of the two ©ART items is read.
  EXPECT_EQ(tag.GetText("©ART"), "a");
  tag.SetText("©ART", "c");
  // The second ©ART is gone, the first now holds "c" at its old place, and the album stays at
  // index 1.
  ASSERT_EQ(tag.Count(), 2);
  EXPECT_EQ(tag.Atoms()[0]->GetAsText(), "c");
  EXPECT_EQ(tag.Atoms()[1]->Index(), 1);
  tag.AddAtom("©ART").SetAsText("d");
  tag.SetText("©ART", "");
  EXPECT_EQ(tag.FindAtom("©ART"), nullptr);

  // Two of each: trkn, gnre and ©gen.
  for (int i = 0; i < 2; ++i) {
    tag.AddAtom("trkn").SetAsInteger64(uint64_t{1} << 32);
    tag.AddAtom("gnre").SetAsInteger16(1);
    tag.AddAtom("©gen").SetAsText("x");
  }
  // A write keeps one trkn, so the track is read from it.
  tag.SetTrack(2, 0);
  EXPECT_EQ(tag.GetTrack(), 2);
  tag.SetTrack(0, 0);
  // A genre that is not in the table removes every gnre and leaves a single ©gen.
  tag.SetGenre("Шансон");
  EXPECT_EQ(tag.FindAtom("trkn"), nullptr);
  EXPECT_EQ(tag.FindAtom("gnre"), nullptr);
  EXPECT_EQ(tag.GetGenre(), "Шансон");
  EXPECT_EQ(tag.Count(), 2);  // the album and the one genre text
}

TEST(MP4Tag, MediaTypeAndPurchaseCountry) {
  TMP4Tag tag;
  tag.SetMediaType("Movie");
  // Names map to stik numbers, and Movie writes 9.
  EXPECT_EQ(tag.GetInteger("stik"), 9);
  tag.SetMediaType("Audiobook");
  EXPECT_EQ(tag.GetMediaType(), "Audiobook");
  tag.SetMediaType("Podcast");  // unknown names write nothing
  EXPECT_EQ(tag.GetMediaType(), "Audiobook");
  // 0 also reads back as "Movie", while 7 has no name and reads as empty.
  tag.SetInteger8("stik", 0);
  EXPECT_EQ(tag.GetMediaType(), "Movie");
  tag.SetInteger8("stik", 7);
  EXPECT_EQ(tag.GetMediaType(), "");

  EXPECT_EQ(tag.GetPurchaseCountry(), "");
  tag.SetPurchaseCountry("Japan");
  // A country name is stored as its number in sfID.
  EXPECT_EQ(tag.GetInteger32("sfID"), 143462u);
  // A number with no name stays a number and reads back as its digits.
  tag.SetPurchaseCountry("143500");
  EXPECT_EQ(tag.GetPurchaseCountry(), "143500");
  tag.SetPurchaseCountry("Atlantis");
  // Unlike an unknown media type, which keeps the old value, an unknown country reads back empty
  // afterwards.
  EXPECT_EQ(tag.GetPurchaseCountry(), "");
}

TEST(MP4Tag, AssignCopiesEverything) {
  TMP4Tag source;
  source.FileName = "a.m4a";
  source.Version = 1;
  source.Flags = 0x000203;
  source.PaddingToWrite = 10;
  TMP4Atom& freeform = source.AddAtom("----");
  freeform.mean.Data = std::string(4, '\0') + "com.apple.iTunes";
  freeform.name.Data = std::string(4, '\0') + "MOOD";
  freeform.SetAsText("calm");
  TMP4Tag copy;
  copy.AddAtom("junk");
  // Assign drops the copy's own items before copying, so only the freeform item remains.
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.FileName, "a.m4a");
  EXPECT_EQ(copy.Version, 1);
  EXPECT_EQ(copy.Flags, 0x000203u);
  EXPECT_EQ(copy.PaddingToWrite, 10u);
  const TMP4Atom& copied = *copy.Atoms()[0];
  // The copied item and its data atoms belong to the copy, not to the source.
  EXPECT_EQ(copied.Parent(), &copy);
  EXPECT_EQ(copied.name.Data, freeform.name.Data);
  EXPECT_EQ(copied.mean.Data, freeform.mean.Data);
  EXPECT_EQ(copied.GetAsText(), "calm");
  EXPECT_EQ(copied.Datas()[0]->Parent(), &copied);
}

// --- Reading ---

TEST(MP4TagLoad, ResultCodes) {
  TTempDir dir;
  TMP4Tag tag;
  // A missing file gives mp4CannotOpen.
  EXPECT_EQ(tag.LoadFromFile(dir / "missing.m4a"), mp4CannotOpen);
  // A file that does not start like MP4 gives mp4NotMP4 and loads no items.
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("id3.m4a", "ID3\x04" + std::string(100, '\0'))), mp4NotMP4);
  EXPECT_EQ(tag.Count(), 0);
  TLayout noUdta;
  noUdta.withUdta = false;
  // A valid MP4 without udta gives mp4NoItemList and leaves Loaded false.
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("bare.m4a", BuildFile(noUdta))), mp4NoItemList);
  EXPECT_FALSE(tag.Loaded);
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("tagged.m4a", BuildFile({}))), mp4OK);
  EXPECT_TRUE(tag.Loaded);
  EXPECT_EQ(tag.GetText("©ART"), "Artist");
}

TEST(MP4TagLoad, ReadsFreeformItemsAndEveryDataAtom) {
  TTempDir dir;
  TLayout layout;
  // The mean and name payloads start with a zero version/flags word, which the loader keeps in
  // their Data.
  const std::string mean = U32(0) + "com.apple.iTunes";
  const std::string name = U32(0) + "iTunNORM";
  // A data atom of type 1 in the freeform item. In covr, a "junk" child sits between two data
  // atoms and is skipped.
  layout.items = Atom("----", Atom("mean", mean) + Atom("name", name) + Data(1, " 0000029A")) +
                 Atom("covr", Data(kMP4DataJPEG, "\xFF\xD8one") + Atom("junk", "?") + Data(kMP4DataPNG, "\x89PNGtwo"));
  TMP4Tag tag;
  ASSERT_EQ(tag.LoadFromFile(dir.WriteFile("a.m4a", BuildFile(layout))), mp4OK);
  ASSERT_EQ(tag.Count(), 2);
  const TMP4Atom& freeform = *tag.Atoms()[0];
  EXPECT_EQ(freeform.mean.Data, mean);
  EXPECT_EQ(freeform.name.Data, name);
  EXPECT_EQ(freeform.GetAsText(), " 0000029A");
  const TMP4Atom& covers = *tag.FindAtom("covr");
  ASSERT_EQ(covers.Count(), 2);
  EXPECT_EQ(covers.Datas()[1]->Data, "\x89PNGtwo");
  EXPECT_EQ(covers.Datas()[1]->DataType, kMP4DataPNG);
  // Size is the item as read, including the skipped child: the 8-byte header, the first data (16 +
  // 5), junk (8 + 1) and the second data (16 + 7).
  EXPECT_EQ(covers.Size, 8u + 21 + 9 + 23);
}

TEST(MP4TagLoad, SixtyFourBitSizesAndSizeZero) {
  TTempDir dir;
  TLayout layout;
  layout.largeSizes = true;
  TMP4Tag tag;
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("large.m4a", BuildFile(layout))), mp4OK);
  EXPECT_EQ(tag.GetText("©nam"), "Title");

  // A last atom of size 0 reaches to the end of the file.
  std::string moov = Moov({}, 0);
  // A size field of 0 on the moov, the last atom, means it runs to the end of the file.
  moov.replace(0, 4, U32(0));
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("zero.m4a", kFtyp + moov)), mp4OK);
  EXPECT_EQ(tag.GetText("©ART"), "Artist");
}

TEST(MP4TagLoad, DamagedItemListKeepsTheItemsBeforeTheDamage) {
  TTempDir dir;
  TLayout layout;
  layout.items = TextItem("\xA9nam", "Title") + Atom("covr", Data(kMP4DataJPEG, std::string(100, 'x')));
  const std::string whole = BuildFile(layout);
  // Cuts the file halfway through the cover's 100 payload bytes.
  const std::string cut = whole.substr(0, whole.find(std::string(100, 'x')) + 50);
  TMP4Tag tag;
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("cut.m4a", cut)), mp4ReadError);
  // The title item, read before the cut, is kept even though the load fails.
  EXPECT_EQ(tag.GetText("©nam"), "Title");
  EXPECT_FALSE(tag.Loaded);

  // A data atom too short for its type and reserved fields.
  layout.items = TextItem("\xA9nam", "Title") + Atom("\xA9" "ART", Atom("data", "abc"));
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("short.m4a", BuildFile(layout))), mp4ReadError);
}

TEST(MP4TagLoad, MetaWithoutVersionAndFlags) {
  TTempDir dir;
  // The handler follows the meta header directly, with no version/flags word.
  const std::string meta = Atom("meta", kHandler + Atom("ilst", kItems));  // the QuickTime form
  const std::string file = kFtyp + Atom("moov", Atom("udta", meta));
  TMP4Tag tag;
  ASSERT_EQ(tag.LoadFromFile(dir.WriteFile("qt.m4a", file)), mp4OK);
  EXPECT_EQ(tag.GetText("©nam"), "Title");
}

// --- Saving ---

class MP4TagSave : public ::testing::Test {
 protected:
  // Loads the file, lets `edit` change the tag, saves, and checks the save's result.
  void Edit(const std::string& path, const std::function<void(TMP4Tag&)>& edit, int expected = mp4OK) {
    TMP4Tag tag;
    // The load result is ignored, so new, bare or broken files still reach SaveToFile.
    tag.LoadFromFile(path);
    edit(tag);
    EXPECT_EQ(tag.SaveToFile(path), expected);
  }
  std::string Reload(const std::string& path, TAtomName name) {
    TMP4Tag tag;
    EXPECT_EQ(tag.LoadFromFile(path), mp4OK);
    // Returns an empty string when the item is absent.
    return tag.GetText(name);
  }
  TTempDir dir;
};

TEST_F(MP4TagSave, ItemListThatFitsItsPaddingIsWrittenInPlace) {
  TLayout layout;
  // A free atom with a 2000-byte payload, 2008 bytes in all, after the ilst.
  layout.paddingAfterItems = 2000;
  const std::string original = BuildFile(layout);
  const std::string path = dir.WriteFile("a.m4a", original);
  Edit(path, [](TMP4Tag& tag) { tag.SetText("©alb", std::string(500, 'a')); });
  const std::string saved = ReadWholeFile(path);
  // An in-place save keeps the file length, and the mdat at its end is unchanged.
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_EQ(saved.substr(saved.size() - Mdat(layout).size()), Mdat(layout));
  EXPECT_EQ(Reload(path, "©alb"), std::string(500, 'a'));
  const auto children = MetaChildren(path);
  ASSERT_EQ(children.size(), 3u);
  // The free atom took up the growth of the item list.
  EXPECT_EQ(children[2], "free:" + std::to_string(2008 - 524));
  ExpectChunksFound(path, layout);
}

TEST_F(MP4TagSave, ItemListThatOutgrowsItsPaddingMovesTheMediaAndEveryChunkOffset) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "co64" : "stco");
    TLayout layout;
    layout.wideOffsets = wide;
    // The free atom is 108 bytes, far below the 70024-byte cover item.
    layout.paddingAfterItems = 100;
    const std::string path = dir.WriteFile(wide ? "wide.m4a" : "narrow.m4a", BuildFile(layout));
    const int64_t mdatBefore = MdatOffset(path);
    const std::string cover(70000, '\xD8');
    Edit(path, [&](TMP4Tag& tag) {
      TMP4AtomData& data = tag.AddAtom("covr").AddData();
      data.Data = cover;
      data.DataType = kMP4DataJPEG;
    });
    // The new item (70000 + 16 + 8) plus a new 4096-byte free atom, minus the old 108-byte free
    // atom it replaces.
    const int64_t growth = (70000 + 16 + 8) + 4096 - (100 + 8);
    EXPECT_EQ(MdatOffset(path), mdatBefore + growth);
    ExpectChunksFound(path, layout);
    TMP4Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), mp4OK);
    EXPECT_EQ(tag.FindAtom("covr")->Datas()[0]->Data, cover);
    // After a rewrite, meta ends with a free atom of 4096 bytes in all.
    EXPECT_EQ(MetaChildren(path).back(), "free:4096");
  }
}

TEST_F(MP4TagSave, ShrinkingLeavesFreeSpaceAndTheMediaInPlace) {
  for (const bool moovFirst : {true, false}) {
    SCOPED_TRACE(moovFirst ? "moov first" : "moov last");
    TLayout layout;
    layout.moovFirst = moovFirst;
    // The lyrics item is 8 + 16 + 9000 = 9024 bytes. The layout has no padding.
    layout.items = TextItem("\xA9lyr", std::string(9000, 'l')) + kItems;
    const std::string path = dir.WriteFile("a.m4a", BuildFile(layout));
    const int64_t mdatBefore = MdatOffset(path);
    Edit(path, [](TMP4Tag& tag) { tag.SetText("©lyr", ""); });
    EXPECT_EQ(MdatOffset(path), mdatBefore);
    // The ilst is 8 + the title (29) + the artist (30) = 67. A free atom of exactly 9024 bytes
    // replaces the removed lyrics, so the moov keeps its size and the media stays in both layouts.
    EXPECT_EQ(MetaChildren(path), (std::vector<std::string>{"hdlr:33", "ilst:67", "free:9024"}));
    ExpectChunksFound(path, layout);
    EXPECT_EQ(Reload(path, "©nam"), "Title");
    EXPECT_EQ(Reload(path, "©lyr"), "");
  }
}

TEST_F(MP4TagSave, FreeAtomAfterMoovIsGivenUp) {
  TLayout layout;
  layout.freeAfterMoov = true;
  layout.paddingAfterItems = 3000;  // would have been room enough
  const std::string path = dir.WriteFile("a.m4a", BuildFile(layout));
  Edit(path, [](TMP4Tag& tag) { tag.SetText("©day", "2024"); });
  // The top-level free atom is gone, and meta ends with the 4096-byte free atom of a rewrite, so
  // this save rewrote the file. ExpectChunksFound below checks the moved offsets.
  EXPECT_EQ(AtomsAfterMoov(path), "mdat ");
  EXPECT_EQ(MetaChildren(path).back(), "free:4096");
  ExpectChunksFound(path, layout);
  EXPECT_EQ(Reload(path, "©day"), "2024");
}

TEST_F(MP4TagSave, MissingLevelsAreCreatedAtTheEndOfTheirParent) {
  TLayout layout;
  layout.withUdta = false;
  const std::string path = dir.WriteFile("a.m4a", BuildFile(layout));
  Edit(path, [](TMP4Tag& tag) { tag.SetText("©nam", "Новое"); });
  ExpectChunksFound(path, layout);
  EXPECT_EQ(Reload(path, "©nam"), "Новое");
  // meta is a full atom (version and flags 0) with the iTunes handler, then the items.
  EXPECT_EQ(MetaChildren(path), (std::vector<std::string>{"hdlr:33", "ilst:42", "free:4096"}));
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  const auto moov = TopLevel(*file, "moov");
  std::string lastChild;
  ForEachAtom(*file, moov->PayloadOffset(), moov->End(), [&](const TMP4AtomHeader& child) {
    lastChild = std::string(child.Type.Bytes());
    return true;
  });
  // The new udta follows every trak in the moov.
  EXPECT_EQ(lastChild, "udta");
}

TEST_F(MP4TagSave, FileWithoutMoovGetsOneAtItsEnd) {
  const std::string original = kFtyp + Atom("mdat", "audio");
  const std::string path = dir.WriteFile("a.m4a", original);
  Edit(path, [](TMP4Tag& tag) { tag.SetText("©nam", "Title"); });
  // The original bytes stay as a prefix, and the new moov is added after them.
  EXPECT_EQ(ReadWholeFile(path).substr(0, original.size()), original);
  EXPECT_EQ(Reload(path, "©nam"), "Title");
}

TEST_F(MP4TagSave, NewFileHoldsAnEmptyFtypAndTheItems) {
  const std::string path = dir / "new.m4a";
  TMP4Tag tag;
  tag.SetText("©nam", "Title");
  EXPECT_EQ(tag.SaveToFile(path), mp4OK);
  // An empty ftyp atom is 8 bytes.
  EXPECT_EQ(ReadWholeFile(path).substr(0, 8), Atom("ftyp", ""));
  EXPECT_EQ(Reload(path, "©nam"), "Title");
}

TEST_F(MP4TagSave, SixtyFourBitSizesStayInTheirForm) {
  TLayout layout;
  layout.largeSizes = true;
  const std::string path = dir.WriteFile("a.m4a", BuildFile(layout));
  Edit(path, [](TMP4Tag& tag) { tag.SetText("©cmt", std::string(300, 'c')); });
  ExpectChunksFound(path, layout);
  EXPECT_EQ(Reload(path, "©cmt"), std::string(300, 'c'));
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  const auto meta = Find(*file, TopLevel(*file, "moov"), {"udta", "meta"});
  ASSERT_TRUE(meta);
  // meta keeps the 16-byte header of the 64-bit form.
  EXPECT_EQ(meta->HeaderSize, 16);
  // meta still ends exactly where its udta ends, so both sizes were updated together.
  EXPECT_EQ(meta->End(), Find(*file, TopLevel(*file, "moov"), {"udta"})->End());
}

TEST_F(MP4TagSave, QuickTimeMetaKeepsItsForm) {
  const std::string meta = Atom("meta", kHandler + Atom("ilst", kItems));
  const std::string path = dir.WriteFile("qt.m4a", kFtyp + Atom("moov", Atom("udta", meta)));
  Edit(path, [](TMP4Tag& tag) { tag.SetText("©nam", "Changed"); });
  EXPECT_EQ(Reload(path, "©nam"), "Changed");
  // The first child after the meta header is still the handler.
  EXPECT_EQ(MetaChildren(path).front(), "hdlr:33");
}

TEST_F(MP4TagSave, NothingToWriteLeavesTheFileAlone) {
  const std::string original = BuildFile({});
  const std::string path = dir.WriteFile("a.m4a", original);
  // After Clear, the save reports mp4NothingToWrite and writes nothing.
  Edit(path, [](TMP4Tag& tag) { tag.Clear(); }, mp4NothingToWrite);
  EXPECT_EQ(ReadWholeFile(path), original);
}

TEST_F(MP4TagSave, FilesThatCannotBeSavedSafelyStayByteForByte) {
  TLayout broken;
  std::string badTable = BuildFile(broken);
  // The first track's chunk count claims more entries than its table holds.
  badTable.replace(badTable.find("stco") + 8, 4, U32(1000));
  TLayout fragmentedLayout;
  std::string fragmented = BuildFile(fragmentedLayout);
  // The position of the moov's size field.
  const size_t moovAt = fragmented.find("moov") - 4;
  const std::string moov = Moov(fragmentedLayout, 0);
  const std::string mvex = Atom("mvex", Atom("trex", std::string(24, '\0')));
  // Moov(layout, 0) has the same size as the moov in the file, because the offsets do not change
  // its size.
  fragmented.replace(moovAt, 4, U32(static_cast<uint32_t>(moov.size() + mvex.size())));
  // mvex goes in as the moov's first child, right after its header.
  fragmented.insert(moovAt + 8, mvex);
  const std::string truncatedMoov = BuildFile(broken).substr(0, kFtyp.size() + 200);

  struct Case {
    const char* what;
    std::string bytes;
    int expected;
  };
  const Case cases[] = {
      {"not an MP4 file", "ID3\x04" + std::string(200, '\0'), mp4OtherError},
      {"moov cut short", truncatedMoov, mp4OtherError},
      {"malformed chunk offset table", badTable, mp4OffsetsNotCorrected},
      {"fragmented file", fragmented, mp4OffsetsNotCorrected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.WriteFile("a.m4a", c.bytes);
    TMP4Tag tag;
    // A 5000-byte title does not fit the padding, so every case reaches the rewriting path.
    tag.SetText("©nam", std::string(5000, 'n'));  // too big for any padding
    EXPECT_EQ(tag.SaveToFile(path), c.expected);
    EXPECT_EQ(ReadWholeFile(path), c.bytes);
    // The folder holds only a.m4a, so no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "temporary files left";
  }
}

TEST_F(MP4TagSave, FileOpenForWritingElsewhereIsNotTouched) {
  const std::string original = BuildFile({});
  const std::string path = dir.WriteFile("a.m4a", original);
  // Another descriptor holds the file open for writing while the save runs.
  const int writer = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  Edit(path, [](TMP4Tag& tag) { tag.SetText("©nam", "x"); }, mp4CannotOpen);
  ::close(writer);
  EXPECT_EQ(ReadWholeFile(path), original);
  // An empty tag reports mp4NothingToWrite even for a folder, so that check comes before any
  // opening.
  EXPECT_EQ(TMP4Tag().SaveToFile(dir.Path().string()), mp4NothingToWrite);
  TMP4Tag tag;
  tag.SetText("©nam", "x");
  EXPECT_EQ(tag.SaveToFile(dir.Path().string()), mp4CannotOpen);  // a folder
}


// --- Stream properties ---

std::string U16(uint16_t v) {
  std::string s;
  bytes::AppendU16BE(s, v);
  return s;
}

// A zero version/flags word, then the payload.
std::string FullAtom(std::string_view type, std::string_view payload) { return Atom(type, U32(0) + std::string(payload)); }

// A QuickTime sound description of version 0, 1 or 2, then the codec's boxes.
std::string SoundEntry(std::string_view codec, uint16_t version, uint16_t channels, uint32_t rate, std::string_view boxes) {
  // Six reserved bytes, data reference index 1, version, revision and vendor, then channels, a
  // 16-bit sample size, two zero words, and the rate as 16.16 fixed point.
  std::string fields = std::string(6, '\0') + U16(1) + U16(version) + U16(0) + U32(0) + U16(channels) + U16(16) +
                       U16(0) + U16(0) + U32(rate << 16);
  // Version 1 adds four 32-bit fields, left at zero.
  if (version == 1) fields += std::string(16, '\0');
  // Version 2 adds the structure size 72, the rate as a double, the channel count as 32 bits, and
  // 20 zero bytes.
  if (version == 2) fields += U32(72) + U64(std::bit_cast<uint64_t>(double(rate))) + U32(channels) + std::string(20, '\0');
  return Atom(codec, fields + std::string(boxes));
}

// ES descriptor > decoder configuration (with the average bit rate) > AudioSpecificConfig.
std::string Esds(uint32_t averageBitRate, std::string_view config) {
  // Every descriptor uses a one-byte length, so each part must stay under 128 bytes.
  const std::string decoderSpecific = "\x05" + std::string(1, static_cast<char>(config.size())) + std::string(config);
  // The average bit rate is written twice, in the maximum field and in the average field.
  const std::string decoderConfig = std::string("\x40\x15\0\0\0", 5) + U32(averageBitRate) + U32(averageBitRate) + decoderSpecific;
  const std::string es = std::string("\0\x01\0", 3) + "\x04" + std::string(1, static_cast<char>(decoderConfig.size())) + decoderConfig;
  return FullAtom("esds", "\x03" + std::string(1, static_cast<char>(es.size())) + es);
}

std::string AlacCookie(uint8_t bitDepth, uint8_t channels, uint32_t averageBitRate, uint32_t rate) {
  // Frame length 4096, a zero byte, the bit depth, three fixed bytes, channels, 255, a zero word,
  // the average bit rate, and the rate.
  return FullAtom("alac", U32(4096) + std::string(1, '\0') + std::string(1, static_cast<char>(bitDepth)) + "\x28\x0A\x0E" +
                              std::string(1, static_cast<char>(channels)) + U16(255) + U32(0) + U32(averageBitRate) + U32(rate));
}

// One track of 10 samples of 1000 bytes; the media header's time scale is the rate.
std::string StreamFile(std::string_view handler, std::string_view entry, uint32_t timeScale, uint32_t mediaDuration) {
  // Version 0: two zero times, the time scale, the duration, then a zero word.
  const std::string mdhd = FullAtom("mdhd", U32(0) + U32(0) + U32(timeScale) + U32(mediaDuration) + U32(0));
  const std::string hdlr = FullAtom("hdlr", U32(0) + std::string(handler) + std::string(13, '\0'));
  std::string sizes;
  for (int i = 0; i < 10; ++i) sizes += U32(1000);
  // A sample size of 0 means the ten sizes are listed one by one, 10000 bytes in all, matching the
  // mdat payload.
  const std::string stbl = Atom("stbl", FullAtom("stsd", U32(1) + std::string(entry)) + FullAtom("stsz", U32(0) + U32(10) + sizes));
  // A time scale of 1000 with a duration of 2500 gives the movie's 2.5 s.
  const std::string mvhd = FullAtom("mvhd", U32(0) + U32(0) + U32(1000) + U32(2500) + std::string(80, '\0'));
  return kFtyp + Atom("moov", mvhd + Atom("trak", Atom("mdia", mdhd + hdlr + Atom("minf", stbl)))) + Atom("mdat", std::string(10000, 'a'));
}

TEST(MP4Stream, PropertiesFromTheSampleEntryAndItsBoxes) {
  const std::string aacLC("\x12\x10", 2);  // 44100 Hz, 2 channels
  const std::string explicitSBR("\x2B\x11\x88\x00", 4);  // HE-AAC: 24000 Hz core, 48000 Hz out
  struct Case {
    const char* what;
    std::string entry;
    uint32_t mediaDuration;  // in samples of 44100 Hz; 0 leaves the movie's 2.5 s
    double duration;
    uint32_t rate, channels, bitRate;
  };
  // Duration is the media duration over the time scale: 88200 / 44100 = 2.0 s. Without a declared
  // average, the bit rate is measured as 10000 bytes × 8 / duration: 40000 at 2.0 s and 32000 at
  // 2.5 s. The first ALAC cookie declares 44100 × 16 × 2 = 1411200, which is passed over for the
  // measured rate. HE-AAC takes its rate and channels from the config, not from the entry.
  const Case cases[] = {
      {"AAC with its declared rate", SoundEntry("mp4a", 0, 2, 44100, Esds(128000, aacLC)), 88200, 2.0, 44100, 2, 128000},
      {"HE-AAC in a QuickTime wave atom", SoundEntry("mp4a", 1, 1, 24000, Atom("wave", Esds(0, explicitSBR))), 88200, 2.0,
       48000, 2, 40000},
      {"version 2 description", SoundEntry("lpcm", 2, 6, 96000, ""), 0, 2.5, 96000, 6, 32000},
      {"ALAC cookie with the uncompressed rate", SoundEntry("alac", 0, 2, 44100, AlacCookie(16, 2, 1411200, 44100)), 88200,
       2.0, 44100, 2, 40000},
      {"ALAC cookie with a real average", SoundEntry("alac", 0, 1, 22050, AlacCookie(24, 1, 700000, 48000)), 88200, 2.0,
       48000, 1, 700000},
      {"an entry without a rate takes the time scale", SoundEntry("mp4a", 0, 0, 0, ""), 88200, 2.0, 44100, 0, 40000},
  };
  TTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMP4StreamInfo info;
    ASSERT_TRUE(ReadMP4StreamInfo(dir.WriteFile("a.m4a", StreamFile("soun", c.entry, 44100, c.mediaDuration)), info));
    EXPECT_DOUBLE_EQ(info.Duration, c.duration);
    EXPECT_EQ(info.SampleRate, c.rate);
    EXPECT_EQ(info.Channels, c.channels);
    EXPECT_EQ(info.BitRate, c.bitRate);
    EXPECT_EQ(info.FileSize, static_cast<int64_t>(StreamFile("soun", c.entry, 44100, c.mediaDuration).size()));
  }
  TMP4StreamInfo info;
  info.SampleRate = 7;
  // A video track is refused.
  EXPECT_FALSE(ReadMP4StreamInfo(dir.WriteFile("video.mp4", StreamFile("vide", "", 1000, 2000)), info));
  EXPECT_FALSE(ReadMP4StreamInfo(dir / "missing.m4a", info));
  // Neither failure changed the info the caller passed in.
  EXPECT_EQ(info.SampleRate, 7u);
}

// --- Real files ---

bool IsMP4Name(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Extensions are compared in lower case, so ".M4A" counts.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".m4a" || extension == ".mp4" || extension == ".m4b";
}

std::vector<std::string> CorpusMP4Files() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir()))
    if (entry.is_regular_file() && IsMP4Name(entry.path()))
      names.push_back(std::filesystem::relative(entry.path(), test::CorpusDir()).string());
  // Sorted relative paths give a stable order and match the keys of EXPECTED.json.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CorpusPath(const std::string& name) { return (test::CorpusDir() / name).string(); }

// Differences from ffprobe that are the file's, not ours: what they excuse, and why.
struct TKnownDifference {
  const char* property;  // "all" or "bit rate"
  const char* reason;
};
const std::map<std::string, TKnownDifference> kKnownDifferences = {
    {"tinytag/mvhd_version_1.m4a",
     {"all", "fragmented and cut short: its movie and media headers both claim 34 hours; ffprobe sums the fragment index"}},
    {"taglib/ac3.m4a",
     {"bit rate", "the track holds 1.024 s of AC-3 frames in 1.0 s; ffprobe gives the frames' nominal 128 kbit/s"}},
    {"taglib/eac3.m4a", {"bit rate", "the same for E-AC-3"}},
    // mutagen cannot read these, so nothing confirms the encoder's declared average we give.
    {"taglib/nonprintable-atom-type.m4a", {"bit rate", "declared 48000, ffprobe measures 49295"}},
    {"lofty/fuzz/assets/mp4file_read_from/steam_at_mention_IDX_33_RAND_122808229373977607781108.m4a",
     {"bit rate", "declared 256000; ffprobe measures a sample table damaged by the fuzzer"}},
    {"lofty/fuzz/assets/mp4file_read_from/steam_at_mention_IDX_97_RAND_34488648178055098192895.m4a",
     {"bit rate", "the same damage"}},
};

bool Excused(const std::string& name, const std::string& property) {
  const auto found = kKnownDifferences.find(name);
  // "all" excuses every property. Any other entry excuses only the property it names.
  return found != kKnownDifferences.end() && (found->second.property == std::string("all") || found->second.property == property);
}

TEST(MP4Corpus, StreamPropertiesAgreeWithFfprobe) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  const auto expected = nlohmann::json::parse(in);
  int compared = 0;
  for (const std::string& name : CorpusMP4Files()) {
    // at() throws for a corpus file with no expectation entry, so a missing entry fails the test.
    const auto& probe = expected.at(name).at("ffprobe");
    const nlohmann::json* audio = nullptr;
    if (probe.is_object() && probe.contains("streams"))
      for (const auto& stream : probe["streams"])
        if (stream.value("codec_type", "") == "audio" && stream.value("sample_rate", 0) != 0) audio = &stream;
    if (!audio || Excused(name, "all")) continue;
    SCOPED_TRACE(name);
    ++compared;
    TMP4StreamInfo info;
    ASSERT_TRUE(ReadMP4StreamInfo(CorpusPath(name), info));
    // The track's own duration; ffprobe's stream duration also drops the samples an edit
    // list skips (the encoder's priming, a few hundredths of a second).
    const auto near = [&](double reference) { return std::abs(info.Duration - reference) <= std::max(0.01 * reference, 0.05); };
    // Either the stream's duration or the format's duration may match.
    EXPECT_TRUE(near(audio->value("duration", -1.0)) || near(probe.value("duration", -1.0))) << info.Duration;
    EXPECT_EQ(info.SampleRate, audio->value("sample_rate", 0u));
    if (audio->contains("channels")) {
      EXPECT_EQ(info.Channels, audio->value("channels", 0u));
    }
    // The encoder's declared average, which mutagen reads too, or else the measured one.
    const auto& mutagen = expected.at(name).at("mutagen");
    const uint32_t declared = mutagen.is_object() ? mutagen["info"].value("bitrate", 0u) : 0;
    const double measured = audio->value("bit_rate", 0.0);
    // A rate equal to mutagen's declared average passes without the measured check.
    if ((declared != 0 && info.BitRate == declared) || Excused(name, "bit rate")) continue;
    EXPECT_NEAR(info.BitRate, measured, 0.01 * measured) << "declared " << declared;
  }
  // Fewer than 60 comparisons means files or expectations went missing.
  EXPECT_GE(compared, 60);
}

// Loads the tag and the stream of a file; sanitizers watch what happens.
void LoadEverything(const std::string& path) {
  TMP4Tag tag;
  tag.LoadFromFile(path);
  TMP4StreamInfo info;
  ReadMP4StreamInfo(path, info);
}

TEST(MP4Corpus, EveryFileLoadsWholeCutShortAndDamaged) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  TTempDir dir;
  const std::string copy = dir / "copy.m4a";
  for (const std::string& name : CorpusMP4Files()) {
    SCOPED_TRACE(name);
    LoadEverything(CorpusPath(name));
    const std::string bytes = ReadWholeFile(CorpusPath(name));
    const size_t size = bytes.size();
    // Cuts at 7 and 8 fall just inside and at the end of the first atom header; the others reach
    // into the body. A cut at or past the size is skipped for small files.
    for (const size_t cut : {size_t{7}, size_t{8}, size_t{40}, size / 4, size / 2, size - size / 4, size - 1}) {
      if (cut >= size) continue;
      dir.WriteFile("copy.m4a", bytes.substr(0, cut));
      LoadEverything(copy);
    }
    // Sizes and counts set to extremes wherever they fall.
    for (size_t at = 24; at + 4 < size && at < 4096; at += 97) {
      for (const char* value : {"\xFF\xFF\xFF\xFF", "\0\0\0\x01", "\0\0\0\0"}) {
        std::string damaged = bytes;
        damaged.replace(at, 4, value, 4);
        dir.WriteFile("copy.m4a", damaged);
        LoadEverything(copy);
      }
    }
  }
}

// Every file we can tag keeps its other items and its stream after a save; a file we
// refuse stays byte for byte.
TEST(MP4Corpus, SavingKeepsEverythingElse) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  TTempDir dir;
  int saved = 0;
  for (const std::string& name : CorpusMP4Files()) {
    SCOPED_TRACE(name);
    const std::string original = ReadWholeFile(CorpusPath(name));
    const std::string path = dir.WriteFile("copy.m4a", original);
    TMP4Tag before;
    const int loaded = before.LoadFromFile(path);
    // Only files whose tag can be read are saved.
    if (loaded != mp4OK && loaded != mp4NoItemList) continue;
    TMP4StreamInfo streamBefore, streamAfter;
    const bool measured = ReadMP4StreamInfo(path, streamBefore);

    TMP4Tag tag;
    // A second load into a fresh tag, so `before` keeps the items as they were.
    tag.LoadFromFile(path);
    tag.SetText("©nam", "Проверка записи");
    TMP4AtomData& cover = tag.AddAtom("covr").AddData();
    cover.Data = std::string(6000, '\xD8');
    cover.DataType = kMP4DataJPEG;
    const int result = tag.SaveToFile(path);
    if (result != mp4OK) {
      // A refused save must leave the file byte for byte.
      EXPECT_EQ(ReadWholeFile(path), original) << "result " << result;
      continue;
    }
    ++saved;
    TMP4Tag after;
    ASSERT_EQ(after.LoadFromFile(path), mp4OK);
    EXPECT_EQ(after.GetText("©nam"), "Проверка записи");
    // The items as before (empty ones are not written), then the new title and cover.
    std::vector<const TMP4Atom*> expectedItems;
    for (const auto& item : before.Atoms())
      if (item->CalculateAtomSize() != 0 || item->ID == "©nam") expectedItems.push_back(item.get());
    // With a title already present, only the cover is new; otherwise both the title and the cover
    // are appended.
    const size_t added = before.FindAtom("©nam") ? 1 : 2;
    ASSERT_EQ(after.Atoms().size(), expectedItems.size() + added);
    for (size_t i = 0; i < expectedItems.size(); ++i) {
      const TMP4Atom& was = *expectedItems[i];
      const TMP4Atom& is = *after.Atoms()[i];
      EXPECT_EQ(is.ID, was.ID);
      if (was.ID == "©nam") continue;
      EXPECT_EQ(is.mean.Data, was.mean.Data);
      EXPECT_EQ(is.name.Data, was.name.Data);
      ASSERT_EQ(is.Count(), was.Count());
      for (int d = 0; d < was.Count(); ++d) {
        EXPECT_EQ(is.Datas()[d]->Data, was.Datas()[d]->Data);
        EXPECT_EQ(is.Datas()[d]->DataType, was.Datas()[d]->DataType);
      }
    }
    // A save must not change whether the stream can be measured, nor any of its measured values.
    EXPECT_EQ(ReadMP4StreamInfo(path, streamAfter), measured);
    EXPECT_EQ(streamAfter.Duration, streamBefore.Duration);
    EXPECT_EQ(streamAfter.SampleRate, streamBefore.SampleRate);
    EXPECT_EQ(streamAfter.Channels, streamBefore.Channels);
    EXPECT_EQ(streamAfter.BitRate, streamBefore.BitRate);
  }
  // At least 50 files must actually have been saved.
  EXPECT_GE(saved, 50);
}

}  // namespace
}  // namespace bd

/*
 * Tests how ID3v2 tags are stored as chunks inside RIFF WAVE, RF64 and AIFF containers. The
 * ID3Chunks fixture saves and reloads a title through TID3v2Tag, and Parse walks the saved file's
 * chunks so a test can check which chunks moved, which were left byte for byte, and the container
 * size. Later tests call the lower layer directly: ReadID3ChunkLayout finds the tag chunk and the
 * first INFO list, PlanID3ChunkAndInfoList turns a layout plus new contents into a TID3ChunkEdit,
 * and ReplaceFileRegions applies its regions to the file. Every failing case must leave the file
 * unchanged and no replacement file behind.
 */
#include "formats/ID3Chunks.h"

#include "ID3v2TestSupport.h"
#include "TestSupport.h"
#include "base/SafeFile.h"
#include "formats/ID3v2Library.h"

#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace bd {
namespace {

using namespace std::literals;
using test::Aiff;
using test::Chunk;
using test::Riff;
using test::Size32;

std::string Samples(size_t size) { return test::Audio(size); }

const std::string kFmt = Chunk("fmt ", std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16));

// One chunk as laid out in the file, kept whole so a test can compare it with what was written
// before.
struct TParsedChunk {
  std::string ID;
  std::string Bytes;  // header, data and pad byte as in the file
};

// The chunks of a container file, and what follows the container.
struct TParsedFile {
  // The size field at offset 4, read little-endian for RIFF and big-endian for AIFF.
  uint64_t ContainerSize = 0;
  std::vector<TParsedChunk> Chunks;
  // Bytes after the last chunk walked, such as data appended behind the container.
  std::string Trailing;
};

// Walks chunks from firstChunk up to the smaller of the file's end and 8 + the container size;
// each takes 8 + size bytes plus a pad byte when size is odd, so a size of 5 spans 14 bytes.
TParsedFile Parse(const std::string& file, bool bigEndian, size_t firstChunk = 12) {
  TParsedFile parsed;
  parsed.ContainerSize = bigEndian ? bytes::U32BE(file.data() + 4) : bytes::U32LE(file.data() + 4);
  const size_t end = std::min<size_t>(file.size(), 8 + parsed.ContainerSize);
  size_t at = firstChunk;
  while (at + 8 <= end) {
    const uint32_t size = bigEndian ? bytes::U32BE(file.data() + at + 4) : bytes::U32LE(file.data() + at + 4);
    // A chunk running past the file's end is cut at the end, which also ends the walk.
    const size_t length = std::min<size_t>(8 + size + size % 2, file.size() - at);
    parsed.Chunks.push_back({file.substr(at, 4), file.substr(at, length)});
    at += length;
  }
  // Anything after the last chunk, or after the container's declared end, becomes Trailing.
  parsed.Trailing = file.substr(std::min(at, file.size()));
  return parsed;
}

std::vector<std::string> IDs(const TParsedFile& parsed) {
  std::vector<std::string> ids;
  for (const auto& chunk : parsed.Chunks) ids.push_back(chunk.ID);
  return ids;
}

class ID3Chunks : public testing::Test {
 protected:
  // Loads whatever tag exists, sets only the title and saves, returning the save's result code.
  int SaveTitle(const std::string& path, const std::string& title) {
    TID3v2Tag tag;
    tag.LoadFromFile(path);
    tag.SetUnicodeText("TIT2", title);
    return tag.SaveToFile(path);
  }
  std::string LoadTitle(const std::string& path) {
    TID3v2Tag tag;
    // A failed load reads as "<no tag>", which never equals a real title in these tests.
    return tag.LoadFromFile(path) == id3OK ? tag.GetUnicodeText("TIT2") : "<no tag>";
  }
  std::string Read(const std::string& path) { return test::ReadWholeFile(path); }
  test::TTempDir dir_;
};

TEST_F(ID3Chunks, AWavWithoutTagGetsAChunkAtTheEndOfItsList) {
  const std::string data = Chunk("data", Samples(1001));
  const std::string list = Chunk("LIST", std::string("INFOISFT\x05\0\0\0Lavf\0", 17));
  // "TRAILING" sits outside the RIFF container and must stay outside after the tag is added.
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + data + list) + "TRAILING");
  ASSERT_EQ(SaveTitle(path, "Заголовок"), id3OK);

  const std::string file = Read(path);
  const TParsedFile parsed = Parse(file, false);
  // A WAV with no tag gets a lowercase "id3 " chunk appended after its last chunk, inside the
  // container.
  ASSERT_EQ(IDs(parsed), (std::vector<std::string>{"fmt ", "data", "LIST", "id3 "}));
  EXPECT_EQ(parsed.Chunks[0].Bytes, kFmt);
  EXPECT_EQ(parsed.Chunks[1].Bytes, data);
  EXPECT_EQ(parsed.Chunks[2].Bytes, list);
  EXPECT_EQ(parsed.Trailing, "TRAILING");
  // The container covers everything except its own 8-byte header and the 8 trailing bytes.
  EXPECT_EQ(parsed.ContainerSize, file.size() - 8 - 8);
  // The chunk body starts with the ID3v2 magic right after its 8-byte header.
  EXPECT_EQ(parsed.Chunks[3].Bytes.substr(8, 3), "ID3");
  EXPECT_EQ(LoadTitle(path), "Заголовок");
}

TEST_F(ID3Chunks, AnAiffEndingAtAnOddOffsetGetsAPadByteBeforeTheChunk) {
  // The last chunk is odd and its writer left the pad byte out.
  const std::string ssnd = "SSND" + Size32(1001, true) + Samples(1001);
  const std::string path = dir_.WriteFile("a.aiff", Aiff(Chunk("COMM", std::string(18, '\x01'), true) + ssnd));
  ASSERT_EQ(SaveTitle(path, "Title"), id3OK);

  const std::string file = Read(path);
  const size_t chunk = file.find("ID3 ");
  ASSERT_NE(chunk, std::string::npos);
  // Chunks must start on even offsets, so a zero pad byte is written first and the new chunk
  // follows it.
  EXPECT_EQ(chunk % 2, 0u);
  EXPECT_EQ(file[chunk - 1], '\0');
  EXPECT_EQ(file.substr(chunk - 1 - ssnd.size(), ssnd.size()), ssnd);
  EXPECT_EQ(bytes::U32BE(file.data() + 4), file.size() - 8);
  // The tag chunk's own size is even, so no pad byte follows it.
  EXPECT_EQ(bytes::U32BE(file.data() + chunk + 4) % 2, 0u);
  EXPECT_EQ(LoadTitle(path), "Title");
}

TEST_F(ID3Chunks, ATagThatGrowsMovesOnlyTheChunksAfterIt) {
  const std::string data = Chunk("data", Samples(3000));
  // An ID3v2.3 tag just big enough for "Old", too small for the new title.
  const std::string oldTag = test::Tag(3, test::Frame23("TIT2", "\x03Old"));
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + Chunk("id3 ", oldTag) + data));
  ASSERT_EQ(SaveTitle(path, "A much longer title than before"), id3OK);

  const std::string file = Read(path);
  const TParsedFile parsed = Parse(file, false);
  ASSERT_EQ(IDs(parsed), (std::vector<std::string>{"fmt ", "id3 ", "data"}));
  EXPECT_EQ(parsed.Chunks[0].Bytes, kFmt);
  EXPECT_EQ(parsed.Chunks[2].Bytes, data);
  EXPECT_EQ(parsed.ContainerSize, file.size() - 8);
  // The grown tag is padded to at least 4096 bytes, leaving room for later growth.
  EXPECT_GE(parsed.Chunks[1].Bytes.size(), 8u + 4096);
  EXPECT_EQ(LoadTitle(path), "A much longer title than before");
}

TEST_F(ID3Chunks, ATagThatFitsIsWrittenInsideItsChunk) {
  const std::string data = Chunk("data", Samples(3000));
  // An ID3v2.4 tag with 101 bytes of padding, enough for "New" without growing.
  const std::string oldTag = test::Tag(4, test::Frame24("TIT2", "\x03Old title") + std::string(101, '\0'));
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + Chunk("id3 ", oldTag) + data));
  const std::string before = Read(path);
  ASSERT_EQ(SaveTitle(path, "New"), id3OK);

  const std::string file = Read(path);
  ASSERT_EQ(file.size(), before.size());
  // 12 bytes of RIFF header, the fmt chunk, then the tag chunk's 8-byte header: the tag's first
  // byte.
  const size_t tagStart = 12 + kFmt.size() + 8;
  EXPECT_EQ(file.substr(0, tagStart), before.substr(0, tagStart));
  // Only the tag's own bytes may differ; the chunk header and everything after keep their bytes.
  EXPECT_EQ(file.substr(tagStart + oldTag.size()), before.substr(tagStart + oldTag.size()));
  EXPECT_EQ(LoadTitle(path), "New");
}

TEST_F(ID3Chunks, AChunkWithoutATagIsReused) {
  // As some writers leave it: an empty "ID3 " chunk.
  const std::string data = Chunk("data", Samples(100));
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + data + Chunk("ID3 ", "")));
  // An empty "ID3 " chunk is not a tag, yet saving must reuse it rather than add a second tag
  // chunk.
  EXPECT_EQ(LoadTitle(path), "<no tag>");
  ASSERT_EQ(SaveTitle(path, "Title"), id3OK);
  const TParsedFile parsed = Parse(Read(path), false);
  EXPECT_EQ(IDs(parsed), (std::vector<std::string>{"fmt ", "data", "ID3 "}));
  EXPECT_EQ(LoadTitle(path), "Title");
  ASSERT_EQ(SaveTitle(path, "Again"), id3OK);
  // Saving again keeps the single chunk and its uppercase ID.
  EXPECT_EQ(IDs(Parse(Read(path), false)), (std::vector<std::string>{"fmt ", "data", "ID3 "}));
}

TEST_F(ID3Chunks, OddChunksAreFoundWithOrWithoutTheirPadByte) {
  const std::string tag = test::Tag(3, test::Frame23("TIT2", "\x03T"));
  // An odd 5-byte data chunk written without its pad byte, next to the padded form, so the tag
  // chunk follows at an odd offset.
  const std::string oddData = "data" + Size32(5, false) + "12345";
  for (const std::string& beforeTag : {Chunk("data", "12345"), oddData}) {
    const std::string path = dir_.WriteFile("odd.wav", Riff(kFmt + beforeTag + Chunk("id3 ", tag)));
    EXPECT_EQ(LoadTitle(path), "T");
  }
}

// A pad byte that is not zero, followed by the new chunk's ID, reads like the header of a
// chunk whose writer left the pad out: the new chunk would be lost to every reader. Some
// writers leave the last pad byte out of the container's size, too.
TEST_F(ID3Chunks, TheNewChunkFollowsAZeroPadByte) {
  const std::string text = "Go Out ands";  // odd
  for (const bool aiff : {false, true}) {
    for (const char pad : {' ', 'x', '\0'}) {
      for (const bool padCounted : {true, false}) {
        SCOPED_TRACE(std::string(aiff ? "AIFF" : "WAV") + ", pad byte " + std::to_string(pad) +
                     (padCounted ? "" : ", left out of the container's size"));
        // The last chunk is 11 bytes of text and a pad byte that is a space, a letter or zero.
        const std::string last = "NAME" + Size32(static_cast<uint32_t>(text.size()), aiff) + text + pad;
        std::string before = aiff ? Aiff(Chunk("COMM", std::string(18, '\1'), true) + last)
                                  : Riff(kFmt + Chunk("data", Samples(100)) + last);
        // The container size is set to 9 less than the file size, leaving the pad byte outside the
        // container.
        if (!padCounted) before.replace(4, 4, Size32(static_cast<uint32_t>(before.size() - 9), aiff));
        const std::string path = dir_.WriteFile(aiff ? "a.aiff" : "a.wav", before);
        ASSERT_EQ(SaveTitle(path, "Title"), id3OK);

        const std::string file = Read(path);
        // Every byte from the form type up to the pad byte is left as it was.
        EXPECT_EQ(file.substr(8, before.size() - 9), before.substr(8, before.size() - 9));
        // The pad byte is rewritten as zero and, when it was left out, brought back inside the
        // container.
        EXPECT_EQ(file[before.size() - 1], '\0');
        // The new chunk starts right after the pad byte, at an even offset; the ID is lowercase
        // for WAV, uppercase for AIFF.
        EXPECT_EQ(file.substr(before.size(), 4), aiff ? "ID3 " : "id3 ");
        EXPECT_EQ(aiff ? bytes::U32BE(file.data() + 4) : bytes::U32LE(file.data() + 4), file.size() - 8);
        EXPECT_EQ(LoadTitle(path), "Title");
      }
    }
  }
}

std::string RF64(const std::string& chunksAfterDs64, uint64_t dataSize) {
  std::string ds64;
  // The ds64 body is three 64-bit values and a 32-bit table count, 28 bytes; the RIFF size covers
  // "WAVE", the ds64 header and body, and the chunks after it.
  bytes::AppendU64LE(ds64, 4 + 8 + 28 + chunksAfterDs64.size());  // RIFF size
  bytes::AppendU64LE(ds64, dataSize);
  bytes::AppendU64LE(ds64, dataSize / 4);
  bytes::AppendU32LE(ds64, 0);
  // The 32-bit RIFF size field holds 0xFFFFFFFF, so readers take the real size from ds64.
  return "RF64" + Size32(0xFFFFFFFF, false) + "WAVE" + Chunk("ds64", ds64) + chunksAfterDs64;
}

TEST_F(ID3Chunks, RF64KeepsItsSizesInDs64) {
  const std::string samples = Samples(2000);
  // A data chunk whose 32-bit size is 0xFFFFFFFF, its real size being in ds64.
  const std::string data = "data" + Size32(0xFFFFFFFF, false) + samples;
  const std::string path = dir_.WriteFile("a.wav", RF64(kFmt + data, samples.size()));
  ASSERT_EQ(SaveTitle(path, "Title"), id3OK);

  const std::string file = Read(path);
  // The 32-bit RIFF size field stays 0xFFFFFFFF.
  EXPECT_EQ(bytes::U32LE(file.data() + 4), 0xFFFFFFFFu);
  // The ds64 body starts at 20, after the 12-byte RF64 header and the 8-byte ds64 chunk header, so
  // offset 20 is the 64-bit RIFF size.
  EXPECT_EQ(bytes::U64LE(file.data() + 20), file.size() - 8);  // the RIFF size in ds64
  EXPECT_EQ(bytes::U64LE(file.data() + 28), samples.size());
  // 12 + 36 passes the RF64 header and the whole ds64 chunk; the data chunk follows fmt unchanged
  // and the tag chunk is appended after it.
  EXPECT_EQ(file.substr(12 + 36 + kFmt.size(), data.size()), data);
  EXPECT_EQ(file.substr(12 + 36 + kFmt.size() + data.size(), 4), "id3 ");
  EXPECT_EQ(LoadTitle(path), "Title");
}

TEST_F(ID3Chunks, ContainersThatCannotTakeATag) {
  struct Case {
    const char* name;
    std::string file;
    int result;
  };
  // A container size close to the 32-bit limit, so adding any tag chunk would overflow the size
  // field.
  const std::string huge = "RIFF" + Size32(0xFFFFFF00, false) + "WAVE" + kFmt + Chunk("data", Samples(100));
  const Case cases[] = {
      {"RF64 of another form", "RF64" + Size32(0xFFFFFFFF, false) + "AVI " + kFmt, id3RF64NotWave},
      {"the RIFF size would pass 32 bits", huge, id3ContainerTooLarge},
      {"the data chunk runs past the end", Riff(kFmt + "data" + Size32(100000, false) + Samples(100)), id3FileError},
      // A tag appended here would be read as the audio that runs to the end.
      {"a streamed data chunk of size 0", Riff(kFmt + "data" + Size32(0, false) + Samples(100)), id3FileError},
      // Readers stop at the container's end, before a chunk appended behind this one.
      {"a chunk crossing the container's end",
       Aiff(Chunk("COMM", std::string(18, '\1'), true) + Chunk("SSND", Samples(100), true)).replace(4, 4, Size32(40, true)),
       id3FileError},
  };
  for (const auto& c : cases) {
    // AIFF files start with "FORM"; the extension follows the contents.
    const std::string path = dir_.WriteFile(c.file.starts_with("FORM") ? "bad.aiff" : "bad.wav", c.file);
    EXPECT_EQ(SaveTitle(path, "Title"), c.result) << c.name;
    EXPECT_EQ(Read(path), c.file) << c.name;
    // A refused save must neither change the file nor leave a replacement file behind.
    EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(path))) << c.name;
  }
}

TEST_F(ID3Chunks, LayoutOfAContainer) {
  TMemoryStream stream(Riff(kFmt + Chunk("id3 ", "xyz") + Chunk("data", "ab")));
  TID3ChunkLayout layout;
  ASSERT_TRUE(ReadID3ChunkLayout(stream, layout));
  EXPECT_EQ(layout.Container, TID3Container::RiffWave);
  EXPECT_TRUE(layout.TagChunkFound);
  // TagChunkStart is the offset of the chunk header, right after the fmt chunk.
  EXPECT_EQ(layout.TagChunkStart, static_cast<int64_t>(12 + kFmt.size()));
  // TagChunkSize is the size field, without header or pad byte.
  EXPECT_EQ(layout.TagChunkSize, 3u);
  // TagChunkEnd covers the 8-byte header, 3 bytes of data and 1 pad byte.
  EXPECT_EQ(layout.TagChunkEnd, layout.TagChunkStart + 12);

  TMemoryStream notAContainer(test::Audio());
  EXPECT_FALSE(ReadID3ChunkLayout(notAContainer, layout));
  TMemoryStream avi("RIFF" + Size32(4, false) + "AVI ");
  // A RIFF file whose form type is not WAVE is not a tag container.
  EXPECT_FALSE(ReadID3ChunkLayout(avi, layout));
}

TEST_F(ID3Chunks, TheFirstWholeInfoListOfAWaveIsFound) {
  // The INFO list body is 14 bytes, even, so the chunk takes no pad byte.
  const std::string info = Chunk("LIST", "INFOINAM\x02\0\0\0T\0"s);
  const std::string data = Chunk("data", Samples(10));
  struct Case {
    const char* name;
    std::string file;
    int64_t start;  // -1: none found
  };
  // Offset of the first chunk after the RIFF header and fmt chunk.
  const int64_t afterFormat = 12 + static_cast<int64_t>(kFmt.size());
  const Case cases[] = {
      {"before the data", Riff(kFmt + info + data), afterFormat},
      {"behind a tag chunk", Riff(kFmt + Chunk("id3 ", "xyz") + data + info),
       afterFormat + 12 + static_cast<int64_t>(data.size())},
      {"the first of two", Riff(kFmt + info + Chunk("LIST", "INFOIART\x02\0\0\0A\0"s) + data), afterFormat},
      {"a list of another type", Riff(kFmt + Chunk("LIST", "adtlxxxx") + data), -1},
      {"behind the container's end", Riff(kFmt + data) + info, -1},
      {"claiming more than the file holds", Riff(kFmt + "LIST" + Size32(100, false) + "INFO" + data), -1},
      {"in an AIFF file", Aiff(Chunk("COMM", std::string(18, '\1'), true) + Chunk("LIST", "INFOxxxx", true)), -1},
  };
  for (const Case& c : cases) {
    TMemoryStream stream(c.file);
    TID3ChunkLayout layout;
    ASSERT_TRUE(ReadID3ChunkLayout(stream, layout)) << c.name;
    // A list is found only if it is a LIST of type INFO, inside the container, fully within the
    // file, and in a WAVE file.
    EXPECT_EQ(layout.InfoListFound, c.start >= 0) << c.name;
    if (c.start < 0) continue;
    EXPECT_EQ(layout.InfoListStart, c.start) << c.name;
    EXPECT_EQ(layout.InfoListEnd, c.start + static_cast<int64_t>(info.size())) << c.name;
    // InfoListSize is the list's size field, excluding its 8-byte header.
    EXPECT_EQ(layout.InfoListSize, info.size() - 8) << c.name;
  }
}

// The tag chunk and the INFO list of one file change in one edit, wherever they lie.
TEST_F(ID3Chunks, TagChunkAndInfoListArePlannedTogether) {
  const std::string oldInfo = Chunk("LIST", "INFOISFT\x0e\0\0\0Lavf59.27.100\0"s);
  const std::string data = Chunk("data", Samples(1001));
  const std::string newTag = "ID3-new-tag";
  const std::string newInfo = "INFOINAM\x06\0\0\0Title\0";
  struct Case {
    const char* name;
    std::string file;
    // std::nullopt leaves the tag chunk alone; a value replaces or adds it.
    std::optional<std::string_view> tag;
    std::vector<std::string> chunks;  // the IDs after the edit
  };
  const Case cases[] = {
      {"a new tag behind the data", Riff(kFmt + oldInfo + data), newTag, {"fmt ", "LIST", "data", "id3 "}},
      {"a tag before the list", Riff(kFmt + Chunk("id3 ", "old") + oldInfo + data), newTag,
       {"fmt ", "id3 ", "LIST", "data"}},
      {"the list alone", Riff(kFmt + oldInfo + data + Chunk("id3 ", "old")), std::nullopt,
       {"fmt ", "LIST", "data", "id3 "}},
      // The new tag chunk goes behind the list's pad byte, which the new list brings.
      {"a new tag behind an odd list", Riff(kFmt + data + Chunk("LIST", "INFOISFT\x05\0\0\0Lavf\0"s)), newTag,
       {"fmt ", "data", "LIST", "id3 "}},
      {"a new tag behind an odd list without its pad", Riff(kFmt + data + "LIST" + Size32(17, false) + "INFOISFT\x05\0\0\0Lavf\0"s),
       newTag, {"fmt ", "data", "LIST", "id3 "}},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.WriteFile("a.wav", c.file);
    TMemoryStream stream(c.file);
    TID3ChunkLayout layout;
    ASSERT_TRUE(ReadID3ChunkLayout(stream, layout)) << c.name;
    TID3ChunkEdit edit;
    // One plan covers both changes, so offsets computed for one chunk already allow for the size
    // change of the other.
    ASSERT_EQ(PlanID3ChunkAndInfoList(layout, stream.Size(), c.tag, newInfo, edit), id3OK) << c.name;
    ASSERT_TRUE(ReplaceFileRegions(path, edit.Regions()).Ok()) << c.name;

    const std::string file = Read(path);
    const TParsedFile parsed = Parse(file, false);
    EXPECT_EQ(IDs(parsed), c.chunks) << c.name;
    EXPECT_EQ(parsed.ContainerSize, file.size() - 8) << c.name;
    // Nothing is left outside the container after the edit.
    EXPECT_TRUE(parsed.Trailing.empty()) << c.name;
    const std::map<std::string, std::string> expected = {
        {"fmt ", kFmt}, {"LIST", Chunk("LIST", newInfo)}, {"data", data}, {"id3 ", Chunk("id3 ", c.tag ? newTag : "old")}};
    for (const TParsedChunk& chunk : parsed.Chunks) EXPECT_EQ(chunk.Bytes, expected.at(chunk.ID)) << c.name;
  }
}

TEST_F(ID3Chunks, AnRF64InfoListKeepsTheSizesInDs64Right) {
  const std::string samples = Samples(2000);
  const std::string data = "data" + Size32(0xFFFFFFFF, false) + samples;
  const std::string file = RF64(kFmt + Chunk("LIST", "INFOIART\x02\0\0\0A\0"s) + data, samples.size());
  const std::string path = dir_.WriteFile("a.wav", file);
  TMemoryStream stream(file);
  TID3ChunkLayout layout;
  ASSERT_TRUE(ReadID3ChunkLayout(stream, layout));
  TID3ChunkEdit edit;
  // A longer INFO list before the data chunk, so the data chunk moves and the file grows.
  const std::string newInfo = "INFOIART\x08\0\0\0Artist\0\0";
  ASSERT_EQ(PlanID3ChunkAndInfoList(layout, stream.Size(), std::nullopt, newInfo, edit), id3OK);
  ASSERT_TRUE(ReplaceFileRegions(path, edit.Regions()).Ok());

  const std::string written = Read(path);
  EXPECT_EQ(bytes::U32LE(written.data() + 4), 0xFFFFFFFFu);
  // The 64-bit RIFF size in ds64 tracks the new length while the 32-bit field stays 0xFFFFFFFF.
  EXPECT_EQ(bytes::U64LE(written.data() + 20), written.size() - 8);
  EXPECT_EQ(written.substr(written.size() - data.size()), data);
}

TEST_F(ID3Chunks, AnInfoListIsPlannedOnlyWhereTheLayoutFoundOne) {
  TMemoryStream stream(Riff(kFmt + Chunk("data", Samples(10))));
  TID3ChunkLayout layout;
  ASSERT_TRUE(ReadID3ChunkLayout(stream, layout));
  TID3ChunkEdit edit;
  // Without an INFO list in the layout, planning one fails rather than creating one.
  EXPECT_EQ(PlanID3ChunkAndInfoList(layout, stream.Size(), std::nullopt, "INFO", edit), id3OtherError);
}

}  // namespace
}  // namespace bd

#include "formats/ID3Chunks.h"

#include "ID3v2TestSupport.h"
#include "TestSupport.h"
#include "formats/ID3v2Library.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::Aiff;
using test::Chunk;
using test::Riff;
using test::Size32;

std::string Samples(size_t size) { return test::Audio(size); }

const std::string kFmt = Chunk("fmt ", std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16));

struct TParsedChunk {
  std::string ID;
  std::string Bytes;  // header, data and pad byte as in the file
};

// The chunks of a container file, and what follows the container.
struct TParsedFile {
  uint64_t ContainerSize = 0;
  std::vector<TParsedChunk> Chunks;
  std::string Trailing;
};

TParsedFile Parse(const std::string& file, bool bigEndian, size_t firstChunk = 12) {
  TParsedFile parsed;
  parsed.ContainerSize = bigEndian ? bytes::U32BE(file.data() + 4) : bytes::U32LE(file.data() + 4);
  const size_t end = std::min<size_t>(file.size(), 8 + parsed.ContainerSize);
  size_t at = firstChunk;
  while (at + 8 <= end) {
    const uint32_t size = bigEndian ? bytes::U32BE(file.data() + at + 4) : bytes::U32LE(file.data() + at + 4);
    const size_t length = std::min<size_t>(8 + size + size % 2, file.size() - at);
    parsed.Chunks.push_back({file.substr(at, 4), file.substr(at, length)});
    at += length;
  }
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
  int SaveTitle(const std::string& path, const std::string& title) {
    TID3v2Tag tag;
    tag.LoadFromFile(path);
    tag.SetUnicodeText("TIT2", title);
    return tag.SaveToFile(path);
  }
  std::string LoadTitle(const std::string& path) {
    TID3v2Tag tag;
    return tag.LoadFromFile(path) == id3OK ? tag.GetUnicodeText("TIT2") : "<no tag>";
  }
  std::string Read(const std::string& path) { return test::ReadWholeFile(path); }
  test::TTempDir dir_;
};

TEST_F(ID3Chunks, AWavWithoutTagGetsAChunkAtTheEndOfItsList) {
  const std::string data = Chunk("data", Samples(1001));
  const std::string list = Chunk("LIST", std::string("INFOISFT\x05\0\0\0Lavf\0", 17));
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + data + list) + "TRAILING");
  ASSERT_EQ(SaveTitle(path, "Заголовок"), id3OK);

  const std::string file = Read(path);
  const TParsedFile parsed = Parse(file, false);
  ASSERT_EQ(IDs(parsed), (std::vector<std::string>{"fmt ", "data", "LIST", "id3 "}));
  EXPECT_EQ(parsed.Chunks[0].Bytes, kFmt);
  EXPECT_EQ(parsed.Chunks[1].Bytes, data);
  EXPECT_EQ(parsed.Chunks[2].Bytes, list);
  EXPECT_EQ(parsed.Trailing, "TRAILING");
  EXPECT_EQ(parsed.ContainerSize, file.size() - 8 - 8);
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
  EXPECT_EQ(chunk % 2, 0u);
  EXPECT_EQ(file[chunk - 1], '\0');
  EXPECT_EQ(file.substr(chunk - 1 - ssnd.size(), ssnd.size()), ssnd);
  EXPECT_EQ(bytes::U32BE(file.data() + 4), file.size() - 8);
  EXPECT_EQ(bytes::U32BE(file.data() + chunk + 4) % 2, 0u);
  EXPECT_EQ(LoadTitle(path), "Title");
}

TEST_F(ID3Chunks, ATagThatGrowsMovesOnlyTheChunksAfterIt) {
  const std::string data = Chunk("data", Samples(3000));
  const std::string oldTag = test::Tag(3, test::Frame23("TIT2", "\x03Old"));
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + Chunk("id3 ", oldTag) + data));
  ASSERT_EQ(SaveTitle(path, "A much longer title than before"), id3OK);

  const std::string file = Read(path);
  const TParsedFile parsed = Parse(file, false);
  ASSERT_EQ(IDs(parsed), (std::vector<std::string>{"fmt ", "id3 ", "data"}));
  EXPECT_EQ(parsed.Chunks[0].Bytes, kFmt);
  EXPECT_EQ(parsed.Chunks[2].Bytes, data);
  EXPECT_EQ(parsed.ContainerSize, file.size() - 8);
  EXPECT_GE(parsed.Chunks[1].Bytes.size(), 8u + 4096);
  EXPECT_EQ(LoadTitle(path), "A much longer title than before");
}

TEST_F(ID3Chunks, ATagThatFitsIsWrittenInsideItsChunk) {
  const std::string data = Chunk("data", Samples(3000));
  const std::string oldTag = test::Tag(4, test::Frame24("TIT2", "\x03Old title") + std::string(101, '\0'));
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + Chunk("id3 ", oldTag) + data));
  const std::string before = Read(path);
  ASSERT_EQ(SaveTitle(path, "New"), id3OK);

  const std::string file = Read(path);
  ASSERT_EQ(file.size(), before.size());
  const size_t tagStart = 12 + kFmt.size() + 8;
  EXPECT_EQ(file.substr(0, tagStart), before.substr(0, tagStart));
  EXPECT_EQ(file.substr(tagStart + oldTag.size()), before.substr(tagStart + oldTag.size()));
  EXPECT_EQ(LoadTitle(path), "New");
}

TEST_F(ID3Chunks, AChunkWithoutATagIsReused) {
  // As some writers leave it: an empty "ID3 " chunk.
  const std::string data = Chunk("data", Samples(100));
  const std::string path = dir_.WriteFile("a.wav", Riff(kFmt + data + Chunk("ID3 ", "")));
  EXPECT_EQ(LoadTitle(path), "<no tag>");
  ASSERT_EQ(SaveTitle(path, "Title"), id3OK);
  const TParsedFile parsed = Parse(Read(path), false);
  EXPECT_EQ(IDs(parsed), (std::vector<std::string>{"fmt ", "data", "ID3 "}));
  EXPECT_EQ(LoadTitle(path), "Title");
  ASSERT_EQ(SaveTitle(path, "Again"), id3OK);
  EXPECT_EQ(IDs(Parse(Read(path), false)), (std::vector<std::string>{"fmt ", "data", "ID3 "}));
}

TEST_F(ID3Chunks, OddChunksAreFoundWithOrWithoutTheirPadByte) {
  const std::string tag = test::Tag(3, test::Frame23("TIT2", "\x03T"));
  const std::string oddData = "data" + Size32(5, false) + "12345";
  for (const std::string& beforeTag : {Chunk("data", "12345"), oddData}) {
    const std::string path = dir_.WriteFile("odd.wav", Riff(kFmt + beforeTag + Chunk("id3 ", tag)));
    EXPECT_EQ(LoadTitle(path), "T");
  }
}

std::string RF64(const std::string& chunksAfterDs64, uint64_t dataSize) {
  std::string ds64;
  bytes::AppendU64LE(ds64, 4 + 8 + 28 + chunksAfterDs64.size());  // RIFF size
  bytes::AppendU64LE(ds64, dataSize);
  bytes::AppendU64LE(ds64, dataSize / 4);
  bytes::AppendU32LE(ds64, 0);
  return "RF64" + Size32(0xFFFFFFFF, false) + "WAVE" + Chunk("ds64", ds64) + chunksAfterDs64;
}

TEST_F(ID3Chunks, RF64KeepsItsSizesInDs64) {
  const std::string samples = Samples(2000);
  const std::string data = "data" + Size32(0xFFFFFFFF, false) + samples;
  const std::string path = dir_.WriteFile("a.wav", RF64(kFmt + data, samples.size()));
  ASSERT_EQ(SaveTitle(path, "Title"), id3OK);

  const std::string file = Read(path);
  EXPECT_EQ(bytes::U32LE(file.data() + 4), 0xFFFFFFFFu);
  EXPECT_EQ(bytes::U64LE(file.data() + 20), file.size() - 8);  // the RIFF size in ds64
  EXPECT_EQ(bytes::U64LE(file.data() + 28), samples.size());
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
  const std::string huge = "RIFF" + Size32(0xFFFFFF00, false) + "WAVE" + kFmt + Chunk("data", Samples(100));
  const Case cases[] = {
      {"RF64 of another form", "RF64" + Size32(0xFFFFFFFF, false) + "AVI " + kFmt, id3RF64NotWave},
      {"the RIFF size would pass 32 bits", huge, id3ContainerTooLarge},
      {"the data chunk runs past the end", Riff(kFmt + "data" + Size32(100000, false) + Samples(100)), id3FileError},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.WriteFile("bad.wav", c.file);
    EXPECT_EQ(SaveTitle(path, "Title"), c.result) << c.name;
    EXPECT_EQ(Read(path), c.file) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << c.name;
  }
}

TEST_F(ID3Chunks, LayoutOfAContainer) {
  TMemoryStream stream(Riff(kFmt + Chunk("id3 ", "xyz") + Chunk("data", "ab")));
  TID3ChunkLayout layout;
  ASSERT_TRUE(ReadID3ChunkLayout(stream, layout));
  EXPECT_EQ(layout.Container, TID3Container::RiffWave);
  EXPECT_TRUE(layout.TagChunkFound);
  EXPECT_EQ(layout.TagChunkStart, static_cast<int64_t>(12 + kFmt.size()));
  EXPECT_EQ(layout.TagChunkSize, 3u);
  EXPECT_EQ(layout.TagChunkEnd, layout.TagChunkStart + 12);

  TMemoryStream notAContainer(test::Audio());
  EXPECT_FALSE(ReadID3ChunkLayout(notAContainer, layout));
  TMemoryStream avi("RIFF" + Size32(4, false) + "AVI ");
  EXPECT_FALSE(ReadID3ChunkLayout(avi, layout));
}

}  // namespace
}  // namespace bd

// The ID3v2 engine on the real files of the shared corpus: every file loads, tags read as
// mutagen reads them, truncated copies load, and saves keep every byte outside the tag.

#include "formats/ID3v2Library.h"

#include "TestSupport.h"
#include "base/Text.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using nlohmann::json;

const json& Expected() {
  static const json expected = json::parse(std::ifstream(test::CorpusDir() / "EXPECTED.json"));
  return expected;
}

std::string CorpusPath(const std::string& name) { return (test::CorpusDir() / name).string(); }

bool HasID3Chunk(const json& sniff) {
  if (!sniff.contains("chunks")) return false;
  const auto& chunks = sniff["chunks"];
  return std::any_of(chunks.begin(), chunks.end(), [](const json& id) { return text::Lower(id.get<std::string>()) == "id3 "; });
}

// An ID3v2 header at the start of the file, or an ID3 chunk in its container.
bool IsTagPlace(const json& sniff) { return sniff.is_object() && (sniff.contains("id3v2") || HasID3Chunk(sniff)); }

std::vector<std::string> FilesWithID3() {
  std::vector<std::string> files;
  for (const auto& [name, entry] : Expected().items())
    if (IsTagPlace(entry["sniff"])) files.push_back(name);
  return files;
}

class TCodePageScope {
 public:
  explicit TCodePageScope(std::string_view codePage) : saved_(text::CodePage()) { text::SetCodePage(codePage); }
  ~TCodePageScope() { text::SetCodePage(saved_); }

 private:
  std::string saved_;
};

std::string Joined(const json& values) {
  std::string joined;
  for (const auto& value : values) joined += (joined.empty() ? "" : "\r\n") + value.get<std::string>();
  return joined;
}

// EXPECTED.json cuts long values and marks the cut with "…".
bool MatchesExpectation(const std::string& value, const std::string& expected) {
  const std::string_view ellipsis = "…";
  if (!expected.ends_with(ellipsis)) return value == expected;
  return value.starts_with(std::string_view(expected).substr(0, expected.size() - ellipsis.size()));
}

// A frame that runs past the end of its tag ends the frames; mutagen takes what is there.
const std::set<std::string> kBrokenFrames = {"tinytag/id3_broken_frame_size.mp3"};

TEST(ID3v2Corpus, EveryFileLoadsAndTagsReadAsMutagenReadsThem) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  TCodePageScope latin1("iso-8859-1");  // mutagen reads 8-bit text as Latin-1
  int compared = 0;
  for (const auto& [name, entry] : Expected().items()) {
    TID3v2Tag tag;
    const int result = tag.LoadFromFile(CorpusPath(name));
    const json& mutagen = entry["mutagen"];
    if (!IsTagPlace(entry["sniff"])) continue;  // such as DSDIFF, which we do not read
    if (!mutagen.is_object() || !mutagen.value("tag_type", json()).is_string() ||
        !mutagen["tag_type"].get<std::string>().starts_with("ID3v2"))
      continue;
    ++compared;
    ASSERT_EQ(result, id3OK) << name;
    const json& tags = mutagen["tags"];
    const std::string tagBytes = test::ReadWholeFile(test::CorpusDir() / name).substr(0, tag.Size);
    for (const auto& [field, frameID] : {std::pair{"title", "TIT2"}, {"artist", "TPE1"}, {"album", "TALB"}}) {
      // mutagen also fills in frames from an ID3v1 tag, and merges frames that repeat.
      if (!tags.contains(field) || tagBytes.find(frameID) == std::string::npos || kBrokenFrames.contains(name))
        continue;
      const std::string expected =
          tag.FrameTypeCount(frameID) > 1 ? tags[field][0].get<std::string>() : Joined(tags[field]);
      EXPECT_TRUE(MatchesExpectation(tag.GetUnicodeText(frameID), expected))
          << name << " " << frameID << ": " << tag.GetUnicodeText(frameID) << " / " << expected;
    }
  }
  EXPECT_GT(compared, 100);
}

// Offsets inside the tag (header, frame headers, frame data, the end) of a file.
std::set<int64_t> CutPoints(const std::string& path, int64_t fileSize) {
  int64_t start = 0, end = 0;
  TID3ChunkLayout layout;
  auto file = TFileStream::Open(path, TOpenMode::Read);
  if (file && ReadID3ChunkLayout(*file, layout) && layout.TagChunkFound) {
    start = layout.TagDataStart();
    end = layout.TagChunkEnd;
  } else if (file) {
    uint8_t header[10] = {};
    file->Seek(0);
    file->ReadExact(header, sizeof header);
    end = id3v2::DecodeSyncsafe(header + 6) + 10;
  }
  std::set<int64_t> cuts;
  for (const int64_t offset : {3, 4, 6, 9, 10, 11, 14, 17, 20, 21, 30})
    cuts.insert(start + offset);
  for (const int64_t fromEnd : {int64_t{1}, int64_t{7}, (end - start) / 2}) cuts.insert(end - fromEnd);
  std::erase_if(cuts, [&](int64_t cut) { return cut <= 0 || cut >= fileSize; });
  return cuts;
}

TEST(ID3v2Corpus, TruncatedCopiesLoad) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TTempDir dir;
  int copies = 0;
  for (const std::string& name : FilesWithID3()) {
    const std::string bytes = test::ReadWholeFile(test::CorpusDir() / name);
    for (const int64_t cut : CutPoints(CorpusPath(name), static_cast<int64_t>(bytes.size()))) {
      const std::string path = dir.WriteFile("cut", bytes.substr(0, static_cast<size_t>(cut)));
      TID3v2Tag tag;
      const int result = tag.LoadFromFile(path);
      EXPECT_TRUE(result == id3OK || result == id3NoTag || result == id3UnsupportedVersion || result == id3OtherError)
          << name << " cut at " << cut << ": " << result;
      for (int i = 0; i < tag.FrameCount(); ++i) tag.GetUnicodeText(i);
      ++copies;
    }
  }
  EXPECT_GT(copies, 1000);
}

// The file split at its tag: what comes before it (RIFF and AIFF headers and chunks)
// and what comes after it.
struct TAroundTag {
  std::string Before;
  std::string After;
};

TAroundTag AroundTag(const std::string& path) {
  const std::string bytes = test::ReadWholeFile(path);
  auto file = TFileStream::Open(path, TOpenMode::Read);
  TID3ChunkLayout layout;
  if (file && ReadID3ChunkLayout(*file, layout)) {
    const int64_t start = layout.TagChunkFound ? layout.TagChunkStart : layout.ChunkListEnd;
    const int64_t end = layout.TagChunkFound ? layout.TagChunkEnd : layout.ChunkListEnd;
    std::string before = bytes.substr(0, static_cast<size_t>(start));
    before.replace(4, 4, "size");  // the container's size changes with the chunk
    if (layout.SizeIs64Bit) before.replace(static_cast<size_t>(layout.SizeFieldPosition), 8, "ds64size");
    if (start % 2 && !layout.TagChunkFound) before += '\0';  // the pad byte a new chunk gets
    return {before, bytes.substr(static_cast<size_t>(std::min<int64_t>(end, static_cast<int64_t>(bytes.size()))))};
  }
  int64_t tagSize = 0;
  uint8_t header[10] = {};
  if (file && file->Seek(0) && file->ReadExact(header, 10) && std::string_view(reinterpret_cast<char*>(header), 3) == "ID3")
    tagSize = id3v2::DecodeSyncsafe(header + 6) + 10 + (header[3] == 4 && (header[5] & 0x10) ? 10 : 0);
  return {"", bytes.substr(static_cast<size_t>(std::min<int64_t>(tagSize, static_cast<int64_t>(bytes.size()))))};
}

void ExpectSameOutsideTheTag(const TAroundTag& before, const std::string& path, const std::string& what) {
  const TAroundTag after = AroundTag(path);
  EXPECT_EQ(after.Before.size(), before.Before.size()) << what;
  EXPECT_TRUE(after.Before == before.Before) << what;
  EXPECT_EQ(after.After.size(), before.After.size()) << what;
  EXPECT_TRUE(after.After == before.After) << what;
}

TEST(ID3v2Corpus, SavesKeepEveryByteOutsideTheTag) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TTempDir dir;
  int saved = 0;
  for (const std::string& name : FilesWithID3()) {
    const std::string original = test::ReadWholeFile(test::CorpusDir() / name);
    const std::string path = dir.WriteFile("copy", original);
    const TAroundTag around = AroundTag(path);

    TID3v2Tag tag;
    tag.LoadFromFile(path);
    tag.SetUnicodeText("TIT2", "Т");
    int result = tag.SaveToFile(path);
    if (result != id3OK) {  // refused, and then nothing may have changed
      EXPECT_TRUE(test::ReadWholeFile(path) == original) << name << ": " << result;
      continue;
    }
    ExpectSameOutsideTheTag(around, path, name + " (small change)");
    ASSERT_EQ(tag.LoadFromFile(path), id3OK) << name;
    EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Т") << name;

    // Too large for the old space: the file is rewritten.
    tag.SetUnicodeTXXXByDescription("Large", std::string(20000, 'x'));
    ASSERT_EQ(tag.SaveToFile(path), id3OK) << name;
    ExpectSameOutsideTheTag(around, path, name + " (rewrite)");
    ASSERT_EQ(tag.LoadFromFile(path), id3OK) << name;
    EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Т") << name;
    ++saved;
  }
  EXPECT_GT(saved, 100);
}

}  // namespace
}  // namespace bd

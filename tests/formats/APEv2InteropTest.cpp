// APEv2 tags of Monkey's Audio files against independent tools: mutagen reads the items
// and the cover we write, we read what mutagen writes, and ffmpeg decodes the same audio
// after our saves. No encoder for the format is packaged, so the audio is a real file
// of the corpus, copied.

#include "formats/APEv2Library.h"
#include "formats/Monkey.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using nlohmann::json;
using test::TTempDir;

// Debian's Python, where python3-mutagen lives.
constexpr const char* kPython = "/usr/bin/python3";

// A failing tool fails the current test with its stderr, but its stdout is still returned so the
// test can go on.
std::string RunTool(const std::vector<std::string>& argv) {
  const test::TCommandResult run = test::RunProgram(argv);
  EXPECT_EQ(run.ExitCode, 0) << argv[0] << ": " << run.Err;
  return run.Out;
}

bool MutagenInstalled() { return test::RunProgram({kPython, "-c", "import mutagen"}).ExitCode == 0; }

// A missing corpus or ffmpeg skips; missing mutagen fails only when the corpus is required, and
// skips otherwise.
#define REQUIRE_INTEROP_TOOLS_OR_SKIP()                                                           \
  do {                                                                                            \
    BD_REQUIRE_CORPUS_OR_SKIP();                                                                  \
    BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");                                                            \
    if (!MutagenInstalled()) {                                                                    \
      if (::bd::test::CorpusRequired()) FAIL() << "python3-mutagen required but not installed";   \
      GTEST_SKIP() << "python3-mutagen not installed";                                            \
    }                                                                                             \
  } while (0)

// Hashes only the decoded audio stream, so equal sums before and after a save mean the tag writer
// left the audio intact.
std::string AudioMD5(const std::string& path) {
  return RunTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"});
}

// The corpus file with real audio and an ID3v1 tag behind its APEv2 tag.
std::string CopyOfTaggedApe(const TTempDir& dir) {
  // Works on a copy so the corpus file itself is never modified.
  return dir.WriteFile("song.ape", test::ReadWholeFile(test::CorpusDir() / "taglib/mac-399-tagged.ape"));
}

// Every item as mutagen sees it: its kind and its values (text split at zero bytes) or
// its bytes in hexadecimal.
json MutagenItems(const std::string& path) {
  // The sample count is mutagen's length times sample rate, rounded, which checks that the audio
  // header is still read correctly.
  const char* script = R"py(
import json, sys
from mutagen.apev2 import APEv2, TEXT, BINARY, EXTERNAL
from mutagen.monkeysaudio import MonkeysAudio
info = MonkeysAudio(sys.argv[1]).info
items = {}
for key, value in APEv2(sys.argv[1]).items():
    if value.kind == BINARY:
        items[key] = {"kind": "binary", "hex": bytes(value).hex()}
    elif value.kind == TEXT:
        items[key] = {"kind": "text", "values": list(value)}
    else:
        items[key] = {"kind": "link", "values": [value.value]}
print(json.dumps({"items": items, "samples": round(info.length * info.sample_rate)}))
)py";
  // When the script fails, RunTool returns empty output and json::parse throws.
  return json::parse(RunTool({kPython, "-c", script, path}));
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // High nibble then low, in lowercase, to match Python's bytes.hex(): a byte 0xa5 gives "a5".
  for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
  return hex;
}

TEST(APEv2Interop, MutagenReadsTheSongAndTheCoverWeWrite) {
  REQUIRE_INTEROP_TOOLS_OR_SKIP();
  TTempDir dir;
  const std::string path = CopyOfTaggedApe(dir);
  const std::string audio = AudioMD5(path);
  ASSERT_FALSE(audio.empty());

  TSong song;
  ASSERT_TRUE(ReadSong(path, song));
  song.Title = "Звезда по имени Солнце";
  song.Artist = "Кино";
  song.Album.clear();
  song.Track = "3/12";
  song.Band = "Кино и друзья";
  // The CRLF and the non-ASCII text must survive the round trip unchanged.
  song.Lyrics = "Белый снег, серый лёд,\r\nНа растрескавшейся земле.";
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
  const std::string jpeg = test::ReadWholeFile(test::CorpusDir() / "mutagen/image.jpg");
  // The cover is loaded into the shared CoverImage(), which SetCover(path) then writes.
  ASSERT_TRUE(CoverImage().LoadFromBytes(jpeg));
  ASSERT_TRUE(SetCover(path)) << LastWriteError();

  const json mutagen = MutagenItems(path);
  const json& items = mutagen["items"];
  EXPECT_EQ(items["Title"]["values"], json::array({song.Title}));
  EXPECT_EQ(items["Artist"]["values"], json::array({song.Artist}));
  EXPECT_EQ(items["Track"]["values"], json::array({"3/12"}));
  EXPECT_EQ(items["Band"]["values"], json::array({song.Band}));
  EXPECT_EQ(items["Lyrics"]["values"], json::array({song.Lyrics}));
  EXPECT_FALSE(items.contains("Album"));
  EXPECT_EQ(items["Cover Art (front)"]["kind"], "binary");
  // The zero byte ends an empty description ahead of the picture bytes; mutagen's item below has
  // "front.jpg" in that place.
  EXPECT_EQ(items["Cover Art (front)"]["hex"], "00" + Hex(jpeg));
  EXPECT_EQ(mutagen["samples"], 156556);
  EXPECT_EQ(AudioMD5(path), audio);
  const std::string original = test::ReadWholeFile(test::CorpusDir() / "taglib/mac-399-tagged.ape");
  // ID3v1 is the last 128 bytes; saving the APEv2 tag must keep it at the end of the file.
  EXPECT_TRUE(test::ReadWholeFile(path).ends_with(original.substr(original.size() - 128))) << "the ID3v1 tag stays";
}

TEST(APEv2Interop, WeReadTheItemsMutagenWrites) {
  REQUIRE_INTEROP_TOOLS_OR_SKIP();
  TTempDir dir;
  const std::string path = CopyOfTaggedApe(dir);
  const std::string audio = AudioMD5(path);
  const std::string jpeg = test::ReadWholeFile(test::CorpusDir() / "mutagen/image.jpg");
  const std::string jpegPath = dir.WriteFile("cover.jpg", jpeg);
  const char* script = R"py(
import sys
from mutagen.apev2 import APEv2, APEValue, BINARY, EXTERNAL
tag = APEv2(sys.argv[1])
tag.clear()
tag["Title"] = "Группа крови"
tag["Artist"] = ["Кино", "Виктор Цой"]
tag["Year"] = "1988"
tag["Related"] = APEValue("https://example.org/кино", EXTERNAL)
tag["Cover Art (Front)"] = APEValue(b"front.jpg\x00" + open(sys.argv[2], "rb").read(), BINARY)
tag.save()
)py";
  // Mutagen replaces the whole tag: clear() drops the corpus items first.
  RunTool({kPython, "-c", script, path, jpegPath});

  TAPEv2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), apeOK);
  // Mutagen wrote "Title", so this lookup and the lowercase cover lookup below show that item
  // names match regardless of case.
  EXPECT_EQ(tag.ReadFrameByNameAsText("TITLE"), "Группа крови");
  // Mutagen's two artist values come back as one text joined by a zero byte.
  EXPECT_EQ(tag.ReadFrameByNameAsText("Artist"), std::string("Кино") + '\0' + "Виктор Цой");
  const int link = tag.FrameExists("Related");
  ASSERT_GE(link, 0);
  EXPECT_EQ(tag.Frames[link].Format, ffLink);
  // The link item keeps its own format and its text unchanged.
  EXPECT_EQ(tag.Frames[link].Stream, "https://example.org/кино");

  const int cover = tag.FrameExists("cover art (front)");
  ASSERT_GE(cover, 0);
  TMemoryStream picture;
  TAPEv2PictureFormat format = pfUnknown;
  std::string description;
  ASSERT_TRUE(tag.GetPictureFromFrame(cover, picture, format, description));
  EXPECT_EQ(picture.Bytes(), jpeg);
  EXPECT_EQ(format, pfJPEG);
  EXPECT_EQ(description, "front.jpg");

  TSong song;
  ASSERT_TRUE(ReadSong(path, song));
  EXPECT_EQ(song.Title, "Группа крови");
  EXPECT_EQ(song.Year, "1988");
  // The same cover must reach the song-level reader, not only the tag-level call above.
  ASSERT_TRUE(LoadCover(path));
  EXPECT_EQ(CoverImage().Bytes(), jpeg);

  // Our save of mutagen's tag keeps the link item and the audio.
  tag.SetTextFrameText("Title", "Кукушка");
  // Saving a tag written by mutagen must not turn the link into text or merge the artist values.
  ASSERT_EQ(tag.SaveToFile(path), apeOK);
  const json items = MutagenItems(path)["items"];
  EXPECT_EQ(items["Title"]["values"], json::array({"Кукушка"}));
  EXPECT_EQ(items["Artist"]["values"], json::array({"Кино", "Виктор Цой"}));
  EXPECT_EQ(items["Related"]["kind"], "link");
  EXPECT_EQ(items["Related"]["values"], json::array({"https://example.org/кино"}));
  EXPECT_EQ(AudioMD5(path), audio);
}

}  // namespace
}  // namespace bd

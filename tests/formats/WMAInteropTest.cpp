// WMA attributes against independent tools: mutagen reads the texts, pictures and
// synchronised lyrics we write and we read what mutagen writes; ffprobe reads the
// rewritten files without a warning and ffmpeg decodes the same audio from them. The
// files are made by ffmpeg for each run, or copied from the corpus.

#include "formats/WMAFile2.h"

#include "ASFFixtures.h"
#include "base/Bytes.h"
#include "base/Text.h"
#include "ScriptedUI.h"
#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using test::RunProgram;
using test::TTempDir;

// Wrapping the three checks in do/while(0) turns them into a single statement. It can then follow
// an unbraced if and take the caller's semicolon. A test using it needs ffmpeg, ffprobe and
// mutagen all present.
#define REQUIRE_TOOLS_OR_SKIP()        \
  do {                                 \
    BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");  \
    BD_REQUIRE_TOOL_OR_SKIP("ffprobe"); \
    BD_REQUIRE_MUTAGEN_OR_SKIP();       \
  } while (0)

// Every attribute mutagen finds: texts as they are, binary values in hexadecimal.
constexpr const char* kMutagenDump = R"(
import json, sys
from mutagen.asf import ASF
tags = ASF(sys.argv[1]).tags
def plain(value):
    return value.hex() if isinstance(value, bytes) else value
print(json.dumps({key: [plain(v.value) for v in tags[key]] for key in set(tags.keys())}))
)";

// Sets what a second tagging program would: texts, a 32-bit track number and a picture
// too large for the Extended Content Description.
constexpr const char* kMutagenWrite = R"(
import sys
from mutagen.asf import ASF, ASFDWordAttribute, ASFByteArrayAttribute, ASFUnicodeAttribute
f = ASF(sys.argv[1])
f["Title"] = [ASFUnicodeAttribute("Песня")]
f["Author"] = [ASFUnicodeAttribute("Исполнитель")]
f["WM/AlbumTitle"] = [ASFUnicodeAttribute("Альбом")]
f["WM/TrackNumber"] = [ASFDWordAttribute(7)]
f["WM/Genre"] = [ASFUnicodeAttribute("Rock")]
f["WM/Picture"] = [ASFByteArrayAttribute(open(sys.argv[2], "rb").read())]
f.save()
)";

// Runs the dump script under the system Python and parses the JSON it prints: one key per
// attribute name, as mutagen spells it, each holding an array of values. If the script exits
// non-zero, its stderr is recorded as a test failure and an empty object is returned. Later
// lookups then find nothing instead of trying to parse an error text.
nlohmann::json MutagenTags(const std::string& path) {
  const test::TCommandResult result = RunProgram({test::kSystemPython, "-c", kMutagenDump, path});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  return result.ExitCode == 0 ? nlohmann::json::parse(result.Out) : nlohmann::json::object();
}

// Encodes a three-second 440 Hz sine as stereo WMA v2 at 128 kbit/s. The -y flag overwrites an
// earlier file of the same name. A failing ffmpeg is recorded, but the path is still returned, so
// the caller's own read then fails with its file named.
std::string MakeWma(const TTempDir& dir, const std::string& name) {
  const std::string path = dir / name;
  const test::TCommandResult result =
      RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac", "2",
                  "-c:a", "wmav2", "-b:a", "128k", path});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  return path;
}

// What ffprobe complains about while reading the whole file.
std::string ProbeWarnings(const std::string& path) {
  // At "-v warning" ffprobe writes only warnings and errors to stderr, and -show_packets makes it
  // walk every packet rather than stop after the header. An empty result therefore means a clean
  // read of the whole file. A non-zero exit adds a prefix, so a failure never compares equal to
  // "".
  const test::TCommandResult result =
      RunProgram({"ffprobe", "-v", "warning", "-show_packets", "-of", "json", path});
  return (result.ExitCode == 0 ? "" : "exit " + std::to_string(result.ExitCode) + ": ") + result.Err;
}

// A noisy picture: too large for the Extended Content Description.
constexpr const char* kLargeJpeg = "nullsrc=s=400x400,geq=random(1)*255:128:128";
// A single-colour 8x8 image gives a tiny picture, the counterpart of the noisy one that the tests
// assert to exceed 65535 bytes.
constexpr const char* kSmallPicture = "color=c=blue:s=8x8";

// Pictures that ffprobe decodes, as real covers are.
std::string MakePicture(const TTempDir& dir, const std::string& name, const char* source) {
  // ffmpeg picks the image format from the file name's extension. -frames:v 1 writes one image,
  // and -q:v 1 asks for the finest quantiser, which keeps the noise picture large. The bytes are
  // returned, not the path.
  const std::string path = dir / name;
  const test::TCommandResult result = RunProgram(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1", "-q:v", "1", path});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  return test::ReadWholeFile(path);
}

// True when every value is a string that trims to nothing. An empty array also counts as blank,
// since all_of over no elements is true. Any number, or the hex of a binary value, makes it false.
bool IsBlank(const nlohmann::json& values) {
  return std::all_of(values.begin(), values.end(), [](const nlohmann::json& value) {
    return value.is_string() && text::Trim(value.get<std::string>()).empty();
  });
}

// Lines of `after` not in `before`, the addresses of ffmpeg's objects left out.
std::string NewWarnings(const std::string& after, const std::string& before) {
  // ffmpeg names its objects by address, and the address differs from run to run. Removing " @
  // 0x…" lets the same warning, printed before and after a save, compare equal.
  static const std::regex kAddress(" @ 0x[0-9a-f]+");
  const std::string known = std::regex_replace(before, kAddress, "");
  std::string added;
  // A line counts as new unless it occurs somewhere in the earlier output. Matching is by
  // substring, so an empty line, or a line contained in an old one, is always treated as known.
  for (const std::string& line : text::Split(std::regex_replace(after, kAddress, ""), '\n'))
    if (known.find(line) == std::string::npos) added += line + "\n";
  return added;
}

// Builds the full WM/Lyrics_Synchronised value that mutagen should report. It is two fixed leading
// bytes, the descriptor as ASF text, the lyric data's length as a 32-bit little-endian number,
// then the data from SyncLyricsFromText. A refused text is recorded as a failure.
std::string SyncLyricsRecord(const std::string& descriptor, const std::string& text) {
  std::string lyrics;
  EXPECT_TRUE(SyncLyricsFromText(text, lyrics));
  std::string record("\x02\x01", 2);
  record += test::AsfText(descriptor);
  bytes::AppendU32LE(record, static_cast<uint32_t>(lyrics.size()));
  return record + lyrics;
}

TEST(WMAInterop, MutagenAndFfprobeReadWhatWeWrite) {
  REQUIRE_TOOLS_OR_SKIP();
  test::TScriptedInterface ui;
  TTempDir dir;
  const std::string path = MakeWma(dir, "tone.wma");
  // The decoded audio's MD5 is taken before any edit; after all the saves it must be unchanged,
  // showing only the header was rewritten.
  const std::string md5 = test::DecodedAudioMD5(path);
  ASSERT_FALSE(md5.empty());

  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  wma.SetTitle("Песня");
  wma.SetArtist("Исполнитель");
  wma.SetAlbum("Альбом");
  wma.SetTrack("3/12");
  wma.SetYear("2024");
  wma.SetGenre("Рок");
  wma.SetCopyRight("© Лейбл");
  wma.SetComment("Комментарий");
  wma.SetComposer("Композитор");
  wma.SetEncoder("Кодировщик");
  wma.SetUrl("http://example.org/песня");
  wma.SetLyrics("Строка один\r\nСтрока два");
  ASSERT_TRUE(wma.SaveTag());
  const std::string cover = MakePicture(dir, "cover.jpg", kLargeJpeg);
  // The cover must be over 65535 bytes, so the save has to put it somewhere other than the
  // Extended Content Description.
  ASSERT_GT(cover.size(), 65535u);
  const std::string back = MakePicture(dir, "back.png", kSmallPicture);
  ASSERT_TRUE(wma.SetPicture(3, "image/jpeg", cover, ""));
  ASSERT_TRUE(wma.SetPicture(4, "image/png", back, "обложка"));
  const std::string lyrics = "[00:01:000]Первая строка\r\n[00:05:500]Вторая строка";
  ASSERT_TRUE(wma.SetSyncLyrics("Куплет", lyrics));

  // Read back after the text save and both picture and lyric writes, so mutagen sees the file as
  // all three saves left it.
  const nlohmann::json tags = MutagenTags(path);
  const std::pair<const char*, const char*> texts[] = {
      {"Title", "Песня"},           {"Author", "Исполнитель"},     {"WM/AlbumTitle", "Альбом"},
      {"WM/TrackNumber", "3/12"},   {"WM/Year", "2024"},           {"WM/Genre", "Рок"},
      {"Copyright", "© Лейбл"},     {"Description", "Комментарий"}, {"WM/Composer", "Композитор"},
      {"WM/EncodedBy", "Кодировщик"}, {"WM/AuthorURL", "http://example.org/песня"},
      {"WM/Lyrics", "Строка один\r\nСтрока два"}};
  // Each name must hold exactly one value, equal to the text written. A second copy of a text
  // anywhere mutagen looks would make the array longer and fail this check.
  for (const auto& [name, value] : texts) EXPECT_EQ(tags.value(name, nlohmann::json()), nlohmann::json({value})) << name;
  ASSERT_TRUE(tags.contains("WM/Picture"));
  std::vector<std::string> pictures = tags["WM/Picture"].get<std::vector<std::string>>();
  // mutagen's order for the two pictures is not assumed. Both lists are sorted before they are
  // compared.
  std::sort(pictures.begin(), pictures.end());
  std::vector<std::string> expected = {test::Hex(test::AsfPicture(3, "image/jpeg", "", cover)),
                                       test::Hex(test::AsfPicture(4, "image/png", "обложка", back))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pictures, expected);
  EXPECT_EQ(tags.value("WM/Lyrics_Synchronised", nlohmann::json()),
            nlohmann::json({test::Hex(SyncLyricsRecord("Куплет", lyrics))}));

  // ffprobe must print nothing at all for the rewritten file; the decoded audio must then match
  // the original MD5.
  EXPECT_EQ(ProbeWarnings(path), "");
  EXPECT_EQ(test::DecodedAudioMD5(path), md5);
  EXPECT_TRUE(ui.Messages.empty());
}

TEST(WMAInterop, WeReadWhatMutagenWrites) {
  REQUIRE_TOOLS_OR_SKIP();
  test::TScriptedInterface ui;
  TTempDir dir;
  const std::string path = MakeWma(dir, "tone.wma");
  const std::string cover = MakePicture(dir, "cover.jpg", kLargeJpeg);
  // The file holds the whole WM/Picture structure, built by the same fixture helper. mutagen
  // stores a byte-array attribute exactly as given.
  const std::string value = dir.WriteFile("picture.bin", test::AsfPicture(3, "image/jpeg", "", cover));
  const test::TCommandResult written = RunProgram({test::kSystemPython, "-c", kMutagenWrite, path, value});
  ASSERT_EQ(written.ExitCode, 0) << written.Err;
  // The warnings for mutagen's file are taken before our save; only warnings that appear after it
  // count against us.
  const std::string warnings = ProbeWarnings(path);

  TWMAFile2 wma;
  ASSERT_TRUE(wma.ReadFromFile(path));
  EXPECT_EQ(wma.Title(), "Песня");
  EXPECT_EQ(wma.Artist(), "Исполнитель");
  EXPECT_EQ(wma.Album(), "Альбом");
  // mutagen stored the track as a 32-bit number, and it reads here as the text "7".
  EXPECT_EQ(wma.Track(), "7");
  EXPECT_EQ(wma.Genre(), "Rock");
  EXPECT_EQ(wma.NumPictures(), 1u);
  std::string picture;
  std::string description;
  ASSERT_TRUE(wma.GetPicture(3, "image/jpeg", picture, description));
  EXPECT_EQ(picture, cover);

  // Saved back, the number becomes text and mutagen still finds everything.
  wma.SetGenre("");
  // An empty genre removes the attribute on save, which mutagen then confirms.
  ASSERT_TRUE(wma.SaveTag());
  const nlohmann::json tags = MutagenTags(path);
  // The numeric track number has been rewritten as text, so mutagen now reports the string "7"
  // instead of the number 7.
  EXPECT_EQ(tags.value("WM/TrackNumber", nlohmann::json()), nlohmann::json({"7"}));
  EXPECT_FALSE(tags.contains("WM/Genre"));
  EXPECT_EQ(tags.value("WM/Picture", nlohmann::json()), nlohmann::json({test::Hex(test::AsfPicture(3, "image/jpeg", "", cover))}));
  EXPECT_EQ(NewWarnings(ProbeWarnings(path), warnings), "");
}

// Real files of other writers: every attribute they held is still there for mutagen,
// ffprobe reads them as before, and the decoded audio is the same.
TEST(WMAInterop, CorpusFilesKeepWhatOtherToolsRead) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  REQUIRE_TOOLS_OR_SKIP();
  test::TScriptedInterface ui;
  TTempDir dir;
  const std::string cover = MakePicture(dir, "cover.jpg", kLargeJpeg);
  int saved = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    TWMAFile2 wma;
    // Only files our reader accepts are copied and edited; the rest are passed over without being
    // counted.
    if (entry.path().extension() != ".wma" || !wma.ReadFromFile(entry.path().string())) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string path = dir / (std::to_string(saved++) + ".wma");
    std::filesystem::copy_file(entry.path(), path);
    // Corpus files may be read-only; owner write is added to the copy so the save can rewrite it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    // mutagen's view, ffprobe's warnings and the decoded audio are all captured before the save,
    // for comparison afterwards.
    const nlohmann::json before = MutagenTags(path);
    const std::string warnings = ProbeWarnings(path);
    const std::string md5 = test::DecodedAudioMD5(path);

    ASSERT_TRUE(wma.ReadFromFile(path));
    wma.SetComposer("Композитор");
    ASSERT_TRUE(wma.SaveTag());
    ASSERT_TRUE(wma.SetPicture(3, "image/jpeg", cover, "new"));
    ASSERT_TRUE(wma.SetSyncLyrics("new", "[00:01:000]Первая строка\r\n[00:02:000]Вторая строка"));

    const nlohmann::json after = MutagenTags(path);
    // True when value is among the values mutagen reports for name after the save. A missing name
    // yields an empty array, so the result is false.
    const auto holds = [&](const char* name, const nlohmann::json& value) {
      const nlohmann::json values = after.value(name, nlohmann::json::array());
      return std::find(values.begin(), values.end(), value) != values.end();
    };
    for (const auto& [name, values] : before.items()) {
      // Replaced, or removed by the save as a text that is empty once trimmed.
      if (name == "WM/Composer" || IsBlank(values)) continue;
      // A number read as the track is saved back as text.
      if (name == "WM/TrackNumber" && values[0].is_number()) {
        // mutagen reports a DWORD as a JSON number. After the save it must be a single string of
        // that number in decimal: 7 becomes ["7"].
        EXPECT_EQ(after[name], nlohmann::json({std::to_string(values[0].get<uint64_t>())}));
        continue;
      }
      // New pictures and lyric records were added, so the old values only have to be among the new
      // ones. They need not make up the whole list.
      if (name == "WM/Picture" || name == "WM/Lyrics_Synchronised") {
        for (const auto& value : values) EXPECT_TRUE(holds(name.c_str(), value)) << name;
      } else {
        // Every other attribute must come back with the same values, in the same order.
        EXPECT_EQ(after.value(name, nlohmann::json()), values) << name;
      }
    }
    EXPECT_TRUE(holds("WM/Composer", "Композитор"));
    EXPECT_TRUE(holds("WM/Picture", test::Hex(test::AsfPicture(3, "image/jpeg", "new", cover))));
    // The save adds exactly one synchronised lyric record. A file that had none before counts as
    // zero, so it must have one afterwards.
    EXPECT_EQ(after["WM/Lyrics_Synchronised"].size(), before.value("WM/Lyrics_Synchronised", nlohmann::json::array()).size() + 1);
    EXPECT_EQ(NewWarnings(ProbeWarnings(path), warnings), "");
    EXPECT_EQ(test::DecodedAudioMD5(path), md5);
  }
  // At least 15 files must have been edited, so the loop cannot pass after skipping most of the
  // corpus.
  EXPECT_GE(saved, 15);
}

}  // namespace
}  // namespace bd

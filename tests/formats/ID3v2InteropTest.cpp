// Independent tools read the ID3v2 tags we write, and we read the ones they write:
// mutagen (python3-mutagen) and eyeD3.

#include "formats/ID3v2Library.h"

#include "ID3v2TestSupport.h"
#include "TestSupport.h"
#include "base/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using nlohmann::json;

// Interpreter that runs the embedded mutagen scripts.
constexpr const char* kPython = test::kSystemPython;

// Prints the ID3v2 tag of a file (MP3, WAV or AIFF) as mutagen reads it.
constexpr const char* kDumpTag = R"PY(
import json, sys
from mutagen.id3 import ID3
from mutagen.wave import WAVE
from mutagen.aiff import AIFF
path = sys.argv[1]
if path.endswith(".wav"):
    tag = WAVE(path).tags
elif path.endswith(".aiff"):
    tag = AIFF(path).tags
else:
    tag = ID3(path, translate=False)
    if tag.version < (2, 3, 0):
        tag.update_to_v23()  # PIC becomes APIC, with its MIME type
frames = []
for frame in tag.values():
    entry = {"id": frame.FrameID}
    for name in ("encoding", "type", "rating", "count"):
        if hasattr(frame, name):
            entry[name] = int(getattr(frame, name))
    for name in ("desc", "lang", "mime", "url", "email"):
        if hasattr(frame, name):
            entry[name] = str(getattr(frame, name))
    if hasattr(frame, "text"):
        entry["text"] = [str(t) for t in frame.text] if isinstance(frame.text, list) else [str(frame.text)]
    if frame.FrameID == "APIC":
        entry["data"] = frame.data.hex()
    frames.append(entry)
print(json.dumps({"version": list(tag.version), "unsynchronised": bool(tag.f_unsynch), "frames": frames}))
)PY";

// Runs kDumpTag on a file. A failed run is recorded as a test failure and yields an empty object,
// so FrameIn reports each missing frame instead of parse throwing on empty output.
json MutagenView(const std::string& path) {
  const test::TCommandResult run = test::RunProgram({kPython, "-c", kDumpTag, path});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  return run.ExitCode == 0 ? json::parse(run.Out) : json::object();
}

const json& FrameIn(const json& view, std::string_view id) {
  // Static, so the reference returned for an absent frame outlives the call; a missing frame list
  // or id fails the test but lets the caller continue.
  static const json missing = json::object();
  if (view.contains("frames"))
    for (const json& frame : view["frames"])
      if (frame["id"] == id) return frame;
  ADD_FAILURE() << "mutagen sees no " << id;
  return missing;
}

std::string Hex(std::string_view bytes) {
  // Lower-case hex, two digits per byte with the high nibble first, matching Python's bytes.hex()
  // in the dump so picture data compares as strings.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<uint8_t>(c) >> 4];
    hex += kDigits[static_cast<uint8_t>(c) & 15];
  }
  return hex;
}

// Picture bytes with 0xFF 0x00 pairs, which only a correct unsynchronisation carries
// through mutagen (a false sync such as 0xFF 0xE0 would make it take the bytes as they are).
const std::string kPicture = std::string("\xFF\xD8\xFF\x00\x10JFIF\x00\xFF\x00\x01\xFF\xD9", 15);

// True when 0xFF is followed by a byte of 0xE0 or more; the last byte has no successor and is not
// checked.
bool HasFalseSync(std::string_view bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (static_cast<uint8_t>(bytes[i]) == 0xFF && static_cast<uint8_t>(bytes[i + 1]) >= 0xE0) return true;
  return false;
}

// Every kind of frame the song model writes, in each text encoding.
void SetFrames(TID3v2Tag& tag) {
  // Covers each text encoding: SetText writes code-page bytes under encoding 0, the Unicode
  // setters UTF-16, and SetUTF8Text encoding 3. Return values are ignored because the mutagen
  // checks catch any frame that is missing.
  tag.SetText("TIT2", "Группа крови");             // 8-bit, Windows-1251
  tag.SetUnicodeText("TPE1", "Кино");               // UTF-16
  tag.SetUTF8Text("TALB", "Звезда по имени Солнце");  // UTF-8
  tag.SetUnicodeComment("COMM", "Комментарий", "", "rus");
  tag.SetUnicodeLyrics("USLT", "Первая строка\r\nВторая строка", "", "rus");
  TMemoryStream picture(kPicture);
  tag.SetUnicodeCoverPictureFromStream("APIC", "Обложка", picture, "image/jpeg", 3);
  tag.SetUnicodeUserDefinedURLLink("WXXX", "http://example.org/?q=1", "Сайт");
  tag.SetUnicodeTXXXByDescription("Настроение", "Весёлое");
  tag.SetPopularimeter("POPM", "me@example.org", 196, 42);
}

void ExpectMutagenSeesTheFrames(const json& view) {
  // mutagen reads 8-bit text as Latin-1; the bytes are those of Windows-1251.
  EXPECT_EQ(FrameIn(view, "TIT2")["encoding"], 0);
  // FromLatin1 maps each code-page byte to the Latin-1 character mutagen reports for encoding 0.
  EXPECT_EQ(FrameIn(view, "TIT2")["text"], json::array({text::FromLatin1(text::ToCodePage("Группа крови"))}));
  EXPECT_EQ(FrameIn(view, "TPE1")["encoding"], 1);
  EXPECT_EQ(FrameIn(view, "TPE1")["text"], json::array({"Кино"}));
  EXPECT_EQ(FrameIn(view, "TALB")["encoding"], 3);
  EXPECT_EQ(FrameIn(view, "TALB")["text"], json::array({"Звезда по имени Солнце"}));
  const json& comment = FrameIn(view, "COMM");
  EXPECT_EQ(comment["lang"], "rus");
  EXPECT_EQ(comment["desc"], "");
  EXPECT_EQ(comment["text"], json::array({"Комментарий"}));
  EXPECT_EQ(FrameIn(view, "USLT")["text"], json::array({"Первая строка\r\nВторая строка"}));
  const json& picture = FrameIn(view, "APIC");
  EXPECT_EQ(picture["mime"], "image/jpeg");
  EXPECT_EQ(picture["type"], 3);
  EXPECT_EQ(picture["desc"], "Обложка");
  // The hex must match exactly, so unsynchronised picture bytes have to come back as they were
  // written.
  EXPECT_EQ(picture["data"], Hex(kPicture));
  EXPECT_EQ(FrameIn(view, "WXXX")["desc"], "Сайт");
  EXPECT_EQ(FrameIn(view, "WXXX")["url"], "http://example.org/?q=1");
  EXPECT_EQ(FrameIn(view, "TXXX")["desc"], "Настроение");
  EXPECT_EQ(FrameIn(view, "TXXX")["text"], json::array({"Весёлое"}));
  const json& popularimeter = FrameIn(view, "POPM");
  EXPECT_EQ(popularimeter["email"], "me@example.org");
  EXPECT_EQ(popularimeter["rating"], 196);
  EXPECT_EQ(popularimeter["count"], 42);
}

TEST(ID3v2Interop, MutagenReadsTheTagsWeWrite) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  test::TTempDir dir;
  // Covers 2.3 and 2.4, each plain and with every frame unsynchronised; the audio file is
  // rewritten on each pass so no earlier tag remains.
  for (const uint8_t version : {3, 4}) {
    for (const bool unsynchronised : {false, true}) {
      SCOPED_TRACE(testing::Message() << "2." << int(version) << (unsynchronised ? " unsynchronised" : ""));
      const std::string path = dir.WriteFile("song.mp3", test::Audio());
      TID3v2Tag tag;
      tag.MajorVersion = version;
      SetFrames(tag);
      if (unsynchronised) tag.ApplyUnsynchronisationOnAllFrames();
      ASSERT_EQ(tag.SaveToFile(path), id3OK);

      const json view = MutagenView(path);
      // mutagen reports the version as a triple, and its unsynchronisation flag must match whether
      // it was applied.
      EXPECT_EQ(view["version"], json::array({2, version, 0}));
      EXPECT_EQ(view["unsynchronised"], unsynchronised);
      ExpectMutagenSeesTheFrames(view);
      // mutagen also takes tags that are not truly unsynchronised, so look at the bytes too.
      TID3v2Tag saved;
      ASSERT_EQ(saved.LoadFromFile(path), id3OK);
      if (unsynchronised) {
        // Skips the 10-byte ID3v2 header and scans the rest of the tag, as far as Size reports.
        EXPECT_FALSE(HasFalseSync(test::ReadWholeFile(path).substr(10, saved.Size - 10)));
      }
    }
  }
}

std::string WavFile() {
  const std::string format("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);
  // A RIFF file with a fmt chunk and a data chunk of 4000 filler bytes, holding no tag yet.
  return test::Riff(test::Chunk("fmt ", format) + test::Chunk("data", std::string(4000, '\x11')));
}

std::string AiffFile() {
  // 2 channels, 1000 frames of 16 bits at 44100 Hz (an 80-bit float).
  const std::string common("\x00\x02\x00\x00\x03\xE8\x00\x10\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 18);
  const std::string sound = std::string(8, '\0') + std::string(4000, '\x11');
  return test::Aiff(test::Chunk("COMM", common, true) + test::Chunk("SSND", sound, true));
}

TEST(ID3v2Interop, MutagenReadsTheTagsWeWriteIntoWavAndAiff) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  test::TTempDir dir;
  // WAV and AIFF carry the tag in a chunk. The first save adds it, and the 5000-character artist
  // then forces the chunk to grow, checked by mutagen reading back the full value.
  for (const auto& [name, bytes] : {std::pair{"song.wav", WavFile()}, {"song.aiff", AiffFile()}}) {
    SCOPED_TRACE(name);
    const std::string path = dir.WriteFile(name, bytes);
    TID3v2Tag tag;
    SetFrames(tag);
    ASSERT_EQ(tag.SaveToFile(path), id3OK);  // a new chunk
    ExpectMutagenSeesTheFrames(MutagenView(path));
    ASSERT_TRUE(tag.SetUnicodeText("TPE1", std::string(5000, 'x')));
    ASSERT_EQ(tag.SaveToFile(path), id3OK);  // the chunk grows
    EXPECT_EQ(FrameIn(MutagenView(path), "TPE1")["text"], json::array({std::string(5000, 'x')}));
  }
}

// Writes a tag with mutagen: argv = path, version (3 or 4).
constexpr const char* kMutagenWrite = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, COMM, USLT, APIC, WXXX, TXXX, POPM
from mutagen.wave import WAVE
path, version = sys.argv[1], int(sys.argv[2])
if path.endswith(".wav"):
    audio = WAVE(path)
    audio.add_tags()
    tag = audio.tags
else:
    tag = ID3()
tag.add(TIT2(encoding=3, text=["Группа крови"]))
# Windows-1251 bytes in a Latin-1 frame, as Russian tools of old wrote them.
tag.add(TPE1(encoding=0, text=["Кино".encode("cp1251").decode("latin-1")]))
tag.add(TALB(encoding=1, text=["Звезда по имени Солнце"]))
tag.add(TCON(encoding=3, text=["Рок", "Pop"]))
tag.add(COMM(encoding=3, lang="rus", desc="", text=["Комментарий"]))
tag.add(USLT(encoding=3, lang="rus", desc="", text="Первая строка\nВторая строка"))
tag.add(APIC(encoding=3, mime="image/png", type=3, desc="Обложка", data=b"\x89PNG\r\n\x1a\n\xff\x00\xff\xe0"))
tag.add(WXXX(encoding=3, desc="Сайт", url="http://example.org/"))
tag.add(TXXX(encoding=3, desc="Настроение", text=["Весёлое"]))
tag.add(POPM(email="me@example.org", rating=128, count=7))
if path.endswith(".wav"):
    audio.save(v2_version=version)
else:
    tag.save(path, v2_version=version)
)PY";

// What we read of the frames that kMutagenWrite and kEyeD3Write put in.
void ExpectWeReadTheFrames(const TID3v2Tag& tag, std::string_view genre, std::string_view lyrics) {
  // Checks shared by both tools' tags. An empty genre skips TCON because eyeD3 is given none.
  // Lyrics are passed in because their \n line breaks come back as written. Only the POPM email is
  // checked, since callers compare rating and count with their own values.
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Группа крови");
  EXPECT_EQ(tag.GetUnicodeText("TPE1"), "Кино");
  EXPECT_EQ(tag.GetUnicodeText("TALB"), "Звезда по имени Солнце");
  if (!genre.empty()) {
    EXPECT_EQ(tag.GetUnicodeText("TCON"), genre);
  }
  EXPECT_EQ(tag.GetUnicodeComment("COMM").Text, "Комментарий");
  EXPECT_EQ(tag.GetUnicodeLyrics("USLT").Text, lyrics);
  TMemoryStream picture;
  TID3v2PictureInfo info;
  ASSERT_TRUE(tag.GetUnicodeCoverPictureStream("APIC", picture, info));
  EXPECT_EQ(info.MIMEType, "image/png");
  EXPECT_EQ(info.CoverType, 3);
  EXPECT_EQ(info.Description, "Обложка");
  EXPECT_EQ(picture.Bytes().substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(tag.GetUnicodeUserDefinedURLLink("WXXX").Description, "Сайт");
  EXPECT_EQ(tag.GetUnicodeUserDefinedURLLink("WXXX").URL, "http://example.org/");
  std::string mood;
  EXPECT_GE(tag.FindTXXXByDescription("Настроение", mood), 0);
  EXPECT_EQ(mood, "Весёлое");
  const TID3v2Popularimeter popularimeter = tag.GetPopularimeter("POPM");
  EXPECT_EQ(popularimeter.Email, "me@example.org");
}

TEST(ID3v2Interop, WeReadTheTagsMutagenWrites) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // TPE1 holds Windows-1251 bytes in a Latin-1 frame, so reading it as "Кино" needs that code
  // page.
  ASSERT_EQ(text::CodePage(), "windows-1251");
  test::TTempDir dir;
  struct Case {
    const char* file;
    std::string bytes;
    int version;
    const char* genre;  // mutagen joins the values with "/" in 2.3
  };
  // The 2.4 genre reads with \r\n, the library's join for several values, while 2.3 arrives
  // already joined with "/".
  const Case cases[] = {
      {"song.mp3", test::Audio(), 3, "Рок/Pop"},
      {"song.mp3", test::Audio(), 4, "Рок\r\nPop"},
      {"song.wav", WavFile(), 4, "Рок\r\nPop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " 2." << c.version);
    const std::string path = dir.WriteFile(c.file, c.bytes);
    // The script writes its tag into the existing file, adding a tag chunk for WAV.
    const test::TCommandResult run = test::RunProgram({kPython, "-c", kMutagenWrite, path, std::to_string(c.version)});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    TID3v2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), id3OK);
    // The loaded version must match the one mutagen was told to write.
    EXPECT_EQ(tag.MajorVersion, c.version);
    ExpectWeReadTheFrames(tag, c.genre, "Первая строка\nВторая строка");
    EXPECT_EQ(tag.GetPopularimeter("POPM").Rating, 128);
    EXPECT_EQ(tag.GetPopularimeter("POPM").PlayCounter, 7u);
  }
}

TEST(ID3v2Interop, WeReadTheTagsEyeD3Writes) {
  BD_REQUIRE_TOOL_OR_SKIP("eyeD3");
  test::TTempDir dir;
  const std::string cover = dir.WriteFile("cover.png", "\x89PNG\r\n\x1a\n" + std::string(40, '\x01'));
  const std::string lyrics = dir.WriteFile("lyrics.txt", "Первая строка\nВторая строка");
  // eyeD3 writes 2.3 in UTF-16 and 2.4 in UTF-8, with no genre. The backslash in the URL argument
  // keeps its colon from being taken as the separator after the description.
  for (const auto& [version, encoding] : {std::pair{"--to-v2.3", "utf16"}, {"--to-v2.4", "utf8"}}) {
    SCOPED_TRACE(version);
    const std::string path = dir.WriteFile("song.mp3", test::Audio());
    const test::TCommandResult run = test::RunProgram(
        {"eyeD3", "--no-config", "--no-color", version, "--encoding", encoding, "-t", "Группа крови", "-a", "Кино", "-A",
         "Звезда по имени Солнце", "--add-comment", "Комментарий::rus", "--add-lyrics", lyrics + "::rus",
         "--add-image", cover + ":FRONT_COVER:Обложка", "--user-text-frame", "Настроение:Весёлое",
         "--user-url-frame", "Сайт:http\\://example.org/", "--add-popularity", "me@example.org:196:42", path});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    TID3v2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), id3OK);
    ExpectWeReadTheFrames(tag, "", "Первая строка\nВторая строка");
    EXPECT_EQ(tag.GetPopularimeter("POPM").Rating, 196);
    EXPECT_EQ(tag.GetPopularimeter("POPM").PlayCounter, 42u);
  }
}

// Neither tool writes version 2.2, so the tag is put together here byte by byte, and
// mutagen confirms what it holds.
constexpr const char* kWriteVersion22 = R"PY(
import struct, sys
def frame(name, data):
    return name + struct.pack(">I", len(data))[1:] + data
def text(value):
    return b"\x01\xff\xfe" + value.encode("utf-16-le") + b"\x00\x00"
picture = b"\x00JPG\x03" + b"Cover\x00" + b"\xff\xd8\xff\xe0JPEG"
body = (frame(b"TT2", text("Группа крови")) + frame(b"TP1", b"\x00" + "Кино".encode("cp1251"))
        + frame(b"PIC", picture) + frame(b"COM", b"\x00eng\x00Note") + b"\x00" * 64)
size = len(body)
header = b"ID3\x02\x00\x00" + bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127])
open(sys.argv[1], "wb").write(header + body + b"\xff\xfb\x90\x64" + bytes(413) * 3)
)PY";

TEST(ID3v2Interop, Version22WithAPictureReadsAsMutagenReadsIt) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  test::TTempDir dir;
  const std::string path = dir / "v22.mp3";
  const test::TCommandResult run = test::RunProgram({kPython, "-c", kWriteVersion22, path});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  // mutagen turns PIC into APIC as we do.
  const json view = MutagenView(path);
  // mutagen's view is taken before any save of ours, so it serves as the reference for the picture
  // fields and bytes we read.
  EXPECT_EQ(view["version"], json::array({2, 2, 0}));
  // The dump converts the 2.2 tag to 2.3 first, so the lookups use APIC and TIT2, and the PIC
  // image format comes out as a MIME type.
  EXPECT_EQ(FrameIn(view, "APIC")["mime"], "image/jpeg");
  EXPECT_EQ(FrameIn(view, "TIT2")["text"], json::array({"Группа крови"}));

  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3OK);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Группа крови");
  EXPECT_EQ(tag.GetUnicodeText("TPE1"), "Кино");
  EXPECT_EQ(tag.GetUnicodeComment("COMM").Text, "Note");
  TMemoryStream picture;
  TID3v2PictureInfo info;
  ASSERT_TRUE(tag.GetUnicodeCoverPictureStream("APIC", picture, info));
  // Our reading of PIC must give the same MIME type, description, cover type and bytes as
  // mutagen's.
  EXPECT_EQ(info.MIMEType, FrameIn(view, "APIC")["mime"]);
  EXPECT_EQ(info.Description, FrameIn(view, "APIC")["desc"]);
  EXPECT_EQ(info.CoverType, FrameIn(view, "APIC")["type"]);
  EXPECT_EQ(Hex(picture.Bytes()), FrameIn(view, "APIC")["data"]);

  // Saved as 2.3, which mutagen reads with the same picture.
  ASSERT_TRUE(tag.SetUnicodeText("TIT2", "Новое"));
  ASSERT_EQ(tag.SaveToFile(path), id3OK);
  const json saved = MutagenView(path);
  EXPECT_EQ(saved["version"], json::array({2, 3, 0}));
  // The picture bytes must survive the conversion unchanged, compared with the hex mutagen read
  // from the 2.2 file.
  EXPECT_EQ(FrameIn(saved, "APIC")["data"], FrameIn(view, "APIC")["data"]);
  EXPECT_EQ(FrameIn(saved, "TIT2")["text"], json::array({"Новое"}));
}

}  // namespace
}  // namespace bd

// MP4 items against independent tools: mutagen reads what we write, we read what mutagen
// and AtomicParsley write, and ffmpeg still decodes the same audio after a save that
// moved the media data. The audio files are made by ffmpeg for each run.

#include "formats/MP4TagLibrary.h"

#include "base/Bytes.h"
#include "TestSupport.h"

#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bd {
namespace {

using test::ReadWholeFile;
using test::TTempDir;

// Runs a program; its standard output, with the test failing when the program does.
std::string RunTool(const std::vector<std::string>& argv) {
  // The exit code is checked with EXPECT rather than ASSERT, so a failing tool marks the test
  // failed but the caller still gets whatever output there was. The failure message carries the
  // program name and its error stream.
  const test::TCommandResult run = test::RunProgram(argv);
  EXPECT_EQ(run.ExitCode, 0) << argv[0] << ": " << run.Err;
  return run.Out;
}

// Each macro passes one program name to BD_REQUIRE_TOOL_OR_SKIP, so a test states the tools it
// needs at its top.
#define REQUIRE_FFMPEG_OR_SKIP() BD_REQUIRE_TOOL_OR_SKIP("ffmpeg")
#define REQUIRE_ATOMICPARSLEY_OR_SKIP() BD_REQUIRE_TOOL_OR_SKIP("AtomicParsley")

// An item name paired with the text expected for it, either in mutagen's dump or from GetText.
struct TItemText {
  TAtomName name;
  std::string text;
};

// Picks the encoder arguments MakeAudioFile gives ffmpeg.
enum class TCodec { AAC, ALAC };

// Three seconds of a tone, in several chunks; `moovFirst` as for streaming.
std::string MakeAudioFile(const TTempDir& dir, const std::string& name, TCodec codec, bool moovFirst) {
  // The same name yields the same path, and "-y" lets ffmpeg overwrite. A loop that calls this
  // with one name therefore starts each pass from a freshly encoded, untagged file.
  const std::string path = dir / name;
  // The lavfi sine source gives three seconds of 440 Hz, which "-ac 2" makes stereo.
  std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                "-ac", "2"};
  if (codec == TCodec::AAC)
    argv.insert(argv.end(), {"-c:a", "aac", "-b:a", "96k"});
  else
    argv.insert(argv.end(), {"-c:a", "alac"});
  // +faststart puts the moov in front of the mdat. Without it, ffmpeg writes the moov after the
  // media, which is the "moov last" layout that the tests rely on.
  if (moovFirst) argv.insert(argv.end(), {"-movflags", "+faststart"});
  argv.push_back(path);
  RunTool(argv);
  return path;
}

// An empty digest means the file did not decode. The check is EXPECT, so the empty string is still
// returned, and the caller's comparison fails as well.
std::string AudioMD5(const std::string& path) {
  const std::string md5 = test::DecodedAudioMD5(path);
  EXPECT_FALSE(md5.empty()) << path << " does not decode";
  return md5;
}

// --- Rewriting fixtures ---

void AddToSize(std::string& bytes, const TMP4AtomHeader& atom, int64_t growth) {
  // Writes Size + growth as a big-endian 32-bit word over the first four bytes of the atom, so the
  // atom must use the 32-bit size form. A negative growth shrinks it: a 5000-byte moov with growth
  // -200 becomes 4800.
  std::string size;
  bytes::AppendU32BE(size, static_cast<uint32_t>(atom.Size + growth));
  bytes.replace(static_cast<size_t>(atom.Offset), 4, size);
}

// Replaces the one track's "stco" by a "co64" table, as files beyond 4 GB have it, moving
// the offsets by the growth of the moov in front of the media.
void UseWideChunkOffsets(const std::string& path) {
  // Parses an in-memory copy. The atom headers found here keep their offsets while bytes change
  // after them, because each edit below lies at or behind those offsets.
  std::string bytes = ReadWholeFile(path);
  TMemoryStream file(bytes);
  const auto moov = FindChildAtom(file, 0, file.Size(), "moov");
  ASSERT_TRUE(moov);
  const auto trak = FindAtomPath(file, *moov, {"trak"});
  const auto mdia = FindAtomPath(file, *moov, {"trak", "mdia"});
  const auto minf = FindAtomPath(file, *moov, {"trak", "mdia", "minf"});
  const auto stbl = FindAtomPath(file, *moov, {"trak", "mdia", "minf", "stbl"});
  const auto stco = FindAtomPath(file, *moov, {"trak", "mdia", "minf", "stbl", "stco"});
  ASSERT_TRUE(stco);
  uint32_t count = 0;
  // Skips the table's version and flags word to reach the entry count. The entries follow it
  // directly, so the reads in the loop continue from here.
  file.Seek(stco->PayloadOffset() + 4);
  file.ReadU32BE(count);
  // Each 4-byte entry becomes 8 bytes, and the co64 header is as long as the stco header. The moov
  // therefore grows by exactly four bytes per chunk: three chunks give 12 bytes.
  const int64_t growth = 4 * int64_t{count};
  std::string table = "co64" + std::string(4, '\0');
  bytes::AppendU32BE(table, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    file.ReadU32BE(offset);
    // The shift assumes the moov lies before the media, so every chunk moves by the moov's growth.
    // The cases that use this function all have the moov first.
    bytes::AppendU64BE(table, offset + growth);
  }
  std::string header;
  // The new atom is its 4-byte size plus the table, which starts with its type. For n entries this
  // is 4 + 12 + 8n = 16 + 8n bytes, against 16 + 4n for the stco it replaces.
  bytes::AppendU32BE(header, static_cast<uint32_t>(table.size() + 4));
  // The whole stco, header included, is replaced by the co64 atom.
  bytes.replace(static_cast<size_t>(stco->Offset), static_cast<size_t>(stco->Size), header + table);
  // Every enclosing atom grows by the same amount. Their size fields lie before the replaced
  // table, so the offsets found earlier still point at them.
  for (const auto& atom : {*moov, *trak, *mdia, *minf, *stbl}) AddToSize(bytes, atom, growth);
  // Truncates and rewrites the file with the edited bytes.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Takes the udta out of a file whose moov is its last atom, so a save has to create it.
void RemoveUserData(const std::string& path) {
  // Removes the udta so that a later save has to build udta, meta and ilst itself.
  std::string bytes = ReadWholeFile(path);
  TMemoryStream file(bytes);
  const auto moov = FindChildAtom(file, 0, file.Size(), "moov");
  ASSERT_TRUE(moov);
  const auto udta = FindChildAtom(file, *moov, "udta");
  ASSERT_TRUE(udta);
  // The moov must end the file. Removing bytes from a moov that came before the mdat would move
  // the media, and no chunk offset would follow it.
  ASSERT_EQ(moov->End(), file.Size());
  // A negative growth shrinks the moov's size by exactly the bytes erased next. The moov's size
  // field precedes the udta, so the erase does not move it.
  AddToSize(bytes, *moov, -udta->Size);
  bytes.erase(static_cast<size_t>(udta->Offset), static_cast<size_t>(udta->Size));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A real JPEG picture of noise, so that decoders accept it: 640 pixels give about 300 KB.
std::string MakeJpeg(const TTempDir& dir, int side) {
  // The side is part of the file name, so covers of different sizes do not overwrite each other.
  // The file stays on disk, and WeReadWhatMutagenWrites passes "cover40.jpg" by this name.
  const std::string path = dir / ("cover" + std::to_string(side) + ".jpg");
  const std::string size = std::to_string(side) + "x" + std::to_string(side);
  // The geq filter fills the luma plane with random values and both chroma planes with 128, giving
  // grey noise. "-q:v 2" keeps the quality high, so the noise survives compression.
  RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "nullsrc=s=" + size + ",geq=random(1)*255:128:128",
       "-frames:v", "1", "-q:v", "2", path});
  return ReadWholeFile(path);
}

// Runs a Python 3 script with mutagen at hand on `arguments`.
std::string RunPython(const std::string& script, std::vector<std::string> arguments) {
  // With "-c", Python's sys.argv[0] is "-c", so the first of `arguments` is sys.argv[1] in the
  // script.
  arguments.insert(arguments.begin(), {test::kSystemPython, "-c", script});
  return RunTool(arguments);
}

// Every item as mutagen sees it: texts, number pairs as lists, pictures as hex.
constexpr const char* kMutagenDump = R"(
import json, sys
from mutagen.mp4 import MP4, MP4Cover
def plain(value):
    if isinstance(value, MP4Cover):
        return {"format": int(value.imageformat), "hex": bytes(value).hex()}
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    if isinstance(value, tuple):
        return list(value)
    return value
tags = MP4(sys.argv[1]).tags or {}
print(json.dumps({key: [plain(v) for v in values] for key, values in tags.items()}))
)";

TEST(MP4Interop, MutagenReadsWhatWeWrite) {
  REQUIRE_FFMPEG_OR_SKIP();
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  TTempDir dir;
  // One small cover serves both passes.
  const std::string cover = MakeJpeg(dir, 24);
  // Once into the udta ffmpeg wrote, once into a file without one, where we create it.
  for (const bool withUserData : {true, false}) {
    SCOPED_TRACE(withUserData ? "existing udta" : "created udta");
    // Moov last, as RemoveUserData requires. The file is re-encoded for each pass, so the second
    // pass does not see the first pass's tags.
    const std::string path = MakeAudioFile(dir, "tagged.m4a", TCodec::AAC, false);
    if (!withUserData) RemoveUserData(path);
    TMP4Tag tag;
    // The result is not checked. Without a udta, the load finds no item list and the tag starts
    // empty, which is the case this pass exercises.
    tag.LoadFromFile(path);
    // Cyrillic text, the © sign in a value, a URL with non-ASCII characters and a CRLF in the
    // lyrics check that UTF-8 and line breaks reach mutagen unchanged.
    const std::vector<TItemText> texts = {
        {"©nam", "Песня"},      {"©ART", "Исполнитель"}, {"©alb", "Альбом"},          {"©day", "1987"},
        {"©cmt", "Комментарий"}, {"©wrt", "Композитор"},  {"cprt", "© Фирма Мелодия"}, {"©url", "http://example.org/пример"},
        {"©too", "Brevant Durova"}, {"©lyr", "Первая строка\r\nВторая строка"}};
    for (const auto& [name, text] : texts) tag.SetText(name, text);
    tag.SetTrack(3, 12);
    tag.SetGenre("Rock");
    // AddData returns a reference to the new data atom of a new covr item, so the picture is
    // filled in place.
    TMP4AtomData& picture = tag.AddAtom("covr").AddData();
    picture.Data = cover;
    picture.DataType = kMP4DataJPEG;
    ASSERT_EQ(tag.SaveToFile(path), mp4OK);

    // The JSON keys are mutagen's item names, which name.Text() reproduces in UTF-8, for example
    // "©nam".
    auto read = nlohmann::json::parse(RunPython(kMutagenDump, {path}));
    // value() with a null default turns a missing item into a failed comparison instead of an
    // exception. Each expected value is a one-element list, because mutagen keeps a list per item.
    for (const auto& [name, text] : texts) EXPECT_EQ(read.value(name.Text(), nlohmann::json()), nlohmann::json({text})) << name.Text();
    // The dump turns mutagen's (track, total) tuple into a list, hence the nested array.
    EXPECT_EQ(read["trkn"], nlohmann::json::parse("[[3, 12]]"));
    EXPECT_EQ(read["©gen"], nlohmann::json({"Rock"}));  // mutagen names the gnre index
    ASSERT_EQ(read["covr"].size(), 1u);
    // mutagen's image format is the data atom's type code, so it must equal the type written here.
    EXPECT_EQ(read["covr"][0]["format"], kMP4DataJPEG);
    EXPECT_EQ(read["covr"][0]["hex"], test::Hex(cover));

    // ffprobe is a third reader. "nw=1:nk=1" prints the bare value without section or key, so the
    // output is the title and a newline.
    EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of", "default=nw=1:nk=1", path}),
              "Песня\n");
  }
}

TEST(MP4Interop, WeReadWhatMutagenWrites) {
  REQUIRE_FFMPEG_OR_SKIP();
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  TTempDir dir;
  // ALAC with the moov first, so mutagen edits a file whose media follows the metadata.
  const std::string path = MakeAudioFile(dir, "mutagen.m4a", TCodec::ALAC, true);
  const std::string cover = MakeJpeg(dir, 40);
  // The script's sys.argv[2] is the JPEG that MakeJpeg(dir, 40) wrote just above. The second cover
  // is only the four PNG signature bytes with the PNG type, which checks that the type is carried
  // over and not inferred from the content.
  RunPython(R"(
import sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
f = MP4(sys.argv[1])
f["\xa9nam"] = ["Заголовок"]
f["\xa9ART"] = ["Исполнитель"]
f["\xa9day"] = ["1999"]
f["trkn"] = [(5, 9)]
f["disk"] = [(1, 2)]
f["\xa9gen"] = ["Электроника"]
f["\xa9lyr"] = ["Строка 1\rСтрока 2"]
f["covr"] = [MP4Cover(open(sys.argv[2], "rb").read(), MP4Cover.FORMAT_JPEG), MP4Cover(b"\x89PNG", MP4Cover.FORMAT_PNG)]
f["----:com.apple.iTunes:MOOD"] = [MP4FreeForm("спокойно".encode())]
f.save()
)", {path, dir / "cover40.jpg"});

  TMP4Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), mp4OK);
  EXPECT_EQ(tag.GetText("©nam"), "Заголовок");
  EXPECT_EQ(tag.GetText("©ART"), "Исполнитель");
  EXPECT_EQ(tag.GetText("©day"), "1999");
  EXPECT_EQ(tag.GetTrack(), 5);
  EXPECT_EQ(tag.GetTotalTracks(), 9);
  EXPECT_EQ(tag.GetDisc(), 1);
  EXPECT_EQ(tag.GetTotalDiscs(), 2);
  EXPECT_EQ(tag.GetGenre(), "Электроника");
  // A lone CR written by mutagen reads back unchanged and is not turned into CRLF.
  EXPECT_EQ(tag.GetText("©lyr"), "Строка 1\rСтрока 2");
  const TMP4Atom* covers = tag.FindAtom("covr");
  ASSERT_TRUE(covers);
  // Both pictures arrive as two data atoms of one covr item, not as two items.
  ASSERT_EQ(covers->Count(), 2);
  EXPECT_EQ(covers->Datas()[0]->Data, cover);
  EXPECT_EQ(covers->Datas()[1]->DataType, kMP4DataPNG);
  const TMP4Atom* mood = tag.FindAtom("----");
  ASSERT_TRUE(mood);
  // The mean and name parts keep their leading version and flags word in Data, ahead of the text.
  EXPECT_EQ(mood->mean.Data, std::string(4, '\0') + "com.apple.iTunes");
  EXPECT_EQ(mood->name.Data, std::string(4, '\0') + "MOOD");
  EXPECT_EQ(mood->GetAsText(), "спокойно");
}

TEST(MP4Interop, WeReadWhatAtomicParsleyWrites) {
  REQUIRE_FFMPEG_OR_SKIP();
  REQUIRE_ATOMICPARSLEY_OR_SKIP();
  TTempDir dir;
  const std::string path = MakeAudioFile(dir, "ap.m4a", TCodec::AAC, false);
  const std::string cover = MakeJpeg(dir, 40);
  // "--overWrite" makes AtomicParsley change the given file itself, so the path checked below is
  // the tagged one.
  RunTool({"AtomicParsley", path, "--title", "Название", "--artist", "Артист", "--album", "Пластинка", "--year", "2001",
       "--tracknum", "4/10", "--genre", "Rock", "--comment", "Заметка", "--composer", "Автор", "--copyright",
       "2001 Фирма", "--lyrics", "Текст песни", "--artwork", dir / "cover40.jpg", "--overWrite"});
  TMP4Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), mp4OK);
  const std::vector<TItemText> texts = {
      {"©nam", "Название"}, {"©ART", "Артист"}, {"©alb", "Пластинка"}, {"©day", "2001"},
      {"©cmt", "Заметка"},  {"©wrt", "Автор"},  {"cprt", "2001 Фирма"}, {"©lyr", "Текст песни"}};
  for (const auto& [name, text] : texts) EXPECT_EQ(tag.GetText(name), text) << name.Text();
  EXPECT_EQ(tag.GetTrack(), 4);
  EXPECT_EQ(tag.GetTotalTracks(), 10);
  // The genre is checked by name through GetGenre, which reads both the index and the text item.
  EXPECT_EQ(tag.GetGenre(), "Rock");
  ASSERT_TRUE(tag.FindAtom("covr"));
  EXPECT_EQ(tag.FindAtom("covr")->Datas()[0]->Data, cover);
}

// Returns -1 when there is no top-level mdat.
int64_t MdatOffset(const std::string& path) {
  const auto file = TFileStream::Open(path, TOpenMode::Read);
  const auto mdat = FindChildAtom(*file, 0, file->Size(), "mdat");
  return mdat ? mdat->Offset : -1;
}

TEST(MP4Interop, AudioIsUnchangedAfterTheMoovGrows) {
  REQUIRE_FFMPEG_OR_SKIP();
  TTempDir dir;
  struct Case {
    const char* what;
    TCodec codec;
    bool moovFirst;
    bool wideOffsets;
  };
  // co64 appears only with the moov first, because UseWideChunkOffsets shifts the offsets by the
  // moov's growth, which only holds when the moov precedes the media.
  const Case cases[] = {
      {"AAC, stco", TCodec::AAC, true, false},       {"AAC, co64", TCodec::AAC, true, true},
      {"AAC, moov last", TCodec::AAC, false, false}, {"ALAC, stco", TCodec::ALAC, true, false},
      {"ALAC, co64", TCodec::ALAC, true, true},      {"ALAC, moov last", TCodec::ALAC, false, false},
  };
  // One large cover for every case. A cover this size does not fit any padding ffmpeg leaves, so
  // each save must grow the moov.
  const std::string cover = MakeJpeg(dir, 640);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakeAudioFile(dir, "audio.m4a", c.codec, c.moovFirst);
    const std::string md5 = AudioMD5(path);
    if (c.wideOffsets) {
      UseWideChunkOffsets(path);
      // Checks that the co64 rewrite alone keeps the audio, so a later mismatch points at the
      // save.
      ASSERT_EQ(AudioMD5(path), md5) << "the fixture itself";
    }
    const int64_t mdatBefore = MdatOffset(path);
    TMP4Tag tag;
    // The load result is not checked; the save below is what matters.
    tag.LoadFromFile(path);
    tag.SetText("©nam", "Большая обложка");
    TMP4AtomData& picture = tag.AddAtom("covr").AddData();
    picture.Data = cover;
    picture.DataType = kMP4DataJPEG;
    ASSERT_EQ(tag.SaveToFile(path), mp4OK);
    // An equal digest after the media moved shows that every chunk offset followed it.
    EXPECT_EQ(AudioMD5(path), md5);
    if (c.moovFirst) {
      // With the moov in front, the mdat must move by at least the cover's size.
      EXPECT_GT(MdatOffset(path), mdatBefore + static_cast<int64_t>(cover.size()));
    } else {
      // With the moov last, the moov grows at the end of the file and the media stays where it
      // was.
      EXPECT_EQ(MdatOffset(path), mdatBefore);
    }
  }
}

}  // namespace
}  // namespace bd

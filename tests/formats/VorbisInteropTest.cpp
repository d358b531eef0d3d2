// FLAC, Ogg FLAC, Ogg Vorbis and Ogg Opus files against independent tools: mutagen reads
// the comments and pictures we write, we read what metaflac, vorbiscomment, opusenc and
// mutagen write, and every file we rewrite still passes flac -t / ogginfo and decodes to
// the same audio with ffmpeg.

#include "formats/FlacTagLibrary.h"
#include "formats/OggVorbisAndOpusTagLibrary.h"

#include "TestSupport.h"
#include "VorbisFixtures.h"
#include "base/Base64.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace bd {
namespace {

// The interpreter that runs the mutagen scripts below.
constexpr const char* kPython = test::kSystemPython;


enum class TKind { Flac, OggFlac, Vorbis, Opus };

struct TKindInfo {
  TKind kind;
  const char* name;
  const char* encoder;
};

// The file name gives each kind its extension. The encoder is both the tool that Encode runs and
// the one REQUIRE_TOOLS_FOR checks for.
const TKindInfo kKinds[] = {
    {TKind::Flac, "song.flac", "flac"},
    {TKind::OggFlac, "song.oga", "flac"},
    {TKind::Vorbis, "song.ogg", "oggenc"},
    {TKind::Opus, "song.opus", "opusenc"},
};

// Native FLAC and Ogg FLAC are both handled by TFlacTag and checked with flac -t.
bool IsFlac(TKind kind) { return kind == TKind::Flac || kind == TKind::OggFlac; }

// Skips unless ffmpeg, the kind's encoder and its validator are present: flac for the FLAC kinds,
// ogginfo otherwise. The do/while makes the macro a single statement.
#define REQUIRE_TOOLS_FOR(kind)                                      \
  do {                                                               \
    BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");                               \
    BD_REQUIRE_TOOL_OR_SKIP(kind.encoder);                           \
    BD_REQUIRE_TOOL_OR_SKIP((IsFlac(kind.kind) ? "flac" : "ogginfo")); \
  } while (0)

// A three-second tone encoded by the reference encoder of the kind.
std::string Encode(const test::TTempDir& dir, const TKindInfo& kind) {
  // Every kind encoded in one directory reuses the same tone, so it is generated only once.
  const std::string wav = dir / "tone.wav";
  if (!std::filesystem::exists(wav)) {
    // Writes three seconds of a 440 Hz sine as 44.1 kHz stereo.
    EXPECT_EQ(test::RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac",
                                "2", "-ar", "44100", wav})
                  .ExitCode,
              0);
  }
  const std::string path = dir / kind.name;
  std::vector<std::string> argv;
  switch (kind.kind) {
    case TKind::Flac: argv = {"flac", "-s", "-f", "-o", path, wav}; break;
    case TKind::OggFlac: argv = {"flac", "-s", "-f", "--ogg", "-o", path, wav}; break;
    case TKind::Vorbis: argv = {"oggenc", "-Q", "-o", path, wav}; break;
    // opusenc takes its input before its output, unlike the other encoders.
    case TKind::Opus: argv = {"opusenc", "--quiet", wav, path}; break;
  }
  // A failure is reported, but the path is still returned, so later checks fail with their own
  // messages.
  const auto run = test::RunProgram(argv);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  return path;
}

// A small real PNG picture.
std::string MakePicture(const test::TTempDir& dir) {
  const std::string path = dir / "cover.png";
  // A 10 by 20 image, matching the width and height the tests set and expect.
  EXPECT_EQ(test::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=10x20", "-frames:v",
                              "1", path})
                .ExitCode,
            0);
  return test::ReadWholeFile(path);
}

// --- Our side ---

struct TPictureRead {
  TCoverArtInfo info;
  std::string data;
};

struct TTagRead {
  int result = -1;
  std::string vendor;
  std::vector<std::pair<std::string, std::string>> comments;  // pictures left out
  std::vector<TPictureRead> pictures;
};

TTagRead ReadWithOurs(const std::string& path, TKind kind) {
  TTagRead read;
  if (IsFlac(kind)) {
    TFlacTag tag;
    // result stays -1 only if no load was run. Otherwise it holds the engine's status, where 0
    // means success in every test here.
    read.result = tag.LoadFromFile(path);
    read.vendor = tag.VendorText();
    // Comments are read as text through GetAsText, so non-text values come out as the engine's
    // text for them.
    for (const auto& comment : tag.Tags) read.comments.emplace_back(comment.Name, GetAsText(comment));
    for (int i = 0; i < tag.CoverArtCount(); ++i) {
      TPictureRead picture;
      TMemoryStream data;
      EXPECT_TRUE(tag.GetCoverArt(i, data, picture.info));
      picture.data = data.Bytes();
      read.pictures.push_back(picture);
    }
    return read;
  }
  TOpusTag tag;
  read.result = tag.LoadFromFile(path);
  read.vendor = tag.VendorString;
  for (const auto& frame : tag.Frames) {
    // Picture frames are kept out of the comments, so comparisons see text only.
    if (frame.Format != otffCoverArt) {
      read.comments.emplace_back(frame.Name, GetAsText(frame));
      continue;
    }
    TPictureRead picture;
    TMemoryStream data;
    EXPECT_TRUE(tag.GetCoverArtFromFrame(frame.Index, data, picture.info));
    picture.data = data.Bytes();
    read.pictures.push_back(picture);
  }
  return read;
}

// Sets the comments (name, text) and, when given, puts the picture first; returns the save's result.
int WriteWithOurs(const std::string& path, TKind kind, const std::vector<std::pair<std::string, std::string>>& comments,
                  const std::string& picture = "", const TCoverArtInfo& info = {}) {
  // The stream is built even when no picture is given. It is read only when one is.
  TMemoryStream pictureStream(picture);
  if (IsFlac(kind)) {
    TFlacTag tag;
    EXPECT_EQ(tag.LoadFromFile(path), flacOK);
    for (const auto& [name, text] : comments) tag.SetTextFrameText(name, text);
    if (!picture.empty()) {
      // When the file has no picture block, an empty one is added so that SetCoverArt has an index
      // 0 to fill.
      if (tag.CoverArtCount() == 0) tag.AddMetaDataCoverArt(nullptr, 0);
      EXPECT_TRUE(tag.SetCoverArt(0, pictureStream, info));
    }
    return tag.SaveToFile(path);
  }
  TOpusTag tag;
  EXPECT_EQ(tag.LoadFromFile(path), opusOK);
  for (const auto& [name, text] : comments) tag.SetTextFrameText(name, text);
  if (!picture.empty()) {
    // FrameExists gives the frame index, or a negative value when no picture comment exists. An
    // existing one is replaced, otherwise one is added.
    const int index = tag.FrameExists(kPictureCommentName);
    EXPECT_TRUE(index < 0 ? tag.AddCoverArtFrame(pictureStream, info) : tag.SetCoverArtFrame(index, pictureStream, info));
  }
  return tag.SaveToFile(path);
}

// --- The tools' side ---

// What mutagen reads: vendor, the comments in order, the pictures (FLAC blocks or
// METADATA_BLOCK_PICTURE comments).
constexpr const char* kMutagenDump = R"(
import base64, json, sys
import mutagen, mutagen.flac
f = mutagen.File(sys.argv[1])
pictures = list(getattr(f, "pictures", []))
comments = []
for key, value in f.tags:
    if key.upper() == "METADATA_BLOCK_PICTURE":
        pictures.append(mutagen.flac.Picture(base64.b64decode(value)))
    else:
        comments.append([key, value])
print(json.dumps({
    "kind": type(f).__name__,
    "vendor": f.tags.vendor,
    "comments": comments,
    "pictures": [{"type": p.type, "mime": p.mime, "desc": p.desc, "width": p.width, "height": p.height,
                  "depth": p.depth, "colors": p.colors, "data": base64.b64encode(p.data).decode()} for p in pictures],
}))
)";

nlohmann::json MutagenRead(const std::string& path) {
  const auto run = test::RunProgram({kPython, "-c", kMutagenDump, path});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // On failure the result is null JSON, which callers check with ASSERT_FALSE(is_null()).
  return run.ExitCode == 0 ? nlohmann::json::parse(run.Out) : nlohmann::json();
}

// Validity as the reference tools see it: flac -t for FLAC streams, ogginfo for every Ogg
// file (Ogg FLAC included); true when they report no error.
bool ToolsAccept(const std::string& path, TKind kind) {
  // FLAC kinds must pass flac -t. Native FLAC needs nothing more, while Ogg FLAC goes on to
  // ogginfo as well.
  if (IsFlac(kind) && test::RunProgram({"flac", "-t", "-s", path}).ExitCode != 0) return false;
  if (kind == TKind::Flac) return true;
  const auto run = test::RunProgram({"ogginfo", path});
  // ogginfo can exit with 0 while printing warnings or errors, so its output is searched too.
  return run.ExitCode == 0 && run.Out.find("WARNING") == std::string::npos &&
         run.Out.find("ERROR") == std::string::npos;
}


// --- Tests ---

const std::vector<std::pair<std::string, std::string>> kComments = {
    {"TITLE", "Группа крови"},
    {"ARTIST", "Кино"},
    {"ALBUM", "Звезда по имени Солнце"},
    {"DATE", "1989"},
    {"TRACKNUMBER", "1"},
    {"LYRICS", "Тёплое место,\r\nно улицы ждут"},
};

TEST(VorbisInterop, MutagenReadsWhatWeWrite) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  for (const TKindInfo& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    REQUIRE_TOOLS_FOR(kind);
    test::TTempDir dir;
    const std::string path = Encode(dir, kind);
    // The decoded audio is hashed before the write, so the write can be shown to leave the audio
    // untouched.
    const std::string md5 = test::DecodedAudioMD5(path);
    const std::string picture = MakePicture(dir);
    TCoverArtInfo info;
    info.PictureType = 3;
    info.MIMEType = "image/png";
    info.Description = "Обложка альбома";
    info.Width = 10;
    info.Height = 20;
    info.ColorDepth = 24;
    // A nonzero result fails the kind at once, since nothing after it can be checked.
    ASSERT_EQ(WriteWithOurs(path, kind.kind, kComments, picture, info), 0);

    const nlohmann::json read = MutagenRead(path);
    ASSERT_FALSE(read.is_null());
    std::vector<std::pair<std::string, std::string>> comments;
    for (const auto& pair : read["comments"]) comments.emplace_back(pair[0], pair[1]);
    // Each expected comment only has to appear somewhere in mutagen's list. Order is not checked,
    // and other comments may be present.
    for (const auto& expected : kComments)
      EXPECT_NE(std::find(comments.begin(), comments.end(), expected), comments.end()) << expected.first;
    EXPECT_TRUE(ToolsAccept(path, kind.kind));
    EXPECT_EQ(test::DecodedAudioMD5(path), md5);
    if (kind.kind == TKind::OggFlac) continue;  // mutagen reads no PICTURE blocks in Ogg FLAC
    ASSERT_EQ(read["pictures"].size(), 1u);
    const auto& readPicture = read["pictures"][0];
    EXPECT_EQ(readPicture["type"], 3);
    EXPECT_EQ(readPicture["mime"], "image/png");
    EXPECT_EQ(readPicture["desc"], "Обложка альбома");
    EXPECT_EQ(readPicture["width"], 10);
    EXPECT_EQ(readPicture["height"], 20);
    EXPECT_EQ(readPicture["depth"], 24);
    // The picture data mutagen returns is base64, so it is decoded before comparing it with the
    // original bytes.
    EXPECT_EQ(base64::Decode(readPicture["data"].get<std::string>()), picture);
  }
}

// metaflac, vorbiscomment and opusenc write; we read.
TEST(VorbisInterop, WeReadWhatTheReferenceToolsWrite) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"TITLE", "Привет"}, {"ARTIST", "Первый"}, {"ARTIST", "Второй"}};
  for (const TKindInfo& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    REQUIRE_TOOLS_FOR(kind);
    test::TTempDir dir;
    const std::string path = Encode(dir, kind);
    const std::string picture = MakePicture(dir);
    const std::string picturePath = dir / "cover.png";
    std::vector<std::string> argv;
    switch (kind.kind) {
      case TKind::Flac:
      case TKind::OggFlac:
        BD_REQUIRE_TOOL_OR_SKIP("metaflac");
        // The tool check still runs, but Ogg FLAC is skipped for this test.
        if (kind.kind == TKind::OggFlac) continue;  // metaflac edits native FLAC only
        argv = {"metaflac", "--remove-all-tags", "--set-tag=TITLE=Привет", "--set-tag=ARTIST=Первый",
                "--set-tag=ARTIST=Второй", "--import-picture-from=3|image/png|Описание||" + picturePath, path};
        break;
      case TKind::Vorbis:
        BD_REQUIRE_TOOL_OR_SKIP("vorbiscomment");
        argv = {"vorbiscomment", "-w", "-t", "TITLE=Привет", "-t", "ARTIST=Первый", "-t", "ARTIST=Второй", path};
        break;
      case TKind::Opus:
        // opusenc encodes tone.wav again with the tags and picture, replacing the file Encode
        // wrote.
        argv = {"opusenc", "--quiet", "--title", "Привет", "--artist", "Первый", "--artist", "Второй", "--picture",
                "3|image/png|Описание||" + picturePath, dir / "tone.wav", path};
        break;
    }
    const auto run = test::RunProgram(argv);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    const TTagRead read = ReadWithOurs(path, kind.kind);
    EXPECT_EQ(read.result, 0);
    std::vector<std::pair<std::string, std::string>> comments;
    // Only TITLE and ARTIST are compared, because the tools may add comments of their own.
    for (const auto& [name, text] : read.comments)
      if (name == "TITLE" || name == "ARTIST") comments.emplace_back(name, text);
    EXPECT_EQ(comments, expected);
    if (kind.kind == TKind::Vorbis) continue;  // vorbiscomment writes no pictures
    ASSERT_EQ(read.pictures.size(), 1u);
    EXPECT_EQ(read.pictures[0].data, picture);
    EXPECT_EQ(read.pictures[0].info.Description, "Описание");
    EXPECT_EQ(read.pictures[0].info.MIMEType, "image/png");
    EXPECT_EQ(read.pictures[0].info.Width, 10u);
    EXPECT_EQ(read.pictures[0].info.Height, 20u);
  }
}

// mutagen writes, with a comment packet long enough to span several pages; we read.
TEST(VorbisInterop, WeReadWhatMutagenWrites) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // The lyrics repeat a phrase 3000 times, so the comment packet spans several Ogg pages. FLAC
  // gets a picture block, while Ogg files get a base64 METADATA_BLOCK_PICTURE comment.
  constexpr const char* kMutagenWrite = R"(
import base64, sys
import mutagen, mutagen.flac
f = mutagen.File(sys.argv[1])
picture = mutagen.flac.Picture()
picture.type, picture.mime, picture.desc = 3, "image/png", "Описание"
picture.width, picture.height, picture.depth = 10, 20, 24
picture.data = open(sys.argv[2], "rb").read()
f.tags["TITLE"] = "Привет"
f.tags["ARTIST"] = ["Первый", "Второй"]
f.tags["LYRICS"] = "строка " * 3000
if isinstance(f, mutagen.flac.FLAC):
    f.clear_pictures()
    f.add_picture(picture)
else:
    f.tags["METADATA_BLOCK_PICTURE"] = [base64.b64encode(picture.write()).decode()]
f.save()
)";
  for (const TKindInfo& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    REQUIRE_TOOLS_FOR(kind);
    test::TTempDir dir;
    const std::string path = Encode(dir, kind);
    const std::string picture = MakePicture(dir);
    const auto run = test::RunProgram({kPython, "-c", kMutagenWrite, path, dir / "cover.png"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    const TTagRead read = ReadWithOurs(path, kind.kind);
    EXPECT_EQ(read.result, 0);
    std::string lyrics;
    std::vector<std::string> artists;
    for (const auto& [name, text] : read.comments) {
      if (name == "LYRICS") lyrics = text;
      if (name == "ARTIST") artists.push_back(text);
    }
    EXPECT_EQ(artists, (std::vector<std::string>{"Первый", "Второй"}));
    // Only the byte length of the long value is compared.
    EXPECT_EQ(lyrics.size(), std::string("строка ").size() * 3000);
    if (kind.kind == TKind::OggFlac) continue;  // mutagen writes no PICTURE blocks in Ogg FLAC
    ASSERT_EQ(read.pictures.size(), 1u);
    EXPECT_EQ(read.pictures[0].data, picture);
    EXPECT_EQ(read.pictures[0].info.Description, "Описание");
  }
}

// Small changes go in place, big ones through a temporary file with more header pages; the
// reference tools accept both and the audio decodes to the same samples.
TEST(VorbisInterop, RewrittenFilesStayValidAndKeepTheirAudio) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  for (const TKindInfo& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    REQUIRE_TOOLS_FOR(kind);
    test::TTempDir dir;
    const std::string path = Encode(dir, kind);
    const std::string md5 = test::DecodedAudioMD5(path);
    ASSERT_FALSE(md5.empty());
    // The encoder's page count, used to show that the large comment grows the header. For native
    // FLAC it is never used.
    const size_t pages = test::SplitPages(test::ReadWholeFile(path)).size();
    // The sizes run small, then large, then small again, so the file is grown to more pages and
    // then shrunk back.
    for (const size_t size : {size_t{20}, size_t{30000}, size_t{5}}) {
      SCOPED_TRACE(size);
      ASSERT_EQ(WriteWithOurs(path, kind.kind, {{"COMMENT", std::string(size, 'c')}}), 0);
      EXPECT_TRUE(ToolsAccept(path, kind.kind));
      EXPECT_EQ(test::DecodedAudioMD5(path), md5);
      // Native FLAC has no Ogg pages or mutagen check here.
      if (kind.kind == TKind::Flac) continue;
      const auto rewritten = test::SplitPages(test::ReadWholeFile(path));
      EXPECT_TRUE(test::PagesAreConsistent(rewritten));
      if (size == 30000) {
        // A 30000-byte comment cannot fit in the header pages the encoder wrote.
        EXPECT_GT(rewritten.size(), pages);
      }
      const nlohmann::json read = MutagenRead(path);
      ASSERT_FALSE(read.is_null());
      // COMMENT is appended on the first write and replaced where it stands afterwards, so it
      // stays the last comment mutagen lists.
      EXPECT_EQ(read["comments"].back()[1].get<std::string>().size(), size);
    }
  }
}

// Every real file we can write to: a grown comment forces the rewrite path; the result
// must be as valid to the reference tools as the original was, with the same audio.
TEST(VorbisInterop, RewrittenRealFilesKeepTheirAudio) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  BD_REQUIRE_TOOL_OR_SKIP("ogginfo");
  std::ifstream in(test::CorpusDir() / "EXPECTED.json");
  const nlohmann::json expected = nlohmann::json::parse(in);
  test::TTempDir dir;
  int rewritten = 0;
  for (const auto& [name, entry] : expected.items()) {
    // Each entry of EXPECTED.json may hold a "sniff" object with the file's magic and Ogg codec.
    const auto sniff = entry.value("sniff", nlohmann::json::object());
    const std::string codec = sniff.value("ogg_codec", "");
    const TKind kind = sniff.value("magic", "") == "fLaC" ? TKind::Flac
                       : codec == "flac"                  ? TKind::OggFlac
                       : codec == "vorbis"                ? TKind::Vorbis
                       : codec == "opus"                  ? TKind::Opus
                                                          : TKind::Flac;
    if (sniff.value("magic", "") != "fLaC" && codec != "flac" && codec != "vorbis" && codec != "opus") continue;
    SCOPED_TRACE(name);
    const std::string path = dir / "copy";
    // One copy file is overwritten for every entry. Owner write permission is added so the save
    // can succeed.
    std::filesystem::copy_file(test::CorpusDir() / name, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    const TTagRead before = ReadWithOurs(path, kind);
    // Files our reader does not load are left out of the count.
    if (before.result != 0) continue;  // files we do not write to
    const bool accepted = ToolsAccept(path, kind);
    const std::string md5 = test::DecodedAudioMD5(path);

    ASSERT_EQ(WriteWithOurs(path, kind, {{"COMMENT", std::string(9000, 'c')}}), 0);
    // Validity is only demanded of the rewrite when the tools accepted the original.
    if (accepted) {
      EXPECT_TRUE(ToolsAccept(path, kind));
    }
    // An empty hash means the original did not decode, so there is no audio to compare.
    if (!md5.empty()) {
      EXPECT_EQ(test::DecodedAudioMD5(path), md5);
    }
    // Every other comment with a value, and every picture, is still there.
    const auto kept = [](const TTagRead& read) {
      std::vector<std::pair<std::string, std::string>> comments;
      for (const auto& comment : read.comments)
        if (comment.first != "COMMENT" && !comment.second.empty()) comments.push_back(comment);
      return comments;
    };
    const TTagRead after = ReadWithOurs(path, kind);
    EXPECT_EQ(kept(after), kept(before));
    EXPECT_EQ(after.pictures.size(), before.pictures.size());
    ++rewritten;
  }
  // The test fails if fewer than 60 files were rewritten, so skipping most entries cannot pass
  // unnoticed.
  EXPECT_GE(rewritten, 60);
}

}  // namespace
}  // namespace bd

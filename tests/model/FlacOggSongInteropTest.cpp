// FLAC, Ogg Vorbis and Opus songs against independent tools: mutagen reads the songs and
// covers we write and we read what mutagen writes; flac, ogginfo and ffmpeg find the
// streams whole and the audio unchanged after a write; bdtag shows the corpus streams as
// mutagen or ffprobe measure them.

#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "CorpusShow.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::RunProgram;
using test::TTempDir;

#define REQUIRE_ENCODERS_OR_SKIP()         \
  do {                                     \
    BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");     \
    BD_REQUIRE_TOOL_OR_SKIP("flac");       \
    BD_REQUIRE_TOOL_OR_SKIP("oggenc");     \
    BD_REQUIRE_TOOL_OR_SKIP("opusenc");    \
    BD_REQUIRE_TOOL_OR_SKIP("ogginfo");    \
  } while (0)

enum class TCodec { Flac, OggFlac, Vorbis, Opus };

struct TEncoded {
  TCodec Codec;
  std::string Path;
};

// A three-second tone from each reference encoder. The Ogg FLAC stream is named ".ogg"
// too, as some programs name it.
std::vector<TEncoded> EncodeTones(const TTempDir& dir) {
  const std::string wav = dir / "tone.wav";
  EXPECT_EQ(RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac", "2",
                        "-ar", "44100", wav})
                .ExitCode,
            0);
  const std::vector<std::pair<TEncoded, std::vector<std::string>>> encoders = {
      {{TCodec::Flac, dir / "native.flac"}, {"flac", "-s", "-f", "-o", dir / "native.flac", wav}},
      {{TCodec::OggFlac, dir / "ogg-flac.ogg"}, {"flac", "-s", "-f", "--ogg", "-o", dir / "ogg-flac.ogg", wav}},
      {{TCodec::Vorbis, dir / "vorbis.ogg"}, {"oggenc", "-Q", "-o", dir / "vorbis.ogg", wav}},
      {{TCodec::Opus, dir / "opus.ogg"}, {"opusenc", "--quiet", wav, dir / "opus.ogg"}},
  };
  std::vector<TEncoded> files;
  for (const auto& [file, argv] : encoders) {
    const auto run = RunProgram(argv);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    files.push_back(file);
  }
  return files;
}

// What the stream's own tool says of it: flac decodes and checks every frame, ogginfo
// checks the pages' numbers and checksums and the headers.
test::TCommandResult CheckStream(TCodec codec, const std::string& path) {
  return codec == TCodec::Flac || codec == TCodec::OggFlac ? RunProgram({"flac", "-t", "-s", path})
                                                           : RunProgram({"ogginfo", "-q", path});
}

std::string Python(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{test::kSystemPython, "-c", script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto result = RunProgram(argv);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  return result.Out;
}

// The comments as mutagen reads them, names in upper case, and every picture: FLAC's
// PICTURE blocks and the METADATA_BLOCK_PICTURE comments, each as type, MIME, description
// and data in hex.
constexpr const char* kMutagenDump = R"(
import base64, json, sys
import mutagen
from mutagen.flac import Picture
f = mutagen.File(sys.argv[1])
comments, pictures = {}, []
for name, value in (f.tags or []):
    if name.upper() == "METADATA_BLOCK_PICTURE":
        pictures.append(Picture(base64.b64decode(value)))
    else:
        comments.setdefault(name.upper(), []).append(value)
pictures = list(getattr(f, "pictures", [])) + pictures
print(json.dumps({"kind": type(f).__name__, "comments": comments,
                  "pictures": [[p.type, p.mime, p.desc, p.data.hex()] for p in pictures]}))
)";

nlohmann::json Mutagen(const std::string& path) { return nlohmann::json::parse(Python(kMutagenDump, {path})); }

// A cover of some kilobytes outgrows the encoders' padding, so the files are rebuilt.
TEST(FlacOggSongInterop, MutagenReadsWhatWeWriteAndTheStreamsStayWhole) {
  REQUIRE_ENCODERS_OR_SKIP();
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  TTempDir dir;
  const std::string cover = test::Jpeg(300, 300);
  for (const TEncoded& file : EncodeTones(dir)) {
    SCOPED_TRACE(file.Path);
    ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
    const std::string md5 = test::DecodedAudioMD5(file.Path);
    ASSERT_FALSE(md5.empty());
    const TSong song = test::CyrillicSong();
    ASSERT_TRUE(WriteSong(file.Path, song)) << LastWriteError();
    ASSERT_TRUE(SetCover(file.Path)) << LastWriteError();

    const nlohmann::json read = Mutagen(file.Path);
    const std::map<std::string, std::string> expected = {
        {"TITLE", song.Title},     {"ARTIST", song.Artist},     {"ALBUM", song.Album},         {"DATE", song.Year},
        {"TRACKNUMBER", song.Track}, {"GENRE", song.Genre},     {"COMMENT", song.Comment},     {"COMPOSER", song.Composer},
        {"COPYRIGHT", song.Copyright}, {"URL", song.URL},       {"ENCODER", song.Encoder},     {"LYRICS", song.Lyrics},
    };
    for (const auto& [name, text] : expected)
      EXPECT_EQ(read["comments"].value(name, nlohmann::json()), nlohmann::json({text})) << name;
    // mutagen reads no pictures of Ogg FLAC streams.
    if (file.Codec != TCodec::OggFlac) {
      const int type = file.Codec == TCodec::Flac ? 3 : 0;
      EXPECT_EQ(read["pictures"], nlohmann::json::array({{type, "image/jpeg", "", test::Hex(cover)}}));
    }
    const auto check = CheckStream(file.Codec, file.Path);
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    EXPECT_EQ(test::DecodedAudioMD5(file.Path), md5);

    ASSERT_TRUE(DeleteCover(file.Path)) << LastWriteError();
    EXPECT_TRUE(Mutagen(file.Path)["pictures"].empty());
    EXPECT_FALSE(LoadCover(file.Path));
    EXPECT_EQ(CheckStream(file.Codec, file.Path).ExitCode, 0);
    EXPECT_EQ(test::DecodedAudioMD5(file.Path), md5);
  }
}

TEST(FlacOggSongInterop, WeReadWhatMutagenWrites) {
  REQUIRE_ENCODERS_OR_SKIP();
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  TTempDir dir;
  const std::string cover = test::Jpeg(20, 20);
  const std::string coverPath = dir.WriteFile("cover.jpg", cover);
  for (const TEncoded& file : EncodeTones(dir)) {
    if (file.Codec == TCodec::OggFlac) continue;  // mutagen writes no pictures there
    SCOPED_TRACE(file.Path);
    Python(R"(
import base64, sys
import mutagen
from mutagen.flac import Picture
f = mutagen.File(sys.argv[1])
f["title"] = "Кукушка"; f["Artist"] = ["Кино", "Виктор Цой"]; f["ALBUM"] = "Чёрный альбом"; f["date"] = "1990"
f["tracknumber"] = "5"; f["genre"] = "Свой жанр"; f["comment"] = "Комментарий"; f["lyrics"] = "Песен ещё\rненаписанных"
picture = Picture()
picture.type = 3; picture.mime = "image/jpeg"; picture.data = open(sys.argv[2], "rb").read()
if hasattr(f, "add_picture"):
    f.add_picture(picture)
else:
    f["metadata_block_picture"] = base64.b64encode(picture.write()).decode("ascii")
f.save()
)",
           {file.Path, coverPath});
    TSong song;
    ASSERT_TRUE(ReadSong(file.Path, song));
    EXPECT_EQ(song.Title, "Кукушка");
    EXPECT_EQ(song.Artist, "Кино\r\nВиктор Цой");  // both values, one a line
    EXPECT_EQ(song.Album, "Чёрный альбом");
    EXPECT_EQ(song.Year, "1990");
    EXPECT_EQ(song.Track, "5");
    EXPECT_EQ(song.Genre, "Свой жанр");
    EXPECT_EQ(song.Comment, "Комментарий");
    EXPECT_EQ(song.Lyrics, "Песен ещё\rненаписанных");
    EXPECT_EQ(song.Performance.SampleRate, file.Codec == TCodec::Opus ? "48000" : "44100");
    EXPECT_EQ(song.Performance.Channel, "Stereo");
    EXPECT_NEAR(song.Performance.Duration, 3.0, 0.05);
    ASSERT_TRUE(LoadCover(file.Path));
    EXPECT_EQ(CoverImage().Bytes(), cover);
  }
}

// --- The corpus ---

bool IsFlacOrOggName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".flac") || name.ends_with(".ogg");
}

// Where bdtag and both tools differ, and why; each was measured.
const std::map<std::string, std::string> kExplainedDifferences = {
    {"music-metadata/ogg/audio.flac.ogg",
     "duration: written as a stream, STREAMINFO counts no samples; the tools take the last granule position"},
    {"mutagen/106-short-picture-block-size.flac",
     "bit rate: a cut-down file, 4,692 bytes in 3.7 s are 10 kbit/s; mutagen gives 1098"},
    {"tinytag/no_audio.ogg", "duration: no page carries a granule position; ours is estimated from the bit rate"},
    {"lofty/fuzz/assets/vorbisfile_read_from/order01d_IDX_62_RAND_1029626158139888904228417_minimized_403.ogg",
     "duration: the same estimate for a fuzzed file without granule positions"},
    {"lofty/fuzz/assets/vorbisfile_read_from/order01d_IDX_32_RAND_22064097693866277502540.ogg",
     "duration: a fuzzed page overlaps the last one; ours is the last page's granule position"},
    {"taglib/multiplex.ogg", "everything: the first stream is Theora video; only the first stream's headers are read"},
    {"taglib-sharp/corrupt/missing_flag.ogg",
     "everything: the comment packet's later pages lack the continued-packet flag; mutagen refuses the file too"},
    {"tinytag/invalid_block_sizes.flac",
     "bit rate: 295 bytes in 0.1 s are at most 24 kbit/s; mutagen's 1920 follows the broken block sizes"},
};

using test::TReference;

// mutagen's bit rate of FLAC is that of the audio, as ours; ffprobe's format bit rate
// counts the whole file, so only its stream's bit rate, where it gives one, is compared.
std::vector<TReference> References(const nlohmann::json& expected) {
  std::vector<TReference> references;
  if (const auto mutagen = test::MutagenReference(expected)) references.push_back(*mutagen);
  const nlohmann::json ffprobe = expected.value("ffprobe", nlohmann::json());
  if (ffprobe.is_object() && ffprobe.contains("streams"))
    for (const nlohmann::json& stream : ffprobe["streams"])
      if (stream.value("codec_type", "") == "audio") {
        TReference reference = test::FfprobeReference(stream);
        if (!reference.Duration) reference.Duration = test::JsonNumber<double>(ffprobe, "duration");
        references.push_back(reference);
        break;
      }
  return references;
}

int64_t ChannelCount(const std::string& mode) {
  if (mode == "Mono") return 1;
  if (mode == "Stereo") return 2;
  return mode == "Multichannel" || mode == "Multi Channel" ? 3 : 0;  // three or more
}

// Agreement with one tool: the duration within 1 % or 0.1 s, the bit rate within 1 % or
// 1 kbit/s, sample rate and channels equal.
std::vector<std::string> Differences(const nlohmann::json& performance, const TReference& reference) {
  std::vector<std::string> differences;
  const double duration = performance["duration"];
  if (reference.Duration && std::abs(duration - *reference.Duration) > std::max(0.1, *reference.Duration * 0.01))
    differences.push_back("duration");
  const double bitRate = performance["bitrate"];
  if (reference.BitRate && *reference.BitRate > 0 &&
      std::abs(bitRate - *reference.BitRate / 1000) > std::max(1.0, *reference.BitRate / 1000 * 0.01))
    differences.push_back("bit rate");
  if (reference.SampleRate && performance["samplerate"] != std::to_string(*reference.SampleRate))
    differences.push_back("sample rate");
  const int64_t channels = ChannelCount(performance["channel"]);
  if (reference.Channels && channels != *reference.Channels && !(channels == 3 && *reference.Channels >= 3))
    differences.push_back("channels");
  return differences;
}

TEST(FlacOggSongCorpus, BdtagShowsTheStreamAsMutagenOrFfprobeMeasureIt) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  int compared = 0;
  int explained = 0;
  for (const auto& [file, song, expected] : test::ShowWholeCorpus(BD_BDTAG_PATH)) {
    if (!IsFlacOrOggName(file)) continue;
    const std::vector<TReference> references = expected.is_null() ? std::vector<TReference>() : References(expected);
    if (references.empty()) continue;  // neither tool reads the file
    std::vector<std::string> differences;
    bool agrees = false;
    for (const TReference& tool : references) {
      differences = Differences(song["performance"], tool);
      agrees = agrees || differences.empty();
    }
    if (kExplainedDifferences.contains(file)) {
      EXPECT_FALSE(agrees) << file << " agrees now: its explanation is stale";
      ++explained;
      continue;
    }
    ++compared;
    EXPECT_TRUE(agrees) << file << ": " << song["performance"].dump() << " differs in "
                        << testing::PrintToString(differences) << " from " << expected.dump().substr(0, 600);
  }
  EXPECT_GE(compared, 50);
  EXPECT_EQ(explained, static_cast<int>(kExplainedDifferences.size())) << "an explained file is missing";
}

// Every corpus file is written a song and a large cover: what ffmpeg decoded before it
// decodes the same after, a stream its own tool found whole stays whole, and a refused
// write leaves the file byte for byte.
TEST(FlacOggSongCorpus, WritingKeepsTheAudio) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  BD_REQUIRE_TOOL_OR_SKIP("ogginfo");
  const std::string kNothingDecoded = "MD5=d41d8cd98f00b204e9800998ecf8427e\n";
  TTempDir dir;
  ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(600, 600)));
  int written = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    const std::string name = std::filesystem::relative(entry.path(), test::CorpusDir()).string();
    if (!entry.is_regular_file() || !IsFlacOrOggName(name)) continue;
    SCOPED_TRACE(name);
    const std::string original = test::ReadWholeFile(entry.path());
    const std::string path = dir.WriteFile(entry.path().extension() == ".flac" ? "copy.flac" : "copy.ogg", original);
    const std::string md5 = test::DecodedAudioMD5(path);
    TSong song;
    ASSERT_TRUE(ReadSong(path, song));
    const TCodec codec = entry.path().extension() == ".flac" || song.Performance.Encoder.find("FLAC") != std::string::npos
                             ? TCodec::Flac
                             : TCodec::Vorbis;
    const bool wholeBefore = CheckStream(codec, path).ExitCode == 0;
    bool changed = WriteSong(path, test::CyrillicSong()).Ok();
    if (!changed) {
      EXPECT_EQ(test::ReadWholeFile(path), original) << LastWriteError();
    }
    const std::string beforeCover = test::ReadWholeFile(path);
    if (SetCover(path)) {
      changed = true;
    } else {
      EXPECT_EQ(test::ReadWholeFile(path), beforeCover) << LastWriteError();
    }
    if (!changed) continue;
    ++written;
    TSong read;
    ASSERT_TRUE(ReadSong(path, read));
    EXPECT_EQ(read.Title, test::CyrillicSong().Title);
    if (wholeBefore) {
      const auto check = CheckStream(codec, path);
      EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    }
    if (!md5.empty() && md5 != kNothingDecoded) {
      EXPECT_EQ(test::DecodedAudioMD5(path), md5);
    }
  }
  EXPECT_GE(written, 50);
}

}  // namespace
}  // namespace bd

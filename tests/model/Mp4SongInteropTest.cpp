// MP4 songs against independent tools: mutagen reads what WriteSong and SetCover write,
// we read what mutagen and AtomicParsley write, ffmpeg decodes the same audio after a
// large cover, and bdtag shows the corpus files' stream as ffprobe measures it.

#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "CorpusShow.h"
#include "TagLibReader.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::RunProgram;
using test::TTempDir;

// The interpreter that runs the mutagen scripts below.
constexpr const char* kPython = test::kSystemPython;


// Three seconds of a tone, its moov before the media as for streaming.
std::string MakeAudioFile(const TTempDir& dir, const std::string& name, const std::string& codec) {
  const std::string path = dir / name;
  // A nonzero exit is only recorded as a test failure, and the path is still returned, so the
  // caller goes on even if no file was made.
  const auto result = RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                  "-ac", "2", "-c:a", codec, "-movflags", "+faststart", path});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  return path;
}

// Runs script with the system Python and the given arguments and returns its standard output; a
// nonzero exit counts as a test failure but whatever was printed is still returned.
std::string Python(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{kPython, "-c", script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto result = RunProgram(argv);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  return result.Out;
}

// Every item as mutagen sees it: texts, number pairs as lists, pictures as format and hex.
constexpr const char* kMutagenDump = R"(
import json, sys
from mutagen.mp4 import MP4, MP4Cover
def plain(value):
    if isinstance(value, MP4Cover):
        return {"format": int(value.imageformat), "hex": bytes(value).hex()}
    if isinstance(value, tuple):
        return list(value)
    return value
tags = MP4(sys.argv[1]).tags or {}
print(json.dumps({key: [plain(v) for v in values] for key, values in tags.items()}))
)";

// Parses what kMutagenDump prints: each MP4 item name, such as ©nam, maps to the list of its
// values.
nlohmann::json MutagenItems(const std::string& path) { return nlohmann::json::parse(Python(kMutagenDump, {path})); }

TEST(Mp4SongInterop, MutagenReadsWhatWeWrite) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  TTempDir dir;
  const std::string path = MakeAudioFile(dir, "song.m4a", "aac");
  // The file's own total stays; the one after the slash in the song is not taken.
  Python("import sys; from mutagen.mp4 import MP4; f = MP4(sys.argv[1]); f['trkn'] = [(1, 14)]; f.save()", {path});
  const TSong song = test::CyrillicSong();
  ASSERT_TRUE(WriteSong(path, song)) << LastWriteError();
  const std::string cover = test::Jpeg(40, 30);
  ASSERT_TRUE(CoverImage().LoadFromBytes(cover));
  ASSERT_TRUE(SetCover(path)) << LastWriteError();

  const auto items = MutagenItems(path);
  const std::map<std::string, std::string> texts = {
      {"©nam", song.Title},    {"©ART", song.Artist},   {"©alb", song.Album},     {"©day", song.Year},
      {"©cmt", song.Comment},  {"©wrt", song.Composer}, {"cprt", song.Copyright}, {"©url", song.URL},
      {"©enc", song.Encoder},  {"©lyr", song.Lyrics},   {"©gen", "Rock"},  // mutagen names the "gnre" index
  };
  // Each text item must hold exactly one value equal to the song's field; a missing key gives null
  // and fails.
  for (const auto& [key, text] : texts) EXPECT_EQ(items.value(key, nlohmann::json()), nlohmann::json({text})) << key;
  // The track number 3 comes from the song, while the total 14 that mutagen wrote stays.
  EXPECT_EQ(items["trkn"], nlohmann::json::parse("[[3, 14]]"));
  EXPECT_EQ(items["©too"].size(), 1u) << "ffmpeg's encoding tool stays";
  ASSERT_EQ(items["covr"].size(), 1u);
  EXPECT_EQ(items["covr"][0]["format"], 13);  // JPEG
  // The cover is stored byte for byte as it was loaded.
  EXPECT_EQ(items["covr"][0]["hex"], test::Hex(cover));

  // Deleting the cover removes the covr item entirely rather than leaving it empty.
  ASSERT_TRUE(DeleteCover(path)) << LastWriteError();
  EXPECT_FALSE(MutagenItems(path).contains("covr"));
}

// Used by the mutagen and AtomicParsley tests, which write the same values: the track 5 of 10
// reads back as "5", and the lone \r in the lyrics comes back as \r\n.
void ExpectSongAndCover(const std::string& path, const std::string& cover) {
  TSong song;
  ASSERT_TRUE(ReadSong(path, song));
  EXPECT_EQ(song.Title, "Кукушка");
  EXPECT_EQ(song.Artist, "Кино");
  EXPECT_EQ(song.Album, "Чёрный альбом");
  EXPECT_EQ(song.Year, "1990");
  EXPECT_EQ(song.Track, "5");
  EXPECT_EQ(song.Genre, "Свой жанр");
  EXPECT_EQ(song.Comment, "Комментарий");
  EXPECT_EQ(song.Composer, "Виктор Цой");
  EXPECT_EQ(song.Copyright, "© 1990");
  EXPECT_EQ(song.Lyrics, "Песен ещё ненаписанных\r\nсколько?");
  // Sample rate and channels are compared as text, and the duration must be within 0.05 s of the
  // three seconds that ffmpeg generated.
  EXPECT_EQ(song.Performance.SampleRate, "44100");
  EXPECT_EQ(song.Performance.Channel, "2");
  EXPECT_NEAR(song.Performance.Duration, 3.0, 0.05);
  ASSERT_TRUE(LoadCover(path));
  EXPECT_EQ(CoverImage().Bytes(), cover);
}

TEST(Mp4SongInterop, WeReadWhatMutagenWrites) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  TTempDir dir;
  const std::string path = MakeAudioFile(dir, "song.m4a", "aac");
  const std::string cover = test::Jpeg(20, 20);
  const std::string coverPath = dir.WriteFile("cover.jpg", cover);
  Python(R"(
import sys
from mutagen.mp4 import MP4, MP4Cover
f = MP4(sys.argv[1])
f["\xa9nam"] = "Кукушка"; f["\xa9ART"] = "Кино"; f["\xa9alb"] = "Чёрный альбом"; f["\xa9day"] = "1990"
f["trkn"] = [(5, 10)]; f["\xa9gen"] = "Свой жанр"; f["\xa9cmt"] = "Комментарий"; f["\xa9wrt"] = "Виктор Цой"
f["cprt"] = "© 1990"; f["\xa9lyr"] = "Песен ещё ненаписанных\rсколько?"
f["covr"] = [MP4Cover(open(sys.argv[2], "rb").read(), MP4Cover.FORMAT_JPEG)]
f.save()
)",
         {path, coverPath});
  ExpectSongAndCover(path, cover);
}

TEST(Mp4SongInterop, WeReadWhatAtomicParsleyWrites) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("AtomicParsley");
  TTempDir dir;
  const std::string path = MakeAudioFile(dir, "song.m4a", "aac");
  const std::string cover = test::Jpeg(20, 20);
  const std::string coverPath = dir.WriteFile("cover.jpg", cover);
  // --overWrite makes AtomicParsley change the file in place, so path itself is read back
  // afterwards.
  const auto result = RunProgram({"AtomicParsley", path, "--overWrite", "--title", "Кукушка", "--artist", "Кино",
                                  "--album", "Чёрный альбом", "--year", "1990", "--tracknum", "5/10", "--genre",
                                  "Свой жанр", "--comment", "Комментарий", "--composer", "Виктор Цой", "--copyright",
                                  "© 1990", "--lyrics", "Песен ещё ненаписанных\rсколько?", "--artwork", coverPath});
  ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  ExpectSongAndCover(path, cover);
}

// A cover far larger than the padding moves the media data of a file whose moov comes
// first; every chunk offset must follow it.
TEST(Mp4SongInterop, AudioIsUnchangedAfterALargeCover) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  TTempDir dir;
  // AAC and ALAC files go through the same steps: the decoded digest is taken before any write and
  // compared after the cover is set.
  for (const char* codec : {"aac", "alac"}) {
    SCOPED_TRACE(codec);
    const std::string path = MakeAudioFile(dir, std::string(codec) + ".m4a", codec);
    const std::string md5 = test::DecodedAudioMD5(path);
    ASSERT_FALSE(md5.empty());
    ASSERT_TRUE(WriteSong(path, test::CyrillicSong())) << LastWriteError();
    ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(1500, 1500)));
    ASSERT_TRUE(SetCover(path)) << LastWriteError();
    // Equal digests show that the decoder still finds every sample after the media data moved.
    EXPECT_EQ(test::DecodedAudioMD5(path), md5);
    TSong song;
    ASSERT_TRUE(ReadSong(path, song));
    EXPECT_EQ(song.Title, test::CyrillicSong().Title);
    EXPECT_NEAR(song.Performance.Duration, 3.0, 0.05);
  }
}

// mutagen keeps several values of a field as several data atoms of one item, as taggers
// built on it write them. bdtag shows them as lines; `bdtag set` of such a field leaves
// the one value it sets, which mutagen, TagLib and bdtag show alike; a field it does not
// set keeps its values.
class Mp4SongBdtagInterop : public ::testing::Test {
 protected:
  // bdtag takes its configuration from a fresh temporary folder, so no existing settings affect
  // its output; TearDown unsets the variable rather than restoring an earlier value.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  TTempDir config;
  TTempDir dir;
};

TEST_F(Mp4SongBdtagInterop, FieldSetByBdtagReplacesEveryValue) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const std::string path = MakeAudioFile(dir, "song.m4a", "aac");
  Python(R"(
import sys
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
f["\xa9nam"] = ["Кукушка"]; f["\xa9ART"] = ["Кино", "Виктор Цой"]; f["\xa9cmt"] = ["один", "два"]
f["\xa9gen"] = ["Rock", "New Wave"]
f.save()
)",
         {path});
  const std::string md5 = test::DecodedAudioMD5(path);
  ASSERT_FALSE(md5.empty());
  // Each call runs bdtag show again, so every expectation sees the file as it is at that moment.
  const auto show = [&] {
    const auto result = RunProgram({BD_BDTAG_PATH, "show", "--json", path});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  };
  // bdtag's JSON joins several values of one item with \r\n.
  EXPECT_EQ(show()["artist"], "Кино\r\nВиктор Цой");
  EXPECT_EQ(show()["genre"], "Rock\r\nNew Wave");

  // Only artist and comment are set; title and genre are left out and must come through unchanged.
  const auto set = RunProgram({BD_BDTAG_PATH, "set", "--artist", "Наутилус", "--comment", "Комментарий", path});
  ASSERT_EQ(set.ExitCode, 0) << set.Out << set.Err;

  const auto items = MutagenItems(path);
  EXPECT_EQ(items["©ART"], nlohmann::json({"Наутилус"}));
  EXPECT_EQ(items["©cmt"], nlohmann::json({"Комментарий"}));
  EXPECT_EQ(items["©gen"], nlohmann::json({"Rock", "New Wave"}));
  EXPECT_EQ(items["©nam"], nlohmann::json({"Кукушка"}));
  const auto taglib = test::TagLibProperties(path);
  EXPECT_EQ(taglib.at("ARTIST"), std::vector<std::string>{"Наутилус"});
  EXPECT_EQ(taglib.at("COMMENT"), std::vector<std::string>{"Комментарий"});
  EXPECT_EQ(taglib.at("GENRE"), (std::vector<std::string>{"Rock", "New Wave"}));
  const nlohmann::json shown = show();
  EXPECT_EQ(shown["artist"], "Наутилус");
  EXPECT_EQ(shown["comment"], "Комментарий");
  EXPECT_EQ(shown["genre"], "Rock\r\nNew Wave");
  // The audio still decodes the same after bdtag rewrote the tags.
  EXPECT_EQ(test::DecodedAudioMD5(path), md5);
}

// --- The corpus ---

// Files where bdtag and ffprobe differ, and why; found by measuring each.
const std::map<std::string, std::string> kExplainedDifferences = {
    {"tinytag/mvhd_version_1.m4a",
     "fragmented and cut short: its movie and media headers both claim 34 hours; ffprobe sums the fragment index"},
    {"taglib/ac3.m4a", "bit rate: the track holds 1.024 s of AC-3 frames in 1.0 s; ffprobe gives the nominal 128 kbit/s"},
    {"taglib/eac3.m4a", "bit rate: the same for E-AC-3"},
    {"taglib/nonprintable-atom-type.m4a", "bit rate: the encoder declares 48 kbit/s, ffprobe measures 49.3"},
    {"lofty/fuzz/assets/mp4file_read_from/steam_at_mention_IDX_33_RAND_122808229373977607781108.m4a",
     "bit rate: declared 256 kbit/s; ffprobe measures a sample table damaged by the fuzzer"},
    {"lofty/fuzz/assets/mp4file_read_from/steam_at_mention_IDX_97_RAND_34488648178055098192895.m4a",
     "bit rate: the same damage"},
};

// Takes name by value so it can lowercase it in place, then matches the three MP4 extensions in
// any case.
bool IsMp4Name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".mp4") || name.ends_with(".m4a") || name.ends_with(".m4b");
}

// The last audio stream ffprobe measured, null without one.
const nlohmann::json* AudioStream(const nlohmann::json& probe) {
  const nlohmann::json* audio = nullptr;
  // Streams that are not audio or have no nonzero sample rate are skipped, and each later match
  // replaces the earlier one.
  if (probe.is_object() && probe.contains("streams"))
    for (const auto& stream : probe["streams"])
      if (stream.value("codec_type", "") == "audio" && stream.value("sample_rate", 0) != 0) audio = &stream;
  return audio;
}

// Within 1 %; the duration also within 0.05 s (ffprobe drops the encoder's priming
// that an edit list skips), the bit rate within the rounding to whole kbit/s. The bit
// rate is the encoder's declared average where it gives one (mutagen reads it too),
// else the measured one.
std::vector<std::string> Differences(const nlohmann::json& performance, const nlohmann::json& reference) {
  const nlohmann::json& probe = reference["ffprobe"];
  // The caller must first make sure an audio stream exists, because this dereference assumes one.
  const nlohmann::json& audio = *AudioStream(probe);
  std::vector<std::string> differences;
  const double duration = performance["duration"];
  // The tolerance is the larger of 1 % and 0.05 s: 0.05 s for a 3 s file, 2 s for a 200 s file.
  const auto near = [&](double expected) { return std::abs(duration - expected) <= std::max(0.01 * expected, 0.05); };
  // Either the stream's or the container's duration may match; the fallback -1 lies more than 0.05
  // from any duration of zero or more, so a missing value never matches.
  if (!near(audio.value("duration", -1.0)) && !near(probe.value("duration", -1.0))) differences.push_back("duration");
  if (performance["samplerate"] != std::to_string(audio.value("sample_rate", 0))) differences.push_back("sample rate");
  if (audio.contains("channels") && performance["channel"] != std::to_string(audio.value("channels", 0)))
    differences.push_back("channels");
  const double bitRate = performance["bitrate"];
  const nlohmann::json& mutagen = reference["mutagen"];
  // mutagen gives the bit rate in bit/s, so dividing by 1000 gives kbit/s as bdtag reports it;
  // without a mutagen result the declared rate is 0.
  const double declared = mutagen.is_object() ? mutagen["info"].value("bitrate", 0.0) / 1000 : 0;
  const double measured = audio.value("bit_rate", 0.0) / 1000;
  // A difference is recorded only when the rate is more than 0.5 from the declared value and also
  // outside the larger of 1 % and 0.5 of the measured one: a measured 128 allows 127.5 to 128.5,
  // and a measured 320 allows 316.8 to 323.2.
  if (std::abs(bitRate - declared) > 0.5 && std::abs(bitRate - measured) > std::max(0.01 * measured, 0.5))
    differences.push_back("bit rate");
  return differences;
}

TEST(Mp4SongCorpus, BdtagShowsTheStreamAsFfprobeMeasuresIt) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  int compared = 0;
  int explained = 0;
  // Each entry gives the corpus file's name, bdtag's JSON for it and the stored reference holding
  // the ffprobe and mutagen results.
  for (const auto& [file, song, expected] : test::ShowWholeCorpus(BD_BDTAG_PATH)) {
    if (!IsMp4Name(file)) continue;
    // Files without a reference or without a measured audio stream are skipped, which also keeps
    // Differences from dereferencing null.
    if (!expected.is_object() || !AudioStream(expected.value("ffprobe", nlohmann::json()))) continue;
    const std::vector<std::string> differences = Differences(song["performance"], expected);
    // Explained files are counted apart and must still differ, and the final count catches an
    // entry whose file no longer turns up.
    if (kExplainedDifferences.contains(file)) {
      EXPECT_FALSE(differences.empty()) << file << " agrees now: its explanation is stale";
      ++explained;
      continue;
    }
    ++compared;
    EXPECT_TRUE(differences.empty()) << file << ": " << song["performance"].dump() << " differs in "
                                     << testing::PrintToString(differences);
  }
  // The minimum count makes the test fail if the corpus shrinks or the filters skip almost
  // everything, instead of passing with nothing compared.
  EXPECT_GE(compared, 60);
  EXPECT_EQ(explained, static_cast<int>(kExplainedDifferences.size())) << "an explained file is missing";
}

// Every corpus file that ffmpeg decodes decodes the same after a song and a large cover
// were written; a refused write leaves the file byte for byte.
TEST(Mp4SongCorpus, WritingKeepsTheAudio) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  const std::map<std::string, std::string> kNotCompared = {
      {"lofty/files/assets/minimal/mp4_codec_als.mp4", "ffmpeg's ALS decoder gives another result on each run"},
  };
  // When the decoded digest equals this, the file is not compared.
  const std::string kNothingDecoded = "MD5=d41d8cd98f00b204e9800998ecf8427e\n";
  TTempDir dir;
  // The cover is loaded once into the shared CoverImage, and each SetCover call below writes it.
  ASSERT_TRUE(CoverImage().LoadFromBytes(test::Jpeg(1500, 1500)));
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::CorpusDir())) {
    const std::string name = std::filesystem::relative(entry.path(), test::CorpusDir()).string();
    if (!entry.is_regular_file() || !IsMp4Name(name) || kNotCompared.contains(name)) continue;
    SCOPED_TRACE(name);
    const std::string original = test::ReadWholeFile(entry.path());
    // Every corpus file is copied to the same temporary path, so the writes only ever change a
    // copy.
    const std::string path = dir.WriteFile("copy.m4a", original);
    const std::string md5 = test::DecodedAudioMD5(path);
    // If the song write is refused, the copy must still match the original byte for byte.
    bool changed = WriteSong(path, test::CyrillicSong()).Ok();
    if (!changed) {
      EXPECT_EQ(test::ReadWholeFile(path), original) << LastWriteError();
    }
    // The cover write is checked against the file as it stands after the song write, which may
    // already have changed it.
    const std::string beforeCover = test::ReadWholeFile(path);
    if (SetCover(path)) {
      changed = true;
    } else {
      EXPECT_EQ(test::ReadWholeFile(path), beforeCover) << LastWriteError();
    }
    // The audio is compared only when something was written and ffmpeg decoded audio from the copy
    // before the writes.
    if (!changed || md5.empty() || md5 == kNothingDecoded) continue;
    EXPECT_EQ(test::DecodedAudioMD5(path), md5);
    ++compared;
  }
  // At least 45 files must have been written and compared for the run to count.
  EXPECT_GE(compared, 45);
}

}  // namespace
}  // namespace bd

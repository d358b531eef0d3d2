// WAV files with an INFO list, AIFF and AIFF-C files and ".opus" files as ffmpeg and
// opusenc make them, written by bdtag set: ffprobe and mutagen read what we wrote, the
// audio decodes as before, and bdtag shows the corpus streams as the tools measure them.

#include "base/Text.h"
#include "formats/RiffInfo.h"
#include "model/SongFixtures.h"
#include "CorpusShow.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::RunProgram;
using TTags = std::map<std::string, std::string>;

class WavAiffOpusInterop : public ::testing::Test {
 protected:
  // Points bdtag's configuration at a temporary directory for each test, and TearDown removes the
  // variable.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  // Requires exit code 0 from any program, naming the program and its stderr in the failure.
  static void Run(const std::vector<std::string>& argv) {
    const auto result = RunProgram(argv);
    ASSERT_EQ(result.ExitCode, 0) << argv[0] << ": " << result.Err;
  }

  static void Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    Run(args);
  }

  // bdtag show's row of the file.
  static nlohmann::json Show(const std::string& file) {
    const auto result = RunProgram({BD_BDTAG_PATH, "show", "--json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  // The file's tags as ffprobe shows them, keys in lower case.
  static TTags Ffprobe(const std::string& file) {
    const auto result = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // A file with no tags has no "tags" key, so value() gives an empty object and the result is an
    // empty map.
    const nlohmann::json shown = nlohmann::json::parse(result.Out)["format"].value("tags", nlohmann::json::object());
    TTags tags;
    for (const auto& [key, value] : shown.items()) tags[key] = value.get<std::string>();
    return tags;
  }

  // The first audio stream as ffprobe measures it.
  static nlohmann::json FfprobeStream(const std::string& file) {
    const auto result = RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                    "stream=duration,bit_rate,sample_rate,channels", "-of", "json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // -select_streams a:0 limits the output to the first audio stream, and only that entry is
    // returned.
    return nlohmann::json::parse(result.Out)["streams"][0];
  }

  // mutagen's kind of file, its tags (each value's texts joined by "\r\n", names as
  // mutagen gives them: frame IDs for ID3) and its pictures' MIME types and data.
  static nlohmann::json Mutagen(const std::string& file) {
    // The script takes one of two paths. ID3 tags, which have getall, give frame IDs and APIC
    // pictures, keeping only frames whose text is a list. Other tags are read as name/value pairs
    // with upper-cased names, and a METADATA_BLOCK_PICTURE value is base64-decoded into a FLAC
    // picture block.
    static constexpr const char* kDump = R"(
import base64, json, sys
import mutagen
from mutagen.flac import Picture
f = mutagen.File(sys.argv[1])
tags, pictures = {}, []
if hasattr(f.tags, "getall"):
    for frame in f.tags.values():
        if frame.FrameID == "APIC":
            pictures.append([frame.mime, frame.data.hex()])
        elif hasattr(frame, "text") and isinstance(frame.text, list):
            tags[frame.FrameID] = "\r\n".join(str(t) for t in frame.text)
else:
    for name, value in f.tags:
        if name.upper() == "METADATA_BLOCK_PICTURE":
            picture = Picture(base64.b64decode(value))
            pictures.append([picture.mime, picture.data.hex()])
        else:
            tags[name.upper()] = "\r\n".join(f.tags[name])
print(json.dumps({"kind": type(f).__name__, "tags": tags, "pictures": pictures}))
)";
    const auto result = RunProgram({test::kSystemPython, "-c", kDump, file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  std::string Tone(const std::string& name, const std::vector<std::string>& options) {
    // Generates a 2 s, 440 Hz sine from ffmpeg's lavfi source. The options go after the input and
    // before the output path, so they apply to the output file.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(dir_ / name);
    Run(argv);
    return dir_ / name;
  }

  test::TTempDir config_;
  test::TTempDir dir_;
};

TEST_F(WavAiffOpusInterop, FfmpegsInfoListShowsWhatBdtagSetWrote) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // ffmpeg writes these values into the WAV's INFO list. The MD5 of the decoded audio is taken now
  // and compared after each bdtag set, so tagging must not change the sound.
  const std::string wav = Tone("info.wav", {"-metadata", "title=Old title", "-metadata", "artist=Old artist",
                                            "-metadata", "album=Old album", "-metadata", "date=2001", "-metadata",
                                            "comment=Old comment", "-metadata", "track=3"});
  const std::string md5 = test::DecodedAudioMD5(wav);
  ASSERT_FALSE(md5.empty());
  const TTags made = Ffprobe(wav);
  ASSERT_EQ(made.at("title"), "Old title");

  Bdtag({"set", "--title", "Звезда по имени Солнце", "--artist", "Кино", "--track", "4/12", "--comment",
         "Запись «Мелодии»", wav});
  // The album and the date were never ours to show: the tag lacked them.
  TTags expected = made;
  // The expected map starts from what ffprobe read before. Any tag bdtag set was not given, such
  // as the encoder, must come back unchanged.
  expected["title"] = "Звезда по имени Солнце";
  expected["artist"] = "Кино";
  expected["track"] = "4/12";
  expected["comment"] = "Запись «Мелодии»";
  EXPECT_EQ(Ffprobe(wav), expected);
  TRiffInfo info;
  ASSERT_TRUE(info.LoadFromFile(wav));
  EXPECT_EQ(info.GetText("INAM"), "Звезда по имени Солнце");
  // Fields not passed to bdtag set keep their INFO values. IPRD still holds the old album, and
  // ISFT matches the encoder ffprobe reported.
  EXPECT_EQ(info.GetText("IPRD"), "Old album");
  EXPECT_EQ(info.GetText("ISFT"), made.at("encoder"));

  // mutagen reads the ID3 tag, so the same values must also appear there under their frame IDs.
  const nlohmann::json tags = Mutagen(wav)["tags"];
  EXPECT_EQ(tags.value("TIT2", ""), "Звезда по имени Солнце");
  EXPECT_EQ(tags.value("TPE1", ""), "Кино");
  EXPECT_EQ(tags.value("TRCK", ""), "4/12");
  const nlohmann::json shown = Show(wav);
  EXPECT_EQ(shown["title"], "Звезда по имени Солнце");
  EXPECT_EQ(shown["comment"], "Запись «Мелодии»");
  EXPECT_EQ(test::DecodedAudioMD5(wav), md5);

  // A second set writes album and date, which then replace the INFO values ffprobe shows.
  Bdtag({"set", "--album", "Звезда", "--year", "1989", wav});
  expected["album"] = "Звезда";
  expected["date"] = "1989";
  EXPECT_EQ(Ffprobe(wav), expected);
  EXPECT_EQ(test::DecodedAudioMD5(wav), md5);
}

TEST_F(WavAiffOpusInterop, AWavWithoutAnInfoListGetsNone) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // With +bitexact the file has no LIST chunk, as the next line checks, and bdtag set must not add
  // one either.
  const std::string wav = Tone("plain.wav", {"-fflags", "+bitexact"});
  ASSERT_EQ(test::ReadWholeFile(wav).find("LIST"), std::string::npos);
  const std::string md5 = test::DecodedAudioMD5(wav);
  Bdtag({"set", "--title", "Кукушка", "--artist", "Кино", wav});
  EXPECT_EQ(test::ReadWholeFile(wav).find("LIST"), std::string::npos);
  const TTags shown = Ffprobe(wav);  // from the tag, which has empty frames too
  EXPECT_EQ(shown.at("title"), "Кукушка");
  EXPECT_EQ(shown.at("artist"), "Кино");
  EXPECT_EQ(Mutagen(wav)["tags"].value("TIT2", ""), "Кукушка");
  EXPECT_EQ(test::DecodedAudioMD5(wav), md5);
}

TEST_F(WavAiffOpusInterop, AnOpusFileIsWrittenAsOggOpus) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("opusenc");
  BD_REQUIRE_TOOL_OR_SKIP("opusinfo");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // A 48 kHz stereo source for opusenc.
  const std::string wav = Tone("tone.wav", {"-ac", "2", "-ar", "48000"});
  const std::string opus = dir_ / "Кино - Кукушка.opus";
  // opusenc makes the Ogg Opus file with its own title and artist. The file name holds Cyrillic
  // letters and spaces.
  Run({"opusenc", "--quiet", "--title", "Old title", "--artist", "Кино", wav, opus});
  const std::string md5 = test::DecodedAudioMD5(opus);
  ASSERT_FALSE(md5.empty());
  const std::string cover = test::Jpeg(120, 90, true);
  const std::string coverFile = dir_.WriteFile("cover.jpg", cover);

  // Only the title, album and cover are set. The artist from opusenc must survive, and the cover
  // must come back as a single image/jpeg picture.
  Bdtag({"set", "--title", "Кукушка", "--album", "Звезда по имени Солнце", "--cover", coverFile, opus});
  const nlohmann::json read = Mutagen(opus);
  EXPECT_EQ(read["kind"], "OggOpus");
  EXPECT_EQ(read["tags"].value("TITLE", ""), "Кукушка");
  EXPECT_EQ(read["tags"].value("ARTIST", ""), "Кино");
  EXPECT_EQ(read["tags"].value("ALBUM", ""), "Звезда по имени Солнце");
  EXPECT_EQ(read["pictures"], nlohmann::json::array({{"image/jpeg", test::Hex(cover)}}));
  // opusinfo reads the whole stream and must exit 0.
  const auto check = RunProgram({"opusinfo", opus});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  EXPECT_EQ(test::DecodedAudioMD5(opus), md5);

  // A folder lists the file beside the WAV file it was made of, its stream as opusenc
  // made it.
  const auto listed = RunProgram({BD_BDTAG_PATH, "show", "--json", dir_.Path().string()});
  ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
  std::map<std::string, nlohmann::json> rows;
  for (const std::string& line : text::Split(text::TrimRight(listed.Out), '\n')) {
    nlohmann::json row = nlohmann::json::parse(line);
    rows[row["file"]] = row;
  }
  ASSERT_EQ(rows.size(), 2u);
  const nlohmann::json& row = rows[opus];
  EXPECT_EQ(row["title"], "Кукушка");
  EXPECT_EQ(row["performance"]["samplerate"], "48000");
  EXPECT_EQ(row["performance"]["channel"], "Stereo");
  // The duration must be within 0.05 s of the 2 s tone.
  EXPECT_NEAR(row["performance"]["duration"].get<double>(), 2.0, 0.05);
}

TEST_F(WavAiffOpusInterop, AiffAndAiffCFilesGetTheirID3ChunkWritten) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("ffprobe");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const std::string cover = test::Jpeg(64, 48);
  const std::string coverFile = dir_.WriteFile("cover.jpg", cover);
  // The first file already carries an ID3 chunk with a title and an artist. The second is A-law
  // coded, making it an AIFF-C file, and has no tag.
  const std::pair<const char*, std::vector<std::string>> files[] = {
      {"tagged.aiff", {"-ac", "2", "-write_id3v2", "1", "-metadata", "title=Old title", "-metadata", "artist=Кино"}},
      {"a-law.aif", {"-c:a", "pcm_alaw"}},
  };
  for (const auto& [name, options] : files) {
    SCOPED_TRACE(name);
    const std::string aiff = Tone(name, options);
    const std::string md5 = test::DecodedAudioMD5(aiff);
    ASSERT_FALSE(md5.empty());
    Bdtag({"set", "--title", "Кукушка", "--album", "Звезда по имени Солнце", "--cover", coverFile, aiff});

    const nlohmann::json read = Mutagen(aiff);
    EXPECT_EQ(read["kind"], "AIFF");
    EXPECT_EQ(read["tags"].value("TIT2", ""), "Кукушка");
    EXPECT_EQ(read["tags"].value("TALB", ""), "Звезда по имени Солнце");
    // mutagen reports both files as AIFF, and the cover is written with MIME "image/jpg".
    EXPECT_EQ(read["pictures"], nlohmann::json::array({{"image/jpg", test::Hex(cover)}}));
    EXPECT_EQ(test::DecodedAudioMD5(aiff), md5);

    const nlohmann::json shown = Show(aiff);
    EXPECT_EQ(shown["title"], "Кукушка");
    // The artist survives only where the file had one before.
    EXPECT_EQ(shown["artist"], std::string(name) == "tagged.aiff" ? "Кино" : "");
    const nlohmann::json stream = FfprobeStream(aiff);
    // Stream properties are compared with ffprobe's. Duration must be within 0.01 s, sample rate
    // must be equal, and the channel name must follow the count. The bit rate is ffprobe's bit/s
    // divided by 1000 and rounded, e.g. 1411200 → 1411.
    EXPECT_NEAR(shown["performance"]["duration"].get<double>(), std::stod(stream["duration"].get<std::string>()), 0.01);
    EXPECT_EQ(shown["performance"]["samplerate"], stream["sample_rate"]);
    EXPECT_EQ(shown["performance"]["channel"], stream["channels"] == 2 ? "Stereo" : "Mono");
    EXPECT_EQ(shown["performance"]["bitrate"], std::lround(std::stod(stream["bit_rate"].get<std::string>()) / 1000));
  }
}

// --- The corpus ---

bool IsOpusOrAiffName(std::string name) {
  // Lower-cases a copy, so names such as ".AIFF" or ".Opus" match as well.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with(".opus") || name.ends_with(".aif") || name.ends_with(".aiff");
}

using test::TReference;

// Builds up to two references: mutagen's, when MutagenReference yields one, and ffprobe's first
// stream, when ffprobe listed any.
std::vector<TReference> References(const nlohmann::json& expected) {
  std::vector<TReference> references;
  if (const auto mutagen = test::MutagenReference(expected)) references.push_back(*mutagen);
  const nlohmann::json ffprobe = expected.value("ffprobe", nlohmann::json());
  if (ffprobe.is_object() && ffprobe.contains("streams") && !ffprobe["streams"].empty())
    references.push_back(test::FfprobeReference(ffprobe["streams"][0]));
  return references;
}

// Maps bdtag's channel names to counts, and any other name gives 0.
int64_t ChannelCount(const std::string& mode) {
  if (mode == "Mono") return 1;
  if (mode == "Stereo") return 2;
  return mode == "Multichannel" ? 3 : 0;  // three or more
}

// Agreement with one tool: the duration within 1 % or 0.01 s, the bit rate within 1 % or
// 1 kbit/s, sample rate and channels equal.
std::vector<std::string> Differences(const nlohmann::json& performance, const TReference& reference) {
  std::vector<std::string> differences;
  const double duration = performance["duration"];
  // The duration tolerance is the larger of 0.01 s and 1 %, so a 2.0 s reference allows 0.02 s.
  if (reference.Duration && std::abs(duration - *reference.Duration) > std::max(0.01, *reference.Duration * 0.01))
    differences.push_back("duration");
  const double bitRate = performance["bitrate"];
  // Reference bit rates are in bit/s and bdtag's in kbit/s, and a missing or zero reference skips
  // the check. For 128000 bit/s the allowance is max(1, 1.28) = 1.28 kbit/s.
  if (reference.BitRate && *reference.BitRate > 0 &&
      std::abs(bitRate - *reference.BitRate / 1000) > std::max(1.0, *reference.BitRate / 1000 * 0.01))
    differences.push_back("bit rate");
  // The sample rate is compared as text, because bdtag shows it as a string.
  if (reference.SampleRate && performance["samplerate"] != std::to_string(*reference.SampleRate))
    differences.push_back("sample rate");
  const int64_t channels = ChannelCount(performance["channel"]);
  // A bdtag count of 3 matches any reference of three or more channels.
  if (reference.Channels && channels != *reference.Channels && !(channels == 3 && *reference.Channels >= 3))
    differences.push_back("channels");
  return differences;
}

TEST(WavAiffOpusCorpus, BdtagShowsOpusAndAiffStreamsAsMutagenOrFfprobeMeasureThem) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  int compared = 0;
  // bdtag shows every corpus file, but only Opus and AIFF names are compared. Files with no
  // expected data, or with no reference from either tool, are skipped.
  for (const auto& [file, song, expected] : test::ShowWholeCorpus(BD_BDTAG_PATH)) {
    if (!IsOpusOrAiffName(file)) continue;
    const std::vector<TReference> references = expected.is_null() ? std::vector<TReference>() : References(expected);
    if (references.empty()) continue;  // neither tool reads the file
    ++compared;
    std::vector<std::string> differences;
    // A file passes if it agrees with either tool. The differences printed on failure are those of
    // the last tool tried.
    bool agrees = false;
    for (const TReference& tool : references) {
      differences = Differences(song["performance"], tool);
      agrees = agrees || differences.empty();
    }
    EXPECT_TRUE(agrees) << file << ": " << song["performance"].dump() << " differs in "
                        << testing::PrintToString(differences) << " from " << expected.dump().substr(0, 600);
  }
  // At least 40 files must have been compared, so a corpus that lacks these formats fails instead
  // of passing with nothing checked.
  EXPECT_GE(compared, 40);
}

}  // namespace
}  // namespace bd

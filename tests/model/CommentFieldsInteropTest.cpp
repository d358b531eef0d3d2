// FLAC, Ogg FLAC, Ogg Vorbis and Opus files whose fields hold several values, as flac,
// oggenc, opusenc and mutagen make them: bdtag shows every value, and after bdtag set
// mutagen, TagLib and bdtag show the one value set, while a field left alone keeps its
// values; the audio stays the same.

#include "TagLibReader.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::RunProgram;
using TValues = std::vector<std::string>;

// The values every made file must hold before bdtag runs; the mutagen script writes these same
// values.
const TValues kArtists = {"Кино", "Виктор Цой"};
const TValues kGenres = {"Rock", "Post-punk"};

// The comments as mutagen reads them, names in upper case, every value.
constexpr const char* kMutagenComments = R"(
import json, sys
import mutagen
comments = {}
for name, value in (mutagen.File(sys.argv[1]).tags or []):
    comments.setdefault(name.upper(), []).append(value)
print(json.dumps(comments))
)";

// Two artists and two genres added to a file without them.
constexpr const char* kMutagenSetsValues = R"(
import sys
import mutagen
f = mutagen.File(sys.argv[1])
f["artist"] = ["Кино", "Виктор Цой"]
f["GENRE"] = ["Rock", "Post-punk"]
f.save()
)";

// Picks the stream check: flac for FLAC streams, native or in Ogg, and ogginfo for the other Ogg
// files.
enum class TStream { Flac, Ogg };

struct TMadeFile {
  std::string Path;
  TStream Stream;
};

class CommentFieldsInteropTest : public ::testing::Test {
 protected:
  // bdtag then keeps its settings in a fresh temporary folder instead of the user's; the variable
  // is overwritten, and TearDown only unsets it.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  std::string Tone() {
    // A 2-second 440 Hz sine, stereo at 44100 Hz, the input of every encoder below.
    const std::string wav = dir / "tone.wav";
    const auto run = RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                 "-ac", "2", "-ar", "44100", wav});
    // EXPECT, not ASSERT, so the path is still returned; a failed run also shows up in the checks
    // of the file made from it.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return wav;
  }

  // The returned path is dir / name, so name must match the output path given in argv; the file's
  // existence is not checked here.
  TMadeFile Make(const std::string& name, TStream stream, std::vector<std::string> argv) {
    const auto run = RunProgram(argv);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return {dir / name, stream};
  }

  // Every encoder's own way of giving a field two values, and mutagen's.
  std::vector<TMadeFile> MadeFiles() {
    const std::string wav = Tone();
    const std::vector<std::string> flacTags = {"--tag=ARTIST=Кино", "--tag=ARTIST=Виктор Цой", "--tag=GENRE=Rock",
                                               "--tag=GENRE=Post-punk"};
    auto flac = [&](const std::string& name, std::vector<std::string> options) {
      // -f overwrites an existing output and -s silences progress; the options and the WAV input
      // follow.
      std::vector<std::string> argv = {"flac", "-s", "-f", "-o", dir / name};
      argv.insert(argv.end(), options.begin(), options.end());
      argv.push_back(wav);
      return Make(name, TStream::Flac, argv);
    };
    std::vector<TMadeFile> files = {
        flac("flac.flac", flacTags),
        flac("ogg-flac.ogg", [&] {
          std::vector<std::string> options = flacTags;
          options.push_back("--ogg");
          return options;
        }()),
        Make("oggenc.ogg", TStream::Ogg,
             {"oggenc", "-Q", "-c", "ARTIST=Кино", "-c", "ARTIST=Виктор Цой", "-c", "GENRE=Rock", "-c",
              "GENRE=Post-punk", "-o", dir / "oggenc.ogg", wav}),
        Make("opusenc.opus", TStream::Ogg,
             {"opusenc", "--quiet", "--artist", "Кино", "--artist", "Виктор Цой", "--genre", "Rock", "--genre",
              "Post-punk", wav, dir / "opusenc.opus"}),
        flac("mutagen.flac", {}),
        Make("mutagen.opus", TStream::Ogg, {"opusenc", "--quiet", wav, dir / "mutagen.opus"}),
    };
    // The two mutagen files are encoded without fields, then given both values by
    // kMutagenSetsValues.
    for (const std::string name : {"mutagen.flac", "mutagen.opus"}) {
      const auto run = RunProgram({test::kSystemPython, "-c", kMutagenSetsValues, dir / name});
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
    }
    return files;
  }

  static void Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    const auto result = RunProgram(args);
    // A fatal failure here only returns from this helper; the test goes on, and its checks then
    // report the missing change.
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
  }

  static nlohmann::json Show(const std::string& file) {
    const auto result = RunProgram({BD_BDTAG_PATH, "show", "--json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // parse throws if bdtag prints anything that is not JSON.
    return nlohmann::json::parse(result.Out);
  }

  static nlohmann::json Mutagen(const std::string& file) {
    const auto result = RunProgram({test::kSystemPython, "-c", kMutagenComments, file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out);
  }

  // flac decodes and checks every frame; ogginfo checks pages and headers.
  static test::TCommandResult CheckStream(const TMadeFile& file) {
    return file.Stream == TStream::Flac ? RunProgram({"flac", "-t", "-s", file.Path})
                                        : RunProgram({"ogginfo", "-q", file.Path});
  }

  test::TTempDir config;
  test::TTempDir dir;
};

TEST_F(CommentFieldsInteropTest, SetFieldHasOneValueEverywhereAndAFieldLeftAloneKeepsItsValues) {
  for (const char* tool : {"ffmpeg", "flac", "oggenc", "opusenc", "ogginfo"}) BD_REQUIRE_TOOL_OR_SKIP(tool);
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  for (const TMadeFile& file : MadeFiles()) {
    SCOPED_TRACE(file.Path);
    // The decoded audio's MD5, taken before any edit, must match afterwards.
    const std::string md5 = test::DecodedAudioMD5(file.Path);
    ASSERT_FALSE(md5.empty());
    // Each maker must have stored both artist values, or the file tells nothing about several
    // values.
    ASSERT_EQ(Mutagen(file.Path)["ARTIST"], nlohmann::json(kArtists));
    // bdtag joins the values of one field with \r\n.
    EXPECT_EQ(Show(file.Path)["artist"], "Кино\r\nВиктор Цой");

    Bdtag({"set", "--artist", "Ария", file.Path});

    const nlohmann::json mutagen = Mutagen(file.Path);
    EXPECT_EQ(mutagen["ARTIST"], nlohmann::json(TValues{"Ария"}));
    // GENRE was not set, so its two values stay in every reader.
    EXPECT_EQ(mutagen["GENRE"], nlohmann::json(kGenres));
    test::TTagLibProperties taglib = test::TagLibProperties(file.Path);
    EXPECT_EQ(taglib["ARTIST"], TValues{"Ария"});
    EXPECT_EQ(taglib["GENRE"], kGenres);
    const nlohmann::json shown = Show(file.Path);
    EXPECT_EQ(shown["artist"], "Ария");
    EXPECT_EQ(shown["genre"], "Rock\r\nPost-punk");

    const auto check = CheckStream(file);
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    EXPECT_EQ(test::DecodedAudioMD5(file.Path), md5);
  }
}

}  // namespace
}  // namespace bd

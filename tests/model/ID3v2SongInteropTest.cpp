// Files tagged by eyeD3 and mutagen, written by bdtag set: the year goes where the tag's
// version keeps it, and the comment is the frame without a description, once. eyeD3,
// mutagen, TagLib and bdtag show then agree, and the audio stays as it was.

#include "TagLibReader.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace bd {
namespace {

using Texts = std::vector<std::string>;

// The ID3v2 frames as stored, without mutagen's update to version 2.4 and without the
// ID3v1 tag it would merge in.
constexpr const char* kDumpFrames = R"(
import json, sys
import mutagen
from mutagen.id3 import ID3
path = sys.argv[1]
tags = mutagen.File(path).tags if path.endswith(".wav") else ID3(path, translate=False, load_v1=False)
out = {"version": "2.%d" % tags.version[1]}
for id in ["TYER", "TDRC"]:
    out[id] = ["\r\n".join(str(v) for v in f.text) for f in tags.getall(id)]
out["COMM"] = sorted([f.lang, f.desc, "\r\n".join(f.text)] for f in tags.getall("COMM"))
print(json.dumps(out))
)";

// Comment frames as an iTunes-like player leaves them: its own data first.
constexpr const char* kAddComments = R"(
import sys
import mutagen
from mutagen.id3 import COMM
audio = mutagen.File(sys.argv[1])
if audio.tags is None:
    audio.add_tags()
for desc, text in zip(sys.argv[3::2], sys.argv[4::2]):
    audio.tags.add(COMM(encoding=1, lang="eng", desc=desc, text=text))
audio.save(v2_version=int(sys.argv[2]))
)";

constexpr const char* kNorm = " 00000A1B 00000A1B 00003C4D 00003C4D";

class ID3v2SongInteropTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  static void Run(const std::vector<std::string>& argv) {
    const auto result = test::RunProgram(argv);
    ASSERT_EQ(result.ExitCode, 0) << argv.front() << ": " << result.Err;
  }

  static void Bdtag(std::vector<std::string> args) {
    args.insert(args.begin(), BD_BDTAG_PATH);
    Run(args);
  }

  static nlohmann::json Show(const std::string& file) {
    const auto result = test::RunProgram({BD_BDTAG_PATH, "show", "--json", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out, nullptr, false);
  }

  static nlohmann::json Mutagen(const std::string& file) {
    const auto result = test::RunProgram({test::kSystemPython, "-c", kDumpFrames, file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return nlohmann::json::parse(result.Out, nullptr, false);
  }

  // The date eyeD3 shows, from its line "recording date: ...".
  static std::string EyeD3Date(const std::string& file) {
    const auto result = test::RunProgram({"eyeD3", "--no-color", file});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const std::string label = "recording date: ";
    const size_t at = result.Out.find(label);
    if (at == std::string::npos) return {};
    const size_t begin = at + label.size();
    return result.Out.substr(begin, result.Out.find('\n', begin) - begin);
  }

  // mutagen and TagLib, which show every value, see one comment and the player's data.
  static void ExpectOneCommentBesideTheNorm(const std::string& file, const std::string& comment) {
    EXPECT_EQ(Mutagen(file)["COMM"], (nlohmann::json{Texts{"eng", "", comment}, Texts{"eng", "iTunNORM", kNorm}}));
    test::TTagLibProperties properties = test::TagLibProperties(file);
    EXPECT_EQ(properties["COMMENT"], Texts{comment});
    EXPECT_EQ(properties["COMMENT:ITUNNORM"], Texts{kNorm});
  }

  // One second of a tone, encoded as a person's tools would.
  std::string Encoded(const std::string& name, const std::string& codec) {
    const std::string file = dir / name;
    Run({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", codec, file});
    return file;
  }

  test::TTempDir config;
  test::TTempDir dir;
};

struct TYearCase {
  const char* Name;
  Texts EyeD3Arguments;
  std::string Shown;
  std::string Version;
  Texts TYER;  // after the year 2010 was written
  Texts TDRC;
};

TEST_F(ID3v2SongInteropTest, YearSetByBdtagIsTheDateEyeD3AndMutagenShow) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("eyeD3");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const TYearCase cases[] = {
      {"2.4 without a date", {"--to-v2.4", "--title", "Без даты"}, "", "2.4", {}, {"2010"}},
      {"2.4 with a full date", {"--to-v2.4", "--recording-date", "2004-05-06"}, "2004-05-06", "2.4", {}, {"2010"}},
      {"2.3", {"--to-v2.3", "--recording-date", "1999"}, "1999", "2.3", {"2010"}, {}},
  };
  for (const TYearCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Encoded(std::string(c.Name) + ".mp3", "libmp3lame");
    Texts eyeD3 = {"eyeD3", "--quiet"};
    eyeD3.insert(eyeD3.end(), c.EyeD3Arguments.begin(), c.EyeD3Arguments.end());
    eyeD3.push_back(file);
    Run(eyeD3);
    const std::string audio = test::DecodedAudioMD5(file);
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(Show(file)["year"], c.Shown);

    // Writing other fields keeps the date as it was.
    Bdtag({"set", "--title", "Новое", file});
    EXPECT_EQ(Show(file)["year"], c.Shown);
    EXPECT_EQ(EyeD3Date(file), c.Shown);

    Bdtag({"set", "--year", "2010", file});
    EXPECT_EQ(Show(file)["year"], "2010");
    EXPECT_EQ(EyeD3Date(file), "2010");
    const auto frames = Mutagen(file);
    EXPECT_EQ(frames["version"], c.Version);
    EXPECT_EQ(frames["TYER"], c.TYER);
    EXPECT_EQ(frames["TDRC"], c.TDRC);
    EXPECT_EQ(test::DecodedAudioMD5(file), audio);
  }
}

// An eyeD3 tag of either version with a player's "iTunNORM" comment before the comment.
TEST_F(ID3v2SongInteropTest, CommentOfAnEyeD3TagIsTheOneWithoutADescription) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_TOOL_OR_SKIP("eyeD3");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  for (const std::string version : {"2.3", "2.4"}) {
    SCOPED_TRACE(version);
    const std::string file = Encoded("v" + version + ".mp3", "libmp3lame");
    Run({"eyeD3", "--quiet", "--to-v" + version, "--add-comment", std::string(kNorm) + ":iTunNORM", "--comment",
         "Запись «Мелодии»", file});
    const std::string audio = test::DecodedAudioMD5(file);
    EXPECT_EQ(Show(file)["comment"], "Запись «Мелодии»");

    // A write of another field keeps the comment; a new comment replaces it.
    for (const auto& [field, value, comment] : {std::tuple{"--title", "Новое", "Запись «Мелодии»"},
                                                 std::tuple{"--comment", "Новый", "Новый"}}) {
      SCOPED_TRACE(field);
      Bdtag({"set", field, value, file});
      EXPECT_EQ(Show(file)["comment"], comment);
      ExpectOneCommentBesideTheNorm(file, comment);
    }
    EXPECT_EQ(test::DecodedAudioMD5(file), audio);
  }
}

struct TCommentCase {
  const char* Name;
  Texts DescriptionsAndTexts;  // as mutagen adds them, in this order
  std::string Shown;
};

// mutagen's tags in MP3 and WAV files: a comment written by bdtag replaces the one without
// a description, or is added beside the described ones; it never takes their place.
TEST_F(ID3v2SongInteropTest, CommentWrittenIntoAMutagenTagLeavesDescribedCommentsAlone) {
  BD_REQUIRE_TOOL_OR_SKIP("ffmpeg");
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  const TCommentCase cases[] = {
      {"iTunNORM, then the comment", {"iTunNORM", kNorm, "", "Старый"}, "Старый"},
      // With no comment of its own, the tag shows its first one.
      {"iTunNORM only", {"iTunNORM", kNorm}, kNorm},
  };
  for (const TCommentCase& c : cases) {
    for (const auto& [extension, codec] : {std::pair{".mp3", "libmp3lame"}, std::pair{".wav", "pcm_s16le"}}) {
      for (const std::string version : {"3", "4"}) {
        SCOPED_TRACE(std::string(c.Name) + " " + extension + " v2." + version);
        const std::string file = Encoded(std::string(c.Name) + version + extension, codec);
        Texts add = {test::kSystemPython, "-c", kAddComments, file, version};
        add.insert(add.end(), c.DescriptionsAndTexts.begin(), c.DescriptionsAndTexts.end());
        Run(add);
        const std::string audio = test::DecodedAudioMD5(file);
        EXPECT_EQ(Show(file)["comment"], c.Shown);

        Bdtag({"set", "--comment", "Новый", file});
        EXPECT_EQ(Show(file)["comment"], "Новый");
        ExpectOneCommentBesideTheNorm(file, "Новый");
        EXPECT_EQ(test::DecodedAudioMD5(file), audio);
      }
    }
  }
}

}  // namespace
}  // namespace bd
